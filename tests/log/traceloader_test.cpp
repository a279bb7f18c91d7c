// SPDX-License-Identifier: GPL-3.0-or-later

#include "cp1251text.h"
#include "generatedtrace.h"
#include "traceloader.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Time = QStringLiteral("2026-03-14 10:22:31.123"); // 23 units: TAB is the 24th

// Builds a ten-field header: time, level, type, class, method, thread 12, event number 7, session
// S1, and the two lengths that lens holds as "Arg<TAB>Msg".
QString Header(const QString& type = "T", const QString& lens = "0\t0", const QString& method = "M",
               const QString& level = "INFO")
{
    return Time + "\t" + level + "\t" + type + "\tCls\t" + method + "\t12\t7\tS1\t" + lens;
}

QByteArray EncodeCp1251(const QString& s)
{
    return Cp1251Text::Encode(s);
}

QByteArray Utf8Bom(const QString& s)
{
    return "\xEF\xBB\xBF" + s.toUtf8();
}

// Writes the byte-order mark and then each QChar as two bytes in the chosen order; a character
// outside the BMP is already two surrogate units in QString, so it comes out as two units.
QByteArray Utf16(const QString& s, bool le)
{
    QByteArray out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : s) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(le ? lo : hi).append(le ? hi : lo);
    }
    return out;
}

// One entry per event in log order, each holding that event's body text.
QStringList Texts(const TEventLog& log)
{
    QStringList out;
    for (const TOrvoEvent& e : log)
        out << log.Text(e);
    return out;
}

} // namespace

class TTraceLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void invalidUtf8_data();
    void invalidUtf8();
    void headerUnits_data();
    void headerUnits();
    void utf8CheckedAside_data();
    void utf8CheckedAside();
    void stoppedWhileChecking_data();
    void stoppedWhileChecking();
    void lines_data();
    void lines();
    void headerFields();
    void formatError_data();
    void formatError();
    void completion_data();
    void completion();
    void tableAndLevel();
    void progress();
    void progressWhileReading();
    void typeList();
    void fileErrors();
    void fileEqualsMemory_data();
    void fileEqualsMemory();
    void generatedInPlace_data();
    void generatedInPlace();
    void twoHalves_data();
    void twoHalves();
    void badInput_data();
    void badInput();
};

// The encoding is chosen by the byte-order mark: the UTF-8 mark, the UTF-16 LE or BE mark, and
// otherwise Windows-1251. An event's text is its body lines, each ending in CR LF.
void TTraceLoaderTest::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString body = QStringLiteral("Привет, мир");
    const QString file = Header() + "\r\n" + body + "\r\n";
    QTest::newRow("cp1251") << EncodeCp1251(file) << body + "\r\n";
    QTest::newRow("utf8 bom") << Utf8Bom(file) << body + "\r\n";
    QTest::newRow("utf16 le") << Utf16(file, true) << body + "\r\n";
    QTest::newRow("utf16 be") << Utf16(file, false) << body + "\r\n";
    // A stray byte after the last whole UTF-16 unit is dropped without an error.
    QTest::newRow("utf16 odd last byte dropped") << Utf16(file, true) + "x" << body + "\r\n";
    // Without a mark, UTF-8 bytes are read as Windows-1251, so each Cyrillic letter turns into two
    // characters.
    QTest::newRow("utf8 without mark reads as ansi")
        << file.toUtf8() << Cp1251Text::Decode(body.toUtf8()) + "\r\n";
    QTest::newRow("undefined 0x98") << EncodeCp1251(Header() + "\r\n") + "a\x98z"
                                    << "a\u0098z\r\n";
    // The body has no final line break, yet the text ends in CR LF, because the last line gets one
    // added.
    QTest::newRow("astral in utf8")
        << Utf8Bom(Header() + "\r\n" + QString::fromUcs4(U"x\U0001F600")) << "x\U0001F600\r\n";
}

void TTraceLoaderTest::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const TLoadResult r = LoadTraceData(bytes);
    QCOMPARE(r.Error, QString());
    QCOMPARE(Texts(r.Log), QStringList{text});
}

