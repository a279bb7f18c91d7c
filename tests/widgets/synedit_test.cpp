#include "editorsetup.h"
#include "synedit.h"
#include "synsqlhl.h"

#include <QtTest>

class TSynEditTest : public QObject
{
    Q_OBJECT

private slots:
    void LineCount_data();
    void LineCount();
    void SeparatorStaysWhileScrolling();
};

void TSynEditTest::LineCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("normalized");

    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("one line") << "exec p" << 1 << "exec p";
    QTest::newRow("break only") << "\r\n" << 2 << "\r\n";
    QTest::newRow("three lines and CR LF") << "a\r\nb\r\nc\r\n" << 4 << "a\r\nb\r\nc\r\n";
    QTest::newRow("lone CR") << "a\rb" << 2 << "a\r\nb";
    QTest::newRow("lone LF") << "a\nb" << 2 << "a\r\nb";
    QTest::newRow("LF CR is two") << "a\n\rb" << 3 << "a\r\n\r\nb";
    QTest::newRow("U+2028") << QStringLiteral("a\u2028b") << 2 << "a\r\nb";
    QTest::newRow("U+2028 CR LF is one") << QStringLiteral("a\u2028\r\nb") << 2 << "a\r\nb";
    QTest::newRow("U+2028 CR is one") << QStringLiteral("a\u2028\rb") << 2 << "a\r\nb";
    QTest::newRow("U+2028 LF is one") << QStringLiteral("a\u2028\nb") << 2 << "a\r\nb";
    QTest::newRow("final U+2028") << QStringLiteral("a\u2028") << 2 << "a\r\n";
    QTest::newRow("U+2028 twice") << QStringLiteral("\u2028\u2028") << 3 << "\r\n\r\n";
}

void TSynEditTest::LineCount()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(QString, normalized);
    QCOMPARE(ArgLineCount(text), lines);
    QCOMPARE(NormalizeLineBreaks(text), normalized);
}

void TSynEditTest::SeparatorStaysWhileScrolling()
{
    TSynEdit editor;
    TSynSQLHL highlighter(10);
    SetupDetailEditor(editor, highlighter);
    editor.resize(500, 300);
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("select %1").arg(i);
    editor.SetLinesText(lines.join(u"\r\n"));
    editor.SetSeparatorLines(4);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    const QColor olive(128, 128, 0);
    const int y = 3 * editor.LineHeight() - 1;
    const QPoint origin = editor.viewport()->mapTo(&editor, QPoint(0, 0));
    for (const int firstLine : {0, 7}) {
        editor.setFirstVisibleLine(firstLine);
        const QImage image = editor.grab().toImage();
        QCOMPARE(image.pixelColor(origin + QPoint(10, y)), olive);
        QCOMPARE(image.pixelColor(origin + QPoint(editor.viewport()->width() - 1, y)), olive);
        QVERIFY(image.pixelColor(origin + QPoint(200, y + 1)) != olive);
        QCOMPARE(image.pixelColor(origin + QPoint(9, y)), QColor(192, 220, 192));
    }
}

QTEST_MAIN(TSynEditTest)
#include "synedit_test.moc"
