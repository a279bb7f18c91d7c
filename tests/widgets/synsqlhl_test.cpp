// SPDX-License-Identifier: GPL-3.0-or-later

#include "synsqlhl.h"

#include <Qsci/qsciscintilla.h>
#include <QtTest>

// Checks the colour and the font that the SQL highlighter gives each kind of token in one sample
// text.
class TSynSQLHLTest : public QObject
{
    Q_OBJECT

private slots:
    void TokenStyles_data();
    void TokenStyles();
};

namespace {
// Tokens are found by their first occurrence, so the sample puts each first occurrence in the
// context under test: "@date" comes before "datetime", and "order" sits inside brackets.
const QString KSql = QStringLiteral("declare @date datetime, @n int\n"
                                    "select getdate(), 'it''s', 12 /* note */ from [order] o\n"
                                    "where o.x = @n -- the end\n");
}

void TSynSQLHLTest::TokenStyles_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    // Tokens left unstyled are expected in the palette's text colour.
    const QColor text = QGuiApplication::palette().color(QPalette::Text);
    QTest::newRow("keyword") << "declare" << QColor(0, 0, 255) << true << false;
    // The @ prefix makes a variable, even when the rest spells a data type.
    QTest::newRow("variable named like a type") << "@date" << text << false << false;
    QTest::newRow("data type") << "datetime" << QColor(0, 128, 128) << true << false;
    QTest::newRow("function") << "getdate" << QColor(0, 0, 128) << true << false;
    // The characters after the doubled quote are still string, so '' does not end the literal.
    QTest::newRow("string with doubled quote") << "t''s" << QColor(128, 0, 0) << false << false;
    QTest::newRow("number") << "12" << QColor(0, 128, 0) << true << false;
    QTest::newRow("block comment") << "note" << QColor(128, 128, 128) << false << true;
    QTest::newRow("bracketed keyword") << "order" << text << false << false;
    QTest::newRow("identifier") << "o.x" << text << false << false;
    QTest::newRow("line comment") << "the end" << QColor(128, 128, 128) << false << true;
}

void TSynSQLHLTest::TokenStyles()
{
    QFETCH(QString, token);
    QFETCH(QColor, color);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    QsciScintilla editor;
    TSynSQLHL highlighter(10);
    editor.setLexer(&highlighter);
    editor.setText(KSql);
    // Scintilla styles the range from 0 to the end (-1) at once rather than on painting, so
    // SCI_GETSTYLEAT reads the final styles.
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);

    // The text is ASCII, so character and byte positions agree.
    const int pos = static_cast<int>(KSql.indexOf(token));
    QVERIFY(pos >= 0);
    // Every character of the token is checked, so a style that changes partway through fails.
    for (int i = pos; i < pos + token.size(); ++i) {
        const int style = static_cast<int>(
            editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(i)));
        QCOMPARE(highlighter.color(style), color);
        QCOMPARE(highlighter.font(style).bold(), bold);
        QCOMPARE(highlighter.font(style).italic(), italic);
    }
}

QTEST_MAIN(TSynSQLHLTest)
#include "synsqlhl_test.moc"