// Offsets count from the start of the data, including the three mark bytes. For "ab\xD0\x41", D0
// is at 5 and the 0x41 that fails as a continuation is at 6. A lead byte that can never start a
// sequence (C0, C1, F5, lone 80) is itself the offending byte, as is the lead of a sequence cut by
// the end. A second byte out of range (E0 80, ED A0, F4 90) is reported instead.
void TTraceLoaderTest::invalidUtf8_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("offset"); // of the offending byte in the file
    QTest::newRow("bad continuation") << QByteArray("ab\xD0\x41") << 6;
    QTest::newRow("lone continuation") << QByteArray("\x80") << 3;
    QTest::newRow("truncated at end") << QByteArray("ab\xE2\x82") << 5;
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\x80") << 3;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\x80") << 4;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << 4;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 4;
    QTest::newRow("F5") << QByteArray("\xF5") << 3;
    QTest::newRow("after a NUL") << QByteArray("a\0b\xFF", 4) << 6;
    const QByteArray cyrillic = QString(30, u'Ж').toUtf8() + " x ";
    // The 30 two-byte letters plus " x " take 63 bytes, so D0 lands at 3 + 63 and the bad 0x41 at
    // 3 + 63 + 1.
    QTest::newRow("after Cyrillic") << cyrillic + "\xD0\x41" << 3 + 63 + 1;
    // The bad lead C1 comes after two 63-byte runs, at offset 3 + 126.
    QTest::newRow("lead after Cyrillic") << cyrillic + cyrillic + "\xC1\x81" << 3 + 2 * 63;
}

