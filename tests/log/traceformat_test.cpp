#include "traceformat.h"

#include <QTest>

using namespace TraceFormat;

class TTraceFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void readInt_data();
    void readInt();
    void splitFields_data();
    void splitFields();
    void nestLevel_data();
    void nestLevel();
};

void TTraceFormatTest::readInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "12" << 12;
    QTest::newRow("leading spaces") << "  12" << 12;
    QTest::newRow("trailing space") << "12 " << -7;
    QTest::newRow("letters") << "abc" << -7;
    QTest::newRow("empty") << "" << -7;
    QTest::newRow("spaces only") << "   " << -7;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("minus") << "-5" << -5;
    QTest::newRow("sign only") << "-" << -7;
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("x hex") << "x1f" << 31;
    QTest::newRow("X hex") << "X1F" << 31;
    QTest::newRow("0x hex") << "0x1F" << 31;
    QTest::newRow("0X hex") << "0X10" << 16;
    QTest::newRow("prefix only") << "$" << -7;
    QTest::newRow("0x only") << "0x" << -7;
    QTest::newRow("hex digit in decimal") << "1F" << -7;
    QTest::newRow("int max") << "2147483647" << 2147483647;
    QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("above max") << "2147483648" << -7;
    QTest::newRow("below min") << "-2147483649" << -7;
    QTest::newRow("hex pattern -1") << "$FFFFFFFF" << -1;
    QTest::newRow("hex 33 bits") << "$100000000" << -7;
    QTest::newRow("negative hex") << "-$10" << -16;
    QTest::newRow("leading zeros") << "0000000000000000000042" << 42;
    QTest::newRow("inner space") << "1 2" << -7;
    QTest::newRow("tab before") << "\t1" << -7;
}

void TTraceFormatTest::readInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(ReadInt(text, -7), expected);
}

void TTraceFormatTest::splitFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("empty middle") << "a\t\tb" << QStringList{"a", "", "b"};
    QTest::newRow("trailing tab") << "a\tb\t" << QStringList{"a", "b", ""};
    QTest::newRow("no tab") << "abc" << QStringList{"abc"};
    QTest::newRow("spaces kept") << " a \t b " << QStringList{" a ", " b "};
    QTest::newRow("quoted tab") << "\"a\tb\"\tc" << QStringList{"a\tb", "c"};
    QTest::newRow("doubled quote") << "\"a\"\"b\"\tc" << QStringList{"a\"b", "c"};
    QTest::newRow("unclosed quote") << "x\t\"a\tb\tc" << QStringList{"x", "a\tb\tc"};
    QTest::newRow("text after closing quote") << "\"a\"bc\td" << QStringList{"a", "bc", "d"};
    QTest::newRow("quote inside field") << "a\"b\tc" << QStringList{"a\"b", "c"};
    QTest::newRow("quoted at end") << "a\t\"b\"" << QStringList{"a", "b"};
}

void TTraceFormatTest::splitFields()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    TFieldSpan spans[16];
    const int n = SplitFields(line, spans, 15);
    QStringList got;
    for (int i = 0; i < n; ++i)
        got << FieldValue(line, spans[i]);
    QCOMPARE(got, fields);
}

void TTraceFormatTest::nestLevel_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("level");
    QTest::newRow("plain") << "@nestlevel=3@" << 3;
    QTest::newRow("mixed case and spaces") << "x @NestLevel = 2 @ y" << 2;
    QTest::newRow("no marker") << "exec dbo.p" << 1;
    QTest::newRow("no closing @") << "@nestlevel=4" << 1;
    QTest::newRow("empty value") << "@nestlevel=@" << 1;
    QTest::newRow("not a number") << "@nestlevel=a@" << 1;
    QTest::newRow("zero") << "@nestlevel=0@" << 0;
    QTest::newRow("negative") << "@nestlevel=-2@" << -2;
    QTest::newRow("hex value") << "@nestlevel=$A@" << 10;
    QTest::newRow("first marker counts") << "@nestlevel=5@@nestlevel=6@" << 5;
    QTest::newRow("tab stays") << "@nestlevel=\t2@" << 1;
    QTest::newRow("at sign before marker") << "@@nestlevel=7@" << 7;
    QTest::newRow("cyrillic capitals untouched") << "@nestlevel=2@ ПРИВЕТ" << 2;
}

void TTraceFormatTest::nestLevel()
{
    QFETCH(QString, line);
    QFETCH(int, level);
    QCOMPARE(ReadNestLevel(line), level);
}

QTEST_GUILESS_MAIN(TTraceFormatTest)
#include "traceformat_test.moc"
