// SPDX-License-Identifier: GPL-3.0-or-later

#include "cp1251text.h"
#include "textsearch.h"

#include <QTest>

class TTextSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void search_data();
    void search();
    void everyPosition();
};

// Each row gives a needle, a text and whether it must be found. Only A to Z fold: '@' and '`' sit
// just below 'A' and 'a', and '[' and '{' differ by the same 0x20 as a case pair, yet none of
// these match.
void TTextSearchTest::search_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("latin folds both ways") << "SeLeCt"
                                           << "x sElEcT y" << true;
    QTest::newRow("cyrillic does not fold") << "ПРИВЕТ"
                                            << "Привет" << false;
    QTest::newRow("cyrillic exact") << "Привет"
                                    << "ну Привет" << true;
    QTest::newRow("neighbours of letters are not letters") << "a@"
                                                           << "A`" << false;
    QTest::newRow("bracket vs brace") << "["
                                      << "{" << false;
    QTest::newRow("longer than text") << "abcdef"
                                      << "abc" << false;
    // Hits placed after 40 and 33 filler characters. A near-miss that agrees at both ends but not
    // in the middle.
    QTest::newRow("at the very end") << "end" << QString(40, 'x') + "END" << true;
    QTest::newRow("single unit") << "q" << QString(33, 'x') + "Q" << true;
    QTest::newRow("first and last match, middle not")
        << "abxd" << QString(20, 'x') + "abcd" << false;
    QTest::newRow("empty needle") << ""
                                  << "abc" << true;
    QTest::newRow("needle beyond the code page") << QString::fromUtf8("中") << "abc" << false;
}

// Every row is checked twice, on the QString and on the same text as Windows-1251 bytes. Both must
// give the row's answer.
void TTextSearchTest::search()
{
    QFETCH(QString, needle);
    QFETCH(QString, text);
    QFETCH(bool, found);
    const TAsciiFoldSearch search(needle);
    QCOMPARE(search.In(text), found);
    // The same over the text held as Windows-1251 bytes.
    const QByteArray bytes = Cp1251Text::Encode(text);
    QCOMPARE(search.In(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()), found);
}

void TTextSearchTest::everyPosition()
{
    // The vector path and the tail must agree at every offset and length.
    const TAsciiFoldSearch s(u"NeEdLe");
    // For lengths 0 to 39, "needle" is written over dashes at every offset where it fits, so a
    // match starts at each position.
    for (int len = 0; len < 40; ++len)
        for (int at = 0; at + 6 <= len; ++at) {
            QString text(len, u'-');
            text.replace(at, 6, QStringLiteral("needle"));
            const QByteArray bytes = text.toLatin1();
            const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
            QVERIFY2(s.In(text) && s.In(b, bytes.size()),
                     qPrintable(QString("%1 %2").arg(len).arg(at)));
            // Upper-casing the 'd' alone would still match. Turning the second 'e' into 'x' then
            // breaks the only occurrence, since the rest is dashes.
            text[at + 3] = u'D';
            text[at + 2] = u'x';
            const QByteArray changed = text.toLatin1();
            QVERIFY(!s.In(text));
            QVERIFY(!s.In(reinterpret_cast<const uchar*>(changed.constData()), changed.size()));
        }
}

QTEST_GUILESS_MAIN(TTextSearchTest)
#include "textsearch_test.moc"