void TTraceLoaderTest::invalidUtf8()
{
    QFETCH(QByteArray, tail);
    QFETCH(int, offset);
    // The data is only the mark and the tail, with no header, so the offsets in the table apply as
    // they stand.
    const TLoadResult r = LoadTraceData("\xEF\xBB\xBF" + tail);
    QVERIFY(r.Error.contains(QString::number(offset)));
    QVERIFY(r.Error.contains("UTF-8"));
    // A bad UTF-8 byte fails the whole text, so no event is kept, not even the ones before it.
    QCOMPARE(r.Log.Count(), 0);
    // The same through a file.
    QTemporaryDir dir;
    QFile f(dir.filePath("x.rti"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file version puts a header before the tail, so its offsets differ; only the message kind
    // and the empty log are checked.
    f.write(Utf8Bom(Header() + "\r\n") + tail);
    f.close();
    const TLoadResult fromFile = LoadTraceFile(f.fileName());
    QVERIFY(fromFile.Error.contains("UTF-8"));
    QCOMPARE(fromFile.Log.Count(), 0);
}

void TTraceLoaderTest::utf8CheckedAside_data()
{
    // A UTF-8 text is checked on another core while its lines are read, or
    // (by default for a large one) in two halves, each by the core that then
    // reads it; a bad byte anywhere still loads nothing and shows no
    // progress, and the message names the first bad byte.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("badAt"); // -1: none; else a fraction of the size in per mille
    QTest::addColumn<int>("badAlsoAt");
    QTest::addColumn<int>("megabytes");
    for (const TScanMode mode : {smCheckAside, smTwoHalves}) {
        const char* name = mode == smCheckAside ? "aside" : "two halves";
        // The six-megabyte rows fit in one checked piece; the 40 MB rows below span several 16 MB
        // pieces.
        QTest::addRow("%s, good", name) << int(mode) << -1 << -1 << 6;
        QTest::addRow("%s, bad near the start", name) << int(mode) << 1 << -1 << 6;
        QTest::addRow("%s, bad at the end", name) << int(mode) << 1000 << -1 << 6;
        QTest::addRow("%s, bad past the middle", name) << int(mode) << 501 << -1 << 6;
        QTest::addRow("%s, bad before the middle", name) << int(mode) << 499 << -1 << 6;
        QTest::addRow("%s, bad in both halves", name) << int(mode) << 800 << 200 << 6;
    }
    // Checked in pieces of 16 MB, with the window told between them.
    for (const TScanMode mode : {smOnePass, smTwoHalves}) {
        const char* name = mode == smOnePass ? "one pass" : "two halves";
        QTest::addRow("%s, 40 MB, good", name) << int(mode) << -1 << -1 << 40;
        QTest::addRow("%s, 40 MB, bad in a later piece", name) << int(mode) << 420 << 900 << 40;
        QTest::addRow("%s, 40 MB, bad in the last piece", name) << int(mode) << 999 << -1 << 40;
    }
}

void TTraceLoaderTest::utf8CheckedAside()
{
    QFETCH(int, mode);
    QFETCH(int, badAt);
    QFETCH(int, badAlsoAt);
    QFETCH(int, megabytes);
    const QByteArray event = (Header("Тип") + "\r\nselect Ж from t\r\n").toUtf8();
    QByteArray bytes = "\xEF\xBB\xBF";
    // Enough lines for a dozen progress reports.
    bytes.reserve(qsizetype(megabytes) << 20);
    while (bytes.size() < (qsizetype(megabytes) << 20))
        bytes += event;
    for (const int bad : {badAt, badAlsoAt}) {
        if (bad < 0) continue;
        // The per-mille position is clamped to the last byte: 1000 would point one past the end,
        // so the 0xFF replaces the final byte instead.
        const qsizetype at = qMin(bytes.size() - 1, bytes.size() * bad / 1000);
        // 0xFF can never occur in UTF-8, so each replaced byte is bad wherever it falls.
        bytes[at] = '\xFF';
    }
    QList<qint64> aside, first;
    const TLoadResult r = LoadTraceData(
        bytes,
        [&](qint64 n) {
            aside << n;
            return true;
        },
        TScanMode(mode));
    // A single-pass load of the same bytes is the reference; the error text, the nonzero progress
    // values and the event count must all match it.
    const TLoadResult checkedFirst = LoadTraceData(
        bytes,
        [&](qint64 n) {
            first << n;
            return true;
        },
        smOnePass);
    // Zero only says that the load goes on while the check runs; the line
    // counts are what must agree.
    aside.removeAll(0);
    first.removeAll(0);
    QCOMPARE(r.Error, checkedFirst.Error);
    QCOMPARE(aside, first);
    QCOMPARE(r.Log.Count(), checkedFirst.Log.Count());
    if (badAt < 0) {
        QVERIFY(r.Error.isEmpty());
        // A good six- or forty-megabyte file reports line progress more than ten times.
        QVERIFY(aside.size() > 10);
    } else {
        QVERIFY(r.Error.contains("UTF-8"));
        // With a bad byte, no line progress is reported at all, since no line is read before the
        // check fails.
        QVERIFY(aside.isEmpty());
        QCOMPARE(r.Log.Count(), 0);
        // The first bad byte's offset in the file.
        QVERIFY2(r.Error.contains(QString::number(bytes.indexOf('\xFF'))), qPrintable(r.Error));
    }
}

void TTraceLoaderTest::stoppedWhileChecking_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("bad");
    QTest::newRow("one pass") << int(smOnePass) << false;
    QTest::newRow("two halves") << int(smTwoHalves) << false;
    QTest::newRow("one pass, bad at the end") << int(smOnePass) << true;
    QTest::newRow("two halves, bad at the end") << int(smTwoHalves) << true;
}

// A stop while a large UTF-8 text is checked, before any line is read: no
// event is read; the check still goes to the end, a bad byte there failing
// the whole file.
void TTraceLoaderTest::stoppedWhileChecking()
{
    QFETCH(int, mode);
    QFETCH(bool, bad);
    const QByteArray event = (Header("Тип") + "\r\nselect Ж from t\r\n").toUtf8();
    QByteArray bytes = "\xEF\xBB\xBF";
    bytes.reserve(40 << 20);
    while (bytes.size() < (40 << 20))
        bytes += event;
    // Replaces a byte in the last body line, so the bad byte is found only after the stop.
    if (bad) bytes[bytes.size() - 3] = '\xFF';
    int calls = 0;
    const TLoadResult r = LoadTraceData(
        bytes,
        [&](qint64 n) {
            ++calls;
            // Returning false only for 0 stops the load at its first report that it goes on,
            // before any line count is reported.
            return n != 0;
        },
        TScanMode(mode));
    QVERIFY(calls >= 1);
    QCOMPARE(r.Log.Count(), 0);
    // A good file ends as halted with no error. A bad byte turns the stop into a UTF-8 error, and
    // Halted is then false.
    QCOMPARE(r.Halted, !bad);
    QCOMPARE(r.Error.isEmpty(), !bad);
}

void TTraceLoaderTest::headerUnits_data()
{
    // The 24th character that makes a header is a UTF-16 unit, also where
    // the file's UTF-8 bytes put it elsewhere.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("events");
    const QString fields = "\tI\tT\tC\tM\t1\t2\tS\t0\t0";
    QTest::newRow("ascii") << QString(23, 'x') + fields << 1;
    // Twenty-three two-byte letters put the TAB at the 24th unit but at byte 47; the unit position
    // is what counts, so this is a header.
    QTest::newRow("cyrillic before the tab") << QString(23, u'Ж') + fields << 1;
    // Ж plus 21 x is 22 units, so the TAB is the 23rd unit; in UTF-8 it is the 24th byte, yet it
    // is not taken as a header.
    QTest::newRow("tab as the 24th byte, 23rd unit") << "Ж" + QString(21, 'x') + fields << 0;
    // Twenty-two x and a surrogate pair fill units 23 and 24, leaving the TAB at the 25th unit.
    QTest::newRow("24th unit half of a pair")
        << QString(22, 'x') + QString::fromUcs4(U"\U0001F600") + fields << 0;
    // Twenty-one x plus a pair makes 23 units, so the TAB is the 24th and the line is a header.
    QTest::newRow("pair before the 24th unit")
        << QString(21, 'x') + QString::fromUcs4(U"\U0001F600") + fields << 1;
}

void TTraceLoaderTest::headerUnits()
{
    QFETCH(QString, line);
    QFETCH(int, events);
    const QString file = line + "\r\nbody\r\n";
    // The same text must give the same event count in UTF-8 and in both UTF-16 orders.
    QCOMPARE(LoadTraceData(Utf8Bom(file)).Log.Count(), events);
    QCOMPARE(LoadTraceData(Utf16(file, true)).Log.Count(), events);
    QCOMPARE(LoadTraceData(Utf16(file, false)).Log.Count(), events);
}

// Every line-end form becomes CR LF in the event text, and LF followed by CR counts as two breaks.
// A NUL ends the whole text: the line it cuts ends there, and the lines after it are dropped.
void TTraceLoaderTest::lines_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("crlf") << "a\r\nb\r\n"
                          << "a\r\nb\r\n";
    QTest::newRow("lf only") << "a\nb\n"
                             << "a\r\nb\r\n";
    QTest::newRow("cr only") << "a\rb"
                             << "a\r\nb\r\n";
    QTest::newRow("lf cr is two breaks") << "a\n\rb"
                                         << "a\r\n\r\nb\r\n";
    QTest::newRow("last line without break") << "a\r\nb"
                                             << "a\r\nb\r\n";
    QTest::newRow("empty lines") << "\n\n"
                                 << "\r\n\r\n";
    QTest::newRow("nul ends the text") << "a\nb\nc" + QString(QChar(0)) + "d\ne\n"
                                       << "a\r\nb\r\nc\r\n";
    // A line whose 24th unit is a TAB but which has only two fields stays in the body, with no
    // format error.
    QTest::newRow("24 units ending in tab is body") << QString(23, 'x') + "\t\n"
                                                    << QString(23, 'x') + "\t\r\n";
}

