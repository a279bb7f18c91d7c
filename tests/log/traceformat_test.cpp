// SPDX-License-Identifier: GPL-3.0-or-later

#include "traceformat.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The splitting rule read plainly, with QString's own searches: a field that
// starts with a quote runs to the next single quote (a doubled one is data)
// or to the end; what follows a closing quote up to a TAB is a field too.
QStringList PlainFields(const QString& line)
{
    // Always returns at least one field: an empty line has no quote and no TAB, so the unquoted
    // branch appends one empty field and returns.
    QStringList fields;
    qsizetype i = 0;
    for (;;) {
        // mid() is used rather than line[i] because i may equal line.size() after a trailing TAB;
        // mid() then gives an empty string where indexing would be out of range.
        if (line.mid(i, 1) == "\"") {
            QString value;
            qsizetype j = i + 1;
            for (; j < line.size(); ++j) {
                if (line[j] != '"') {
                    value += line[j];
                } else if (line.mid(j, 2) == "\"\"") {
                    value += '"';
                    ++j;
                } else {
                    break;
                }
            }
            fields << value;
            if (j >= line.size() - 1) return fields; // unclosed, or closed at the end
            // i now points at the character after the closing quote; it exists because the return
            // above catches a quote that closes at the very end.
            i = j + 1;
            // A TAB right after the closing quote ends the field. Any other text falls through to
            // the unquoted branch and becomes a field of its own, so "a"bc<TAB>d gives a, bc, d.
            if (line[i] == '\t') {
                ++i;
                continue;
            }
        }
        // An unquoted field runs to the next TAB, and a quote inside it is plain data: a"b stays
        // a"b.
        const qsizetype tab = line.indexOf('\t', i);
        fields << line.mid(i, tab < 0 ? -1 : tab - i);
        if (tab < 0) return fields;
        // After a trailing TAB, i equals line.size(), so the next pass adds one empty last field:
        // "a<TAB>b<TAB>" gives a, b and "".
        i = tab + 1;
    }
}

} // namespace

using namespace TraceFormat;

class TTraceFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void readInt_data();
    void readInt();
    void splitFields_data();
    void splitFields();
    void splitFieldsTwin();
    void fieldKey_data();
    void fieldKey();
    void nestLevel_data();
    void nestLevel();
};

// ReadInt is called with -7 as its fallback, so every row expecting -7 is text it rejects. Leading
// spaces are accepted, but trailing, inner and TAB whitespace are not. $, x, X, 0x and 0X start a
// hex number, and a sign may come before the prefix.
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
    // Hex is taken as a 32-bit pattern, so $FFFFFFFF gives -1, while decimal 2147483648 overflows
    // and is rejected. One hex digit more, 33 bits, is rejected too.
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
    // No row expects -7 as a parsed value, so a result of -7 always means the fallback was
    // returned.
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
    // Sixteen spans with a limit of 15 leave room for every row here, since none has more than
    // three fields.
    TFieldSpan spans[16];
    const int n = SplitFields(line, spans, 15);
    QStringList got;
    for (int i = 0; i < n; ++i)
        got << FieldValue(line, spans[i]);
    QCOMPARE(got, fields);
}

// Random lines of TABs, quotes, letters and Cyrillic, as UTF-16 and as
// Windows-1251 bytes, long enough for the vector passes: the fast cut and the
// full rules against the rule read plainly, whole and stopped early.
void TTraceFormatTest::splitFieldsTwin()
{
    // The fixed seed makes each run produce the same 3000 lines, so a failure can be repeated.
    QRandomGenerator random(29);
    // TAB appears three times among the ten characters, so lines split into many short fields.
    // Quotes are kept in only about a third of the rounds and are replaced by x in the rest.
    const QString alphabet = QStringLiteral("\t\t\t\"ab Жя0");
    for (int round = 0; round < 3000; ++round) {
        QString line;
        const int n = random.bounded(0, 90);
        const bool quotes = random.bounded(3) == 0;
        for (int i = 0; i < n; ++i) {
            const QChar c = alphabet[random.bounded(alphabet.size())];
            line += c == '"' && !quotes ? QChar('x') : c;
        }
        const QStringList expected = PlainFields(line);
        QByteArray bytes;
        for (const QChar c : line)
            bytes += c.unicode() < 128 ? char(c.unicode()) : c == u'Ж' ? '\xC6' : '\xFF';
        // The limits 6 and 10 are often smaller than the field count, so the early-stop path is
        // tested; 40 is usually large enough to read the whole line. The arrays hold 41 spans, one
        // past the largest limit.
        for (const int max : {6, 10, 40}) {
            TFieldSpan spans[41];
            const int count = SplitFields(line, spans, max);
            // When a line has more fields than max, SplitFields reports max + 1, and only the
            // first max spans are compared with the plain reading.
            QCOMPARE(count, std::min<int>(int(expected.size()), max + 1));
            for (int f = 0; f < std::min(count, max); ++f)
                QCOMPARE(FieldValue(line, spans[f]), expected[f]);
            TFieldSpan narrow[41];
            const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
            // The byte version must give the same count and, span for span, the same Start, Len
            // and Quoted flag as the UTF-16 version.
            QCOMPARE(SplitFields(b, bytes.size(), narrow, max), count);
            for (int f = 0; f < std::min(count, max); ++f) {
                QCOMPARE(narrow[f].Start, spans[f].Start);
                QCOMPARE(narrow[f].Len, spans[f].Len);
                QCOMPARE(narrow[f].Quoted, spans[f].Quoted);
            }
        }
    }
}

// Who is one thread: the value with doubled quotes read as one, up to a NUL.
void TTraceFormatTest::fieldKey_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "a\t12"
                           << "12";
    QTest::newRow("quoted") << "a\t\"12\""
                            << "12";
    QTest::newRow("doubled quotes") << "a\t\"1\"\"2\""
                                    << "1\"2";
    // Only a quoted field has its doubled quotes read as one; in an unquoted field they stay as
    // two.
    QTest::newRow("quote inside, unquoted") << "a\t1\"\"2"
                                            << "1\"\"2";
    // The key stops at the NUL, so a value written as 1, NUL, 2 gives the key 1.
    QTest::newRow("NUL inside") << QStringLiteral("a\t1") + QChar(0) + "2"
                                << "1";
    QTest::newRow("empty quoted") << "a\t\"\""
                                  << "";
}

void TTraceFormatTest::fieldKey()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    TFieldSpan spans[3];
    // With a limit of 2, a two-field line returns 2, and spans[1] is the thread field passed to
    // FieldKey.
    QCOMPARE(SplitFields(line, spans, 2), 2);
    std::u16string buffer;
    const std::string_view got =
        FieldKey(reinterpret_cast<const char16_t*>(line.utf16()), spans[1], buffer);
    // The view returned by FieldKey counts bytes of UTF-16 text, so halving its size gives the
    // number of QChar units.
    QCOMPARE(QString(reinterpret_cast<const QChar*>(got.data()), qsizetype(got.size() / 2)), key);
}

void TTraceFormatTest::nestLevel_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("level");
    // ReadNestLevel gives 1 when there is no usable marker. The marker matches in any letter case
    // and allows spaces around "=" and before the closing @. The value is read as ReadInt reads
    // it, so $A gives 10 and a leading TAB makes the value unreadable.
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