void TTraceLoaderTest::lines()
{
    QFETCH(QString, body);
    QFETCH(QString, text);
    // The header ends with a lone LF, so each row also checks that the header's own line end is
    // not part of the text.
    const TLoadResult r = LoadTraceData(EncodeCp1251(Header() + "\n" + body));
    QCOMPARE(r.Error, QString());
    QCOMPARE(Texts(r.Log), QStringList{text});
}

void TTraceLoaderTest::headerFields()
{
    // The line before the first header belongs to no event and is dropped. The method field is
    // quoted and holds a TAB and a doubled quote.
    const QString file =
        "before header\r\n" +
        QString(
            "%1\tFINE\tTrace.Server.Proc\tКласс\t\"a\tb\"\"c\"\t 7 \t0042\t\t  5\t$3\r\nbody\r\n")
            .arg(Time);
    const TLoadResult r = LoadTraceData(EncodeCp1251(file));
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Log.Count(), 1);
    const TOrvoEvent& e = r.Log[0];
    // EvtTime keeps the first 19 characters, so the milliseconds are left out.
    QCOMPARE(r.Log.EvtTime(e), Time.left(19));
    QCOMPARE(r.Log.EvtLevel(e), QString("FINE"));
    QCOMPARE(r.Log.EvtType(e), QString("Trace.Server.Proc"));
    QCOMPARE(r.Log.ClassName(e), QString("Класс"));
    QCOMPARE(r.Log.Method(e), QString("a\tb\"c"));
    // Fields are kept as text: the spaces around 7 stay, the event number keeps its leading zeros,
    // and the empty session stays empty.
    QCOMPARE(r.Log.ThreadID(e), QString(" 7 "));
    QCOMPARE(r.Log.EvtNum(e), QString("0042"));
    QCOMPARE(r.Log.SessionID(e), QString());
    // The lengths are read as ReadInt reads them: "  5" with leading spaces gives 5, and $3 as hex
    // gives 3.
    QCOMPARE(e.ArgLen, 5);
    QCOMPARE(e.MsgLen, 3);
    // With no nest marker in the body, the level defaults to 1.
    QCOMPARE(e.Level, 1);
}

void TTraceLoaderTest::formatError_data()
{
    QTest::addColumn<QString>("bad");
    QTest::addColumn<bool>("last"); // the bad line ends the file, with no line end
    for (bool last : {false, true}) {
        const char* end = last ? ", the last line still written" : "";
        // A header with only nine fields, one length missing, is a format error.
        QTest::addRow("9 fields%s", end) << Time + "\tI\tT\tC\tM\t1\t2\tS\t0" << last;
        QTest::addRow("11 fields: trailing tab%s", end) << Header() + "\t" << last;
        // The quote opening the third field is never closed, so it swallows every following TAB
        // and leaves too few fields.
        QTest::addRow("unclosed quote swallows tabs%s", end)
            << Time + "\tI\t\"T\tC\tM\t1\t2\tS\t0\t0" << last;
    }
}

void TTraceLoaderTest::formatError()
{
    QFETCH(QString, bad);
    QFETCH(bool, last);
    // Events A and B come before the bad line. When the bad line is not last, a body line and
    // header C follow it, and both must go unread.
    const QString file = Header("A", "3\t2") + "\r\nab\r\n" + Header("B") + "\r\nx\r\n" + bad +
                         (last ? QString() : "\r\nlost\r\n" + Header("C") + "\r\n");
    const TLoadResult r = LoadTraceData(EncodeCp1251(file));
    // A line not finished is no error yet: the events before it are read.
    QCOMPARE(r.Error, last ? QString() : FormatErrorText);
    QCOMPARE(r.Unfinished, last);
    // Reading stops at the bad line, so neither "lost" nor event C appears, while A and B keep
    // their whole texts.
    QCOMPARE(Texts(r.Log), (QStringList{"ab\r\n", "x\r\n"}));
    // A's lengths 3 and 2 applied to "ab\r\n" give Arg "ab\r"; Msg takes the next 2 units, clipped
    // to the single "\n" left.
    QCOMPARE(r.Log.Arg(r.Log[0]), QString("ab\r"));
    QCOMPARE(r.Log.Msg(r.Log[0]), QString("\n"));
    // The type list holds only the types of events that were read, so C is missing.
    QCOMPARE(r.Log.TypeList(), (QStringList{"A", "B"}));
}

void TTraceLoaderTest::completion_data()
{
    QTest::addColumn<QString>("lens");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("msg");
    // Text is "abcd\r\n" (6 units).
    QTest::newRow("5 and 3") << "5\t3"
                             << "abcd\r"
                             << "\n";
    // Arg takes its length in units from the start, clamped to between 0 and the text's 6 units,
    // and Msg takes its length from what remains. With 2 and 4, Arg is "ab" and Msg is "cd\r\n".
    QTest::newRow("exact split") << "2\t4"
                                 << "ab"
                                 << "cd\r\n";
    QTest::newRow("zero arg") << "0\t2"
                              << ""
                              << "ab";
    QTest::newRow("negative arg") << "-3\t2"
                                  << ""
                                  << "ab";
    QTest::newRow("arg past end") << "100\t5"
                                  << "abcd\r\n"
                                  << "";
    QTest::newRow("arg at end") << "6\t5"
                                << "abcd\r\n"
                                << "";
    QTest::newRow("negative msg") << "1\t-1"
                                  << "a"
                                  << "";
    QTest::newRow("msg past end") << "1\t100"
                                  << "a"
                                  << "bcd\r\n";
    // Lengths at INT_MAX are clamped like any other, with no overflow when Arg and Msg are added:
    // Arg takes all 6 units and Msg none.
    QTest::newRow("int extremes") << "2147483647\t2147483647"
                                  << "abcd\r\n"
                                  << "";
    QTest::newRow("int min") << "-2147483648\t-2147483648"
                             << ""
                             << "";
    // "1 " fails on its trailing space and x is no number, so both parts come out empty.
    QTest::newRow("not numbers") << "1 \tx"
                                 << ""
                                 << "";
}

void TTraceLoaderTest::completion()
{
    QFETCH(QString, lens);
    QFETCH(QString, arg);
    QFETCH(QString, msg);
    // The body "abcd" ends with a lone LF, which becomes CR LF and gives the six-unit text the
    // rows count on.
    const TLoadResult r = LoadTraceData(EncodeCp1251(Header("T", lens) + "\nabcd\n"));
    QCOMPARE(r.Log.Count(), 1);
    QCOMPARE(r.Log.Arg(r.Log[0]), arg);
    QCOMPARE(r.Log.Msg(r.Log[0]), msg);
}

void TTraceLoaderTest::tableAndLevel()
{
    // The nest marker is taken only from an event's first body line. The table marker
    // "BusinessLog: Data from" counts on any body line, but only in that letter case.
    const QString file = Header() + "\r\n@NestLevel = 2 @\r\nBusinessLog: Data from #R begin\r\n" +
                         Header() + "\r\nx\r\n@nestlevel=3@ businesslog: data from\r\n" + Header() +
                         "\r\n";
    const TLoadResult r = LoadTraceData(EncodeCp1251(file));
    QCOMPARE(r.Log.Count(), 3);
    QCOMPARE(r.Log[0].Level, 2);
    QVERIFY(r.Log[0].IsTable);
    QCOMPARE(r.Log[1].Level, 1); // marker on the second body line only
    QVERIFY(!r.Log[1].IsTable);  // wrong letter case
    QCOMPARE(r.Log[2].Level, 1); // no body at all
    QCOMPARE(r.Log.Text(r.Log[2]).size(), 0);
}

void TTraceLoaderTest::progress()
{
    QString file = Header() + "\n";
    for (int i = 1; i < 25000; ++i)
        file += "line\n";
    QList<qint64> seen;
    const TLoadResult r = LoadTraceData(EncodeCp1251(file), [&](qint64 n) {
        seen << n;
        return true;
    });
    QCOMPARE(seen, (QList<qint64>{1, 10001, 20001}));
    seen.clear();
    LoadTraceData(QByteArray(), [&](qint64 n) {
        seen << n;
        return true;
    });
    // Empty data has no line, so the callback is never called.
    QVERIFY(seen.isEmpty());
}

// Reading a file in reports that it goes on (once a piece of 32 MiB) before
// the first line is treated.
void TTraceLoaderTest::progressWhileReading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.rti");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(EncodeCp1251(Header() + "\n"));
    f.write(QByteArray("line\n").repeated(20000));
    f.close();
    QList<qint64> seen;
    LoadTraceFile(path, [&](qint64 n) {
        seen << n;
        return true;
    });
    QVERIFY(seen.indexOf(1) >= 1);
    // The number of zeros equals the position of the first 1, so every 0 comes before any line
    // count.
    QCOMPARE(seen.count(0), seen.indexOf(1));
}

void TTraceLoaderTest::typeList()
{
    const QString file = Header("beta") + "\n" + Header("Alpha") + "\n" + Header("BETA") + "\n" +
                         Header("") + "\n" + Header("Beta") + "\n" + Header("zeta") + "\n";
    const TLoadResult r = LoadTraceData(EncodeCp1251(file));
    // Types are sorted without regard to letter case, and an empty type is shown as <Empty> and
    // sorts first. Types differing only in case share one entry, spelled as first met.
    QCOMPARE(r.Log.TypeList(), (QStringList{"<Empty>", "Alpha", "beta", "zeta"}));
    // Event 2 has type BETA, which falls in the "beta" entry at index 2; the empty-type event 3
    // falls in entry 0.
    QCOMPARE(r.Log.TypeGroup(r.Log[2]), 2);
    QCOMPARE(r.Log.TypeGroup(r.Log[3]), 0);
    const std::vector<bool> g = r.Log.GroupsMatching({"BETA", "<empty>"});
    // GroupsMatching gives one flag per type-list entry and matches names without regard to letter
    // case.
    QCOMPARE(g, (std::vector<bool>{true, false, true, false}));
}

void TTraceLoaderTest::fileErrors()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("нет.rti");
    const TLoadResult r = LoadTraceFile(missing);
    // The message names the missing file by its native path; the Cyrillic name checks that it
    // survives intact.
    QVERIFY(r.Error.contains(QDir::toNativeSeparators(missing)));
    QCOMPARE(r.Log.Count(), 0);
    QVERIFY(r.Log.TypeList().isEmpty());

    QFile f(dir.filePath("big.rti"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A UTF-8 file of many pages, each line a two-byte character and a CR LF.
    QByteArray bytes = Utf8Bom(Header() + "\r\n");
    // Over a mebibyte of two-byte letters, so the file spans many pages and some Ж must be split
    // across page edges.
    while (bytes.size() < (1 << 20) + 1000)
        bytes += "Ж\r\n";
    f.write(bytes);
    f.close();
    const TLoadResult big = LoadTraceFile(f.fileName());
    QCOMPARE(big.Error, QString());
    QCOMPARE(big.Log.Count(), 1);
    // No replacement character means no letter split at a page edge was broken.
    QVERIFY(!big.Log.Text(big.Log[0]).contains(QChar(0xFFFD)));
    // The text consists only of Ж CR LF runs, three units each, so its size divided by 3 equals
    // the count of runs.
    QCOMPARE(big.Log.Text(big.Log[0]).count(u"Ж\r\n"), big.Log.Text(big.Log[0]).size() / 3);
}

void TTraceLoaderTest::fileEqualsMemory_data()
{
    // A file is read where it lies, a page at a time: line ends and NULs at
    // page edges (here 64 KiB apart, a multiple of every page size) come out
    // as from memory.
    QTest::addColumn<QByteArray>("bytes");
    constexpr int Page = 64 << 10;
    const QByteArray header = EncodeCp1251(Header("Тип") + "\r\n");
    // Adds whole body lines, each with a TAB inside, while they fit, then pads with z to exactly
    // upTo bytes, so the next byte lands at a chosen offset.
    auto fill = [&](QByteArray b, int upTo) {
        const QByteArray line = EncodeCp1251("select Ж\tx from t\r\n");
        while (b.size() + line.size() <= upTo)
            b += line;
        return b + QByteArray(upTo - b.size(), 'z');
    };
    // The CR is the last byte of the first page and the LF the first byte of the second.
    QTest::newRow("CR LF split by the page edge")
        << fill(header, Page - 1) + "\r\n" + header + "tail\r\n";
    QTest::newRow("lone CR at the edge") << fill(header, Page - 1) + "\r" + header + "a\nb\r\n";
    QTest::newRow("lone LF after the edge") << fill(header, Page) + "\n" + header + "a\nb\rc";
    // The NUL sits 100 bytes into the second page and must end the text there, as it does in
    // memory.
    QTest::newRow("NUL in the second page")
        << fill(header, Page + 100) + QByteArray(1, '\0') + header;
    QTest::newRow("three pages, no final break") << fill(header, 2 * Page + 5000);
}

void TTraceLoaderTest::fileEqualsMemory()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QFile f(dir.filePath("c.rti"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const TLoadResult fromFile = LoadTraceFile(f.fileName());
    const TLoadResult fromMemory = LoadTraceData(bytes);
    QCOMPARE(fromFile.Error, fromMemory.Error);
    QCOMPARE(fromFile.Log.Count(), fromMemory.Log.Count());
    QCOMPARE(fromFile.Log.TextLength(), fromMemory.Log.TextLength());
    QVERIFY(Texts(fromFile.Log) == Texts(fromMemory.Log));
    QCOMPARE(fromFile.Log.TypeList(), fromMemory.Log.TypeList());
}

void TTraceLoaderTest::generatedInPlace_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("shortEvents");
    QTest::addColumn<QString>("lineEnd"); // what CR LF becomes
    QTest::addColumn<bool>("bigEndian");
    const std::pair<TEncoding, const char*> encodings[] = {
        {enCp1251, "cp1251"}, {enUtf8Bom, "utf8"}, {enUtf16Le, "utf16le"}};
    for (const auto& [encoding, name] : encodings)
        for (const bool shortEvents : {false, true})
            for (const QString& end : {QString("\r\n"), QString("\n")})
                QTest::addRow("%s %s %s", name, shortEvents ? "short" : "default",
                              end.size() == 2 ? "crlf" : "lf")
                    << int(encoding) << shortEvents << end << false;
    // The big-endian rows are generated as UTF-16 LE and then re-encoded below with the other byte
    // order.
    QTest::newRow("utf16be default crlf") << int(enUtf16Le) << false << QString("\r\n") << true;
    QTest::newRow("utf16be short lf") << int(enUtf16Le) << true << QString("\n") << true;
}

// The events read in place from a file equal those read from the same bytes
// in memory, and every event's text is its Arg and Msg as the generator
// wrote them (its lengths count each line end as two units, whatever the
// file holds).
void TTraceLoaderTest::generatedInPlace()
{
    QFETCH(int, encoding);
    QFETCH(bool, shortEvents);
    QFETCH(QString, lineEnd);
    QFETCH(bool, bigEndian);
    constexpr int Events = 1500;
    QTemporaryDir dir;
    const QString path = dir.filePath("g.rti");
    QByteArray bytes = WriteGeneratedTrace(path, TEncoding(encoding), shortEvents, Events);
    // The generator always writes CR LF in its own byte order; otherwise the text is decoded, its
    // line ends replaced, and it is encoded again and written over the file.
    if (lineEnd != "\r\n" || bigEndian) {
        const bool wide = encoding == enUtf16Le;
        // The byte-order mark's length: none for Windows-1251, 2 for UTF-16 and 3 for UTF-8.
        const qsizetype mark = encoding == enCp1251 ? 0 : wide ? 2 : 3;
        QString text = encoding == enCp1251
                           ? Cp1251Text::Decode(bytes)
                           : QStringDecoder(wide ? "UTF-16LE" : "UTF-8")(bytes.mid(mark));
        text.replace("\r\n", lineEnd);
        if (encoding == enCp1251)
            bytes = EncodeCp1251(text);
        else if (wide)
            bytes = Utf16(text, !bigEndian);
        else
            bytes = Utf8Bom(text);
        WriteFile(path, bytes);
    }
    QList<qint64> onePass, twoHalves;
    const TLoadResult fromFile = LoadTraceFile(
        path,
        [&](qint64 n) {
            onePass << n;
            return true;
        },
        smOnePass);
    const TLoadResult fromMemory = LoadTraceData(bytes);
    const TLoadResult halves = LoadTraceFile(
        path,
        [&](qint64 n) {
            twoHalves << n;
            return true;
        },
        smTwoHalves);
    QCOMPARE(fromFile.Error, QString());
    QCOMPARE(fromMemory.Error, QString());
    QCOMPARE(fromFile.Log.Count(), Events);
    QVERIFY(SameEvents(fromFile.Log, fromMemory.Log));
    QVERIFY(SameEvents(fromFile.Log, halves.Log));
    // The two-halves load must report the same progress sequence as the single pass.
    QCOMPARE(twoHalves, onePass);
    bool tables = false;
    for (const TOrvoEvent& e : fromFile.Log) {
        const QString text = fromFile.Log.Text(e);
        QCOMPARE(text.size(), qsizetype(e.ArgLen) + e.MsgLen);
        QCOMPARE(fromFile.Log.Arg(e) + fromFile.Log.Msg(e), text);
        tables |= e.IsTable;
    }
    // Default events include tables, so at least one must be marked; short events may have none.
    QVERIFY(tables || shortEvents);
}

void TTraceLoaderTest::twoHalves_data()
{
    // The second half begins after the first LF past the middle: here right
    // after the long first header, in the middle of its event.
    QTest::addColumn<QByteArray>("bytes");
    // The 300-character method makes the first header long enough that the middle of the data
    // falls inside its event.
    const QString header = Header("A", "0\t0", QString(300, 'm'));
    // The body has a nest marker on its first line, a table line, and a last line ended by a lone
    // CR.
    const QString body = "@NestLevel=5@ x\nBusinessLog: Data from #T begin\ny\r";
    QTest::newRow("first body line in the second half") << EncodeCp1251(header + "\n" + body);
    // Three hundred b's make a preamble with no header before the middle.
    QTest::newRow("no header before the second half")
        << EncodeCp1251(QString(300, 'b') + "\n" + body + Header("B") + "\nz\n");
    QTest::newRow("format error in the second half")
        << EncodeCp1251(header + "\n" + body + Header("B") + "\t\nlost\n");
    QTest::newRow("format error in the first half")
        << EncodeCp1251(Header("Z") + "\n" + header + "\t\n" + body + Header("B") + "\nz\n");
    QTest::newRow("NUL in the first half")
        << EncodeCp1251(header + "\n") + QByteArray(1, '\0') + EncodeCp1251(body + Header("B"));
    QTest::newRow("NUL in the second half")
        << EncodeCp1251(header + "\nx\n") + QByteArray(1, '\0') + EncodeCp1251(Header("B"));
    QTest::newRow("utf16") << Utf16(header + "\n" + body + Header("B") + "\r\n", true);
    QTest::newRow("utf8") << Utf8Bom(header + "\n" + body + Header("Б") + "\r\n");
}

void TTraceLoaderTest::twoHalves()
{
    QFETCH(QByteArray, bytes);
    QList<qint64> onePass, twoHalves;
    const TLoadResult a = LoadTraceData(
        bytes,
        [&](qint64 n) {
            onePass << n;
            return true;
        },
        smOnePass);
    const TLoadResult b = LoadTraceData(
        bytes,
        [&](qint64 n) {
            twoHalves << n;
            return true;
        },
        smTwoHalves);
    QCOMPARE(b.Error, a.Error);
    QCOMPARE(b.Log.TextLength(), a.Log.TextLength());
    QVERIFY(SameEvents(a.Log, b.Log));
    QCOMPARE(twoHalves, onePass);
    QVERIFY(a.Log.Count() > 0);
    if (QTest::currentDataTag() == QLatin1String("first body line in the second half")) {
        // Although the body lines lie in the second half, the level and table flag still go to the
        // event whose header is in the first half.
        QCOMPARE(b.Log[0].Level, 5);
        QVERIFY(b.Log[0].IsTable);
    }
}

void TTraceLoaderTest::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("events");
    // The first NUL ends the text at once, so there are no events.
    QTest::newRow("only NULs") << QByteArray(100000, '\0') << 0;
    QTest::newRow("many empty lines")
        << EncodeCp1251(Header() + "\n") + QByteArray(1000000, '\n') << 1;
    // A line starting with the time and followed by 100000 TABs, with no line end, must not add an
    // event after the first.
    QTest::newRow("100000 tabs") << EncodeCp1251(Header() + "\nx\n" + Time + QString(100000, '\t'))
                                 << 1;
    // Twenty mebibytes on one body line with extreme lengths must still load as one event.
    QTest::newRow("long line") << EncodeCp1251(Header("T", "2147483647\t-2147483647") + "\n") +
                                      QByteArray(20 << 20, 'a')
                               << 1;
}

void TTraceLoaderTest::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, events);
    const TLoadResult r = LoadTraceData(bytes);
    // Only the event count is checked; these rows test that such input loads at all, whatever
    // error it gives.
    QCOMPARE(r.Log.Count(), events);
}

QTEST_GUILESS_MAIN(TTraceLoaderTest)
#include "traceloader_test.moc"
