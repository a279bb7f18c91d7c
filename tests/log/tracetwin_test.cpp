// SPDX-License-Identifier: GPL-3.0-or-later

// Every path of the reader (one pass, two halves, the UTF-8 check aside, in
// memory and in place, read on by the follower, the search of Msg) against
// the plain twin of the format's rules, on generated files.

#include "cp1251text.h"
#include "generatedtrace.h"
#include "linescan.h"
#include "plaintrace.h"
#include "streamtrace.h"
#include "textsearch.h"
#include "tracefollower.h"
#include "traceloader.h"
#include "tracereader.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace PlainTrace;

namespace {

enum TFileEncoding { feAnsi, feUtf8, feUtf8NoMark, feUtf16Le, feUtf16Be };
const char* const EncodingNames[] = {"ansi", "utf8", "utf8 without mark", "utf16le", "utf16be"};

QString FieldName(int f)
{
    static const char* const Names[] = {"EvtTime", "EvtLevel", "EvtType", "ClassName",
                                        "Method",  "ThreadID", "EvtNum",  "SessionID"};
    return QString::fromLatin1(Names[f]);
}

// The search texts: letters to fold, Cyrillic, a line end, U+FEFF, a pair, a
// lone half of one, the table marker.
const QString Needles[] = {QStringLiteral("a"),       QStringLiteral("sElect"),
                           QStringLiteral("Ж"),       QStringLiteral("b\r\n"),
                           QStringLiteral("\r"),      QStringLiteral("\uFEFF"),
                           QStringLiteral("\uFEFFT"), QString::fromUcs4(U"\U0001F600"),
                           QString(QChar(0xD83D)),    QStringLiteral("\"$")};

// Compares a read with the twin's; the first difference, or an empty string.
QString Differences(const TLoadResult& r, const TPlainLog& twin, bool compareError = true)
{
    const TEventLog& log = r.Log;
    if (twin.Undecodable) {
        if (r.Error.isEmpty() || r.Error == FormatErrorText || !log.IsEmpty() ||
            !log.TypeList().isEmpty())
            return "a file that is not UTF-8 loaded: " + r.Error;
        return {};
    }
    if (compareError && r.Error != (twin.FormatError ? FormatErrorText : QString()))
        return "error '" + r.Error + "'";
    if (log.Count() != twin.Events.size())
        return QString("%1 events, the twin %2").arg(log.Count()).arg(twin.Events.size());
    for (qsizetype i = 0; i < log.Count(); ++i) {
        const TOrvoEvent& e = log[i];
        const TPlainEvent& p = twin.Events[i];
        const auto differ = [&](const QString& what, const QString& got, const QString& want) {
            return QString("event %1: %2 '%3', the twin '%4'")
                .arg(i)
                .arg(what, got.toHtmlEscaped(), want.toHtmlEscaped());
        };
        for (int f = hfEvtTime; f < hfCount; ++f)
            if (log.Field(e, THeaderField(f)) != p.Fields[f])
                return differ(FieldName(f), log.Field(e, THeaderField(f)), p.Fields[f]);
        if (log.EvtType(e) != p.Fields[hfEvtType] || log.Method(e) != p.Fields[hfMethod])
            return differ("EvtType or Method", log.EvtType(e) + "/" + log.Method(e),
                          p.Fields[hfEvtType] + "/" + p.Fields[hfMethod]);
        if (e.ArgLen != p.ArgLen || e.MsgLen != p.MsgLen)
            return differ("lengths", QString("%1 %2").arg(e.ArgLen).arg(e.MsgLen),
                          QString("%1 %2").arg(p.ArgLen).arg(p.MsgLen));
        if (e.Level != p.Level)
            return differ("Level", QString::number(e.Level), QString::number(p.Level));
        if (e.IsTable != p.IsTable) return differ("IsTable", "", "");
        if (log.Text(e) != p.Text) return differ("Text", log.Text(e), p.Text);
        if (log.Arg(e) != p.Arg) return differ("Arg", log.Arg(e), p.Arg);
        if (log.Msg(e) != p.Msg) return differ("Msg", log.Msg(e), p.Msg);
        const QString type = p.Fields[hfEvtType].isEmpty() ? "<Empty>" : p.Fields[hfEvtType];
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        if (collator.compare(log.TypeList().value(log.TypeGroup(e)), type) != 0)
            return differ("type group", log.TypeList().value(log.TypeGroup(e)), type);
        for (const QString& needle : Needles)
            if (log.MsgContains(e, TAsciiFoldSearch(needle)) != Contains(p.Msg, needle))
                return differ("the search of Msg for", needle, p.Msg);
    }
    if (log.TypeList() != twin.TypeList)
        return "type list " + log.TypeList().join('|') + ", the twin " + twin.TypeList.join('|');
    return {};
}

// Bytes of the file that the first units of its text take: the units are
// bytes or, after a UTF-16 mark, pairs of bytes.
qsizetype PrefixBytes(const QByteArray& bytes, qint64 units)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return 3 + units;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return 2 + 2 * units;
    return units;
}

QByteArray Encode(const QString& text, TFileEncoding encoding)
{
    QByteArray out;
    switch (encoding) {
    case feAnsi:
        for (const QChar c : text) {
            int b = -1;
            if (c.unicode() < 0x80) b = c.unicode();
            for (int k = 0; k < 128 && b < 0; ++k)
                if (AnsiChar(uchar(0x80 + k)) == c.unicode()) b = 0x80 + k;
            out.append(char(b < 0 ? '?' : b));
        }
        return out;
    case feUtf8:
    case feUtf8NoMark: {
        if (encoding == feUtf8) out = "\xEF\xBB\xBF";
        // A lone half of a surrogate pair has no UTF-8 form.
        QString clean = text;
        for (qsizetype i = 0; i < clean.size(); ++i) {
            if (clean[i].isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate())
                ++i;
            else if (clean[i].isSurrogate())
                clean[i] = u'?';
        }
        return out + clean.toUtf8();
    }
    case feUtf16Le:
    case feUtf16Be:
        out = encoding == feUtf16Le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(encoding == feUtf16Le ? lo : hi).append(encoding == feUtf16Le ? hi : lo);
        }
        return out;
    }
    return out;
}

// Generated trace texts: headers with fields of every awkward kind, body
// lines with level markers, table markers, TABs near the 24th character,
// U+FEFF, NULs and surrogates, every line end.
class TTraceMaker
{
public:
    explicit TTraceMaker(quint64 seed) : FRandom(seed) {}

    int Below(int n) { return int(FRandom.bounded(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T> const T& Pick(std::initializer_list<T> items)
    {
        return items.begin()[Below(int(items.size()))];
    }

    QString Field()
    {
        static const QString Pool[] = {"",
                                       "INFO",
                                       "T",
                                       QStringLiteral("\uFEFFT"),
                                       "Trace.Server.Proc",
                                       "Тип",
                                       "тИП",
                                       "type",
                                       "TYPE",
                                       "\"a\tb\"\"c\"",
                                       "x\"y",
                                       "\"\"",
                                       QString::fromUcs4(U"\U0001F600"),
                                       QStringLiteral("\uFEFF"),
                                       " 12",
                                       "12 ",
                                       "$1F",
                                       "-5",
                                       "0x10",
                                       "2147483648",
                                       "-2147483648",
                                       "x7f",
                                       "+3",
                                       "<Empty>",
                                       "<empty>",
                                       "Zeta",
                                       "alpha",
                                       "Alpha"};
        QString f = Pool[Below(int(std::size(Pool)))];
        if (Chance(5)) f.prepend(QChar(0xFEFF));
        if (Chance(3)) f.append(QChar(Chance(50) ? 0xD800 : 0xDC00)); // a lone half
        return f;
    }

    QString Length()
    {
        if (Chance(70)) return QString::number(Below(80));
        return Pick<QString>({"-1", "", "x", " 7", "7 ", "$10", "0X1f", "2147483647", "-2147483648",
                              "99999999999", "123456789", "0000000001", "\"12\"",
                              QStringLiteral("\uFEFF5")});
    }

    QString Time()
    {
        QString t = QStringLiteral("2026-03-14 10:22:31.123"); // 23: the TAB is the 24th
        const int kind = Below(20);
        if (kind == 0) t = QStringLiteral("\uFEFF") + t.mid(1); // a mark counts as a character
        if (kind == 1) t.chop(1);                               // the 24th is no TAB: a body line
        if (kind == 2) t += "4";
        if (kind == 3) t = "\"2026\t03-14 10:22:31.1\""; // quoted, a TAB inside
        if (kind == 4) t = QString(21, u'x') + QString::fromUcs4(U"\U0001F600");
        if (kind == 5) t = QString(22, u'Ж') + QStringLiteral("\uFEFF");
        return t;
    }

    QString Header()
    {
        QStringList f{Time()};
        for (int k = 1; k < 8; ++k)
            f << Field();
        f << Length() << Length();
        // Now and then a header that stops the reading: the rest of the
        // file is then compared no further.
        if (Below(1000) < 5) {
            switch (Below(5)) {
            case 0:
                f.removeLast(); // 9 fields
                break;
            case 1:
                f << ""; // a trailing TAB
                break;
            case 2:
                f[Below(8)] = "\"unclosed"; // swallows the rest
                break;
            case 3:
                f[Below(7) + 1] = "\"open\tx";
                break;
            default:
                f[Below(7) + 1] = "\"q\"tail"; // a field of its own after the quote
            }
        }
        return f.join(u'\t');
    }

    QString NestLine()
    {
        return Pick<QString>({"@nestlevel=2@",
                              "@NestLevel = 3 @x",
                              " @ NEST level=-4@",
                              "@nestlevel=@",
                              "@nestlevel=5",
                              "a@nestlevel=$A@b",
                              "@nestlevel= 2 3@",
                              "@nestlevel=x@",
                              "@@nestlevel=7@",
                              QStringLiteral("\uFEFF@nestlevel=6@"),
                              "@nestlevel=00000000000000000000009@",
                              "@nestlevel\t=2@",
                              "@nestlevel=2147483648@",
                              "@NestLevel=12@x",
                              "@NestLevel=123456789@",
                              "@NestLevel=1234567890@",
                              "@NestLevel=-1@",
                              "@NestLevel=7",
                              "x@NestLevel=3@",
                              "@NestLevel=@",
                              "@NestLevel=4 @"});
    }

    QString Body()
    {
        switch (Below(16)) {
        case 0:
            return NestLine();
        case 1:
            return Pick<QString>({"BusinessLog: Data from #T begin", "businesslog: data from x",
                                  "x BusinessLog: Data from", "BusinessLog: Data fro",
                                  QStringLiteral("\uFEFFBusinessLog: Data from #R end")});
        case 2:
            return QString(23, u'x') + "\t" + (Chance(97) ? "" : "y"); // 24 or 25 units
        case 3:
            return QString(22, u'Ж') + "\t\t";
        case 4:
            return QStringLiteral("\uFEFF") + Word();
        case 5:
            return "";
        case 6:
            return QString(Below(Chance(97) ? 24 : 30) + 1, u'\t');
        case 7:
            return QString::fromUcs4(U"\U0001F600") + Word() + QChar(0xDBFF);
        default: {
            QString s;
            const int words = Below(6);
            for (int k = 0; k < words; ++k)
                s += Word() + Pick<QString>({" ", " ", "\"", " ", " ", " ", "\t"});
            return s;
        }
        }
    }

    QString Word()
    {
        return Pick<QString>({"select", "Ж", "мс", "b", "a", "SELECT", "from", "\"$", "#$#", "_|_",
                              "Б", "ёЁ", "€", "\u0098", QStringLiteral("\uFEFF"), "Привет", "@"});
    }

    QString LineEnd() { return Pick<QString>({"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r"}); }

    // A text of about `lines` lines; a NUL now and then when nul is set.
    QString Text(int lines, bool nul)
    {
        QString text;
        if (Chance(20)) text += Body() + LineEnd(); // before the first header
        for (int i = 0; i < lines; ++i) {
            if (Chance(25)) {
                text += Header();
                // Most events start with their level, as servers write them.
                if (Chance(60)) text += LineEnd() + (Chance(50) ? "@NestLevel=2@ x" : NestLine());
            } else {
                text += Body();
            }
            if (nul && Chance(1)) text += QChar(0);
            text += LineEnd();
        }
        if (Chance(30) && !text.isEmpty()) text.chop(text.endsWith("\r\n") ? 2 : 1);
        return text;
    }

    // Hard lines to put where the text is split in two halves.
    QString HardLines()
    {
        return Pick<QString>(
            {"\n\uFEFF" + Header() + "\n", "\r", "\n\n\r", "\n" + Header() + "\n@nestlevel=4@\n",
             "\nBusinessLog: Data from #T begin\n", "\n\uFEFFx\n", QString(QChar(0)),
             "\n" + Header() + "\t\n", "\r\n" + QString(23, u'x') + "\t\n"});
    }

private:
    QRandomGenerator FRandom;
};

} // namespace

class TTraceTwinTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        if (!WideVectorsInUse()) qInfo("No AVX2 here: only the base vectors are checked");
    }
    void decoders();
    void markAsText_data();
    void markAsText();
    void generated_data();
    void generated();
    void generatorTraces_data();
    void generatorTraces();
    void pastTheThreshold_data();
    void pastTheThreshold();
    void stopped_data();
    void stopped();

private:
    // Every path of the reader on these bytes against the twin.
    void CheckAllPaths(const QByteArray& bytes, quint64 seed);

    QTemporaryDir FDir;
};

// The twin's decoders against Qt's, where Qt has a Windows-1251 converter
// (ICU's), and against the tests' own table, which stands in for it where
// Qt has none: all must be right for the comparisons to mean anything.
void TTraceTwinTest::decoders()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QString mine;
    QVERIFY(DecodeFile(all, mine));
    QCOMPARE(mine.size(), 256);
    QCOMPARE(Cp1251Text::Decode(all), mine);
    QCOMPARE(Cp1251Text::Encode(mine), all);
    QStringDecoder cp1251("windows-1251");
    if (cp1251.isValid()) {
        const QString qt = cp1251(all);
        for (int b = 0; b < 256; ++b)
            if (b != 0x98) QCOMPARE(mine[b], qt[b]);
    }
    QCOMPARE(mine[0x98], QChar(0x98));
    const QString sample = "aЖ€\uFEFF" + QString::fromUcs4(U"\U0001F600\U0010FFFF");
    QString utf8;
    QVERIFY(DecodeUtf8(sample.toUtf8(), 0, utf8));
    QCOMPARE(utf8, sample);
    for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5",
                            "\x80", "\xC3", "\xE2\x82", "\xFF"}) {
        QString out;
        QVERIFY2(!DecodeUtf8(QByteArray(bad), 0, out), bad);
    }
}

// U+FEFF is a mark only as the file's first bytes; anywhere else, at the
// start of a field or of an event's text included, it is a character.
void TTraceTwinTest::markAsText_data()
{
    QTest::addColumn<QString>("text");
    const QString mark(QChar(0xFEFF));
    const QString time = QStringLiteral("2026-03-14 10:22:31.123");
    // The header with a mark starting field `field` (-1: none).
    const auto header = [&](int field, const QString& start = QString(QChar(0xFEFF))) {
        QStringList f{time, "INFO", "T", "Cls", "M", "12", "7", "S1", "0", "4"};
        if (field == 0)
            f[0] = start + time.mid(start.size());
        else if (field > 0)
            f[field] = start + f[field];
        return f.join(u'\t');
    };
    const char* const names[] = {"EvtTime",  "EvtLevel", "EvtType",   "ClassName", "Method",
                                 "ThreadID", "EvtNum",   "SessionID", "ArgLen",    "MsgLen"};
    for (int f = 0; f < 10; ++f)
        QTest::addRow("mark starting %s", names[f]) << header(f) + "\r\nbody\r\n";
    QTest::newRow("mark starting the text") << header(-1) + "\r\n" + mark + "body\r\n";
    QTest::newRow("mark starting the second event's text")
        << header(2) + "\r\nx\r\n" + header(2) + "\r\n" + mark + "@nestlevel=3@\r\n";
    QTest::newRow("mark starting a line: a body line")
        << header(-1) + "\r\nx\r\n" + mark + header(1) + "\r\ny\r\n";
    QTest::newRow("two marks") << header(4, mark + mark) + "\r\n" + mark + mark + "x";
    QTest::newRow("mark starting a quoted field")
        << header(-1).replace("\tCls\t", "\t\"" + mark + "C\tls\"\t") + "\r\nx\r\n";
}

void TTraceTwinTest::markAsText()
{
    QFETCH(QString, text);
    for (const TFileEncoding encoding : {feUtf8, feUtf16Le, feUtf16Be}) {
        const QByteArray bytes = Encode(text, encoding);
        const TPlainLog twin = ReadTrace(bytes);
        QVERIFY(!twin.Events.isEmpty());
        QVERIFY2(Differences(LoadTraceData(bytes), twin).isEmpty(),
                 qPrintable(QString(EncodingNames[encoding]) + ": " +
                            Differences(LoadTraceData(bytes), twin)));
        CheckAllPaths(bytes, 1);
    }
}

void TTraceTwinTest::generated_data()
{
    QTest::addColumn<quint64>("seed");
    for (quint64 seed = 1; seed <= 300; ++seed)
        QTest::addRow("%llu", seed) << seed;
}

void TTraceTwinTest::generated()
{
    QFETCH(quint64, seed);
    TTraceMaker maker(seed);
    const auto encoding = TFileEncoding(seed % 5);
    // Mostly small texts, some of thousands of lines; one in ten empty or a
    // mark alone.
    const int size = maker.Pick<int>({0, 1, 2, 5, 10, 20, 40, 80, 200, 3000});
    QString text = maker.Text(size, maker.Chance(20));
    if (maker.Chance(40) && !text.isEmpty()) {
        // Hard lines right where the second half begins (it begins after the
        // first LF past the middle).
        const qsizetype middle = text.size() / 2;
        text.insert(middle, maker.HardLines());
    }
    if (maker.Chance(8)) {
        // A header cut short at the end, as a server still writing it leaves
        // it: the load is unfinished; with a line end after it, wrong.
        text += QStringLiteral("\n2026-03-14 10:22:31.123\tINFO\tT") +
                (maker.Chance(50) ? maker.LineEnd() : QString());
    }
    QByteArray bytes = Encode(text, encoding);
    if (encoding == feUtf8 && maker.Chance(15)) {
        // A byte that is not UTF-8, anywhere, or a sequence cut by the end.
        const QByteArray bad = maker.Pick<QByteArray>(
            {QByteArray("\xFF"), QByteArray("\x80"), QByteArray("\xC0\xAF"),
             QByteArray("\xED\xA0\x80"), QByteArray("\xF4\x90\x80\x80"), QByteArray("\xE2\x82")});
        bytes.insert(3 + maker.Below(int(bytes.size() - 3) + 1), bad);
    }
    if ((encoding == feUtf16Le || encoding == feUtf16Be) && maker.Chance(5))
        bytes.append('x'); // an odd last byte
    CheckAllPaths(bytes, seed);
}

void TTraceTwinTest::CheckAllPaths(const QByteArray& bytes, quint64 seed)
{
    const TPlainLog twin = ReadTrace(bytes);
    const auto check = [&](const char* path, const TLoadResult& r, bool compareError = true) {
        const QString d = Differences(r, twin, compareError);
        if (!d.isEmpty()) QFAIL(qPrintable(QString("%1: %2").arg(path, d)));
    };
    // One pass, two halves, the check aside, each with its progress reports;
    // with the widest vectors the processor has (AVX2) and with the base ones.
    for (const bool wide : {true, false}) {
        UseWideVectors(wide);
        const auto restore = qScopeGuard([] { UseWideVectors(true); });
        for (const TScanMode mode : {smOnePass, smTwoHalves, smCheckAside}) {
            QList<qint64> progress;
            const TLoadResult r = LoadTraceData(
                bytes,
                [&](qint64 n) {
                    progress << n;
                    return true;
                },
                mode);
            check(mode == smOnePass     ? (wide ? "one pass" : "one pass, base vectors")
                  : mode == smTwoHalves ? (wide ? "two halves" : "two halves, base vectors")
                                        : (wide ? "check aside" : "check aside, base vectors"),
                  r);
            if (QTest::currentTestFailed()) return;
            QCOMPARE(r.Unfinished, twin.Unfinished);
            QVERIFY(!r.Halted);
            progress.removeAll(0); // "still working", while the check runs aside
            if (!twin.Undecodable) QCOMPARE(progress, twin.Progress);
            if (twin.Undecodable) QVERIFY(progress.isEmpty());
            // Stopped at once: the first line's event (if it is one), whole.
            const TPlainLog stopped = ReadTrace(bytes, 1);
            const TLoadResult h = LoadTraceData(
                bytes, [](qint64) { return false; }, mode);
            const QString d = Differences(h, stopped);
            if (!d.isEmpty()) QFAIL(qPrintable(QString("stopped at once: ") + d));
            QCOMPARE(h.Halted, stopped.Halted);
            QCOMPARE(h.Unfinished, stopped.Unfinished);
        }
    }
    // In place, from the file.
    const QString path = FDir.filePath(QString("t%1.rti").arg(seed));
    WriteFile(path, bytes);
    check("in place", LoadTraceFile(path, {}, smOnePass));
    if (QTest::currentTestFailed()) return;
    check("in place, two halves", LoadTraceFile(path, {}, smTwoHalves));
    if (QTest::currentTestFailed()) return;
    // Streamed: after every piece the log holds what the twin reads of the
    // text up to the piece's end, and at the end what it reads of the file;
    // each piece read in one pass, and as two halves at once.
    const qint64 pieceBytes = qMax<qint64>(64, bytes.size() / 6);
    int pieces = 0;
    for (const bool halves : {false, true}) {
        TLoadResult streamed;
        pieces = Stream(
            path, pieceBytes, 0, streamed,
            [&](const TLoadResult& r, const TLoadPiece& piece) {
                if (piece.Last || QTest::currentTestFailed()) return;
                const QByteArray prefix = bytes.left(PrefixBytes(bytes, piece.TextEnd));
                const QString d = Differences(r, ReadTrace(prefix));
                if (!d.isEmpty())
                    QFAIL(qPrintable(
                        QString(halves ? "streamed in halves, a piece: " : "streamed, a piece: ") +
                        d));
                // The lines the status counts: every line end before the piece's end.
                QString prefixText;
                DecodeFile(prefix, prefixText);
                qint64 lineEnds = 0;
                for (qsizetype i = 0; i < prefixText.size(); ++i)
                    lineEnds += prefixText[i] == u'\n' ||
                                (prefixText[i] == u'\r' &&
                                 (i + 1 == prefixText.size() || prefixText[i + 1] != u'\n'));
                QCOMPARE(piece.Lines, lineEnds);
            },
            halves);
        if (QTest::currentTestFailed()) return;
        check(halves ? "streamed in halves" : "streamed", streamed);
        if (QTest::currentTestFailed()) return;
        if (!twin.Undecodable) QCOMPARE(streamed.Unfinished, twin.Unfinished);
    }
    // Stopped once each piece is handed over: at least the events of the
    // pieces and the one after them (the reading thread may be a piece or
    // two ahead), whole, and nothing after the next header.
    for (int k = 1; k < pieces && !twin.Undecodable; ++k) {
        qsizetype before = 0;
        TLoadResult stopped;
        Stream(path, pieceBytes, k, stopped, [&](const TLoadResult& r, const TLoadPiece& piece) {
            if (!piece.Last) before = r.Log.Count();
        });
        const qsizetype want = qMin(before + 1, twin.Events.size());
        if (stopped.Log.Count() < want)
            QFAIL(qPrintable(QString("stopped after piece %1: %2 events, want %3")
                                 .arg(k)
                                 .arg(stopped.Log.Count())
                                 .arg(want)));
        const QByteArray prefix = bytes.left(PrefixBytes(bytes, stopped.Log.TextLength()));
        const QString d = Differences(stopped, ReadTrace(prefix), false);
        if (!d.isEmpty()) QFAIL(qPrintable(QString("stopped after piece %1: %2").arg(k).arg(d)));
        if (stopped.Log.Count() < twin.Events.size()) QVERIFY(stopped.Halted);
    }
    // Read on: the file written in three pieces, the log kept in step.
    if (!twin.Undecodable && bytes.size() >= 8) {
        const qsizetype cut1 = bytes.size() / 3 + qsizetype(seed % 7);
        const qsizetype cut2 = bytes.size() * 2 / 3 + qsizetype(seed % 5);
        WriteFile(path, bytes.left(cut1));
        TLoadResult r = LoadTraceFile(path, {}, smOnePass);
        TTraceFollower follower;
        follower.Attach(path, r.Log);
        bool followed = true;
        for (const qsizetype cut : {cut2, bytes.size()}) {
            WriteFile(path, bytes.left(cut));
            QString error;
            const TFollowChange change = follower.Update(r.Log, error);
            if (change == fcReplaced) {
                followed = false; // read as new: nothing of the reading on to check
                break;
            }
            r.Error = error;
        }
        // A format error is told once its line has ended.
        QString text;
        DecodeFile(bytes, text);
        const bool ended =
            !text.contains(QChar(0)) && (text.endsWith(u'\n') || text.endsWith(u'\r'));
        if (followed) check("read on", r, ended);
    }
    QFile::remove(path);
}

// The project's own generator, every profile and encoding.
void TTraceTwinTest::generatorTraces_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("shortEvents");
    for (const TEncoding e : {enCp1251, enUtf8Bom, enUtf16Le})
        for (const bool shortEvents : {false, true})
            QTest::addRow("%d %s", int(e), shortEvents ? "short" : "default")
                << int(e) << shortEvents;
}

void TTraceTwinTest::generatorTraces()
{
    QFETCH(int, encoding);
    QFETCH(bool, shortEvents);
    const QByteArray bytes =
        WriteGeneratedTrace(FDir.filePath("gen.rti"), TEncoding(encoding), shortEvents, 3000);
    CheckAllPaths(bytes, 1000 + quint64(encoding) * 2 + shortEvents);
}

// Large enough that the reader picks two halves (or, for UTF-8, the check
// aside) by itself.
void TTraceTwinTest::pastTheThreshold_data()
{
    QTest::addColumn<int>("encoding");
    QTest::newRow("ansi") << int(feAnsi);
    QTest::newRow("utf8") << int(feUtf8);
}

void TTraceTwinTest::pastTheThreshold()
{
    QFETCH(int, encoding);
    TTraceMaker maker(99);
    QString chunk = maker.Text(2000, false);
    chunk.remove(QChar(0));
    // Headers with a format error would stop the read early.
    QStringList lines = chunk.split(u'\n');
    lines.removeIf([](const QString& l) { return l.size() >= 25 && l[23] == u'\t'; });
    const QString header =
        QStringLiteral("2026-03-14 10:22:31.123\tINFO\t\uFEFFT\tC\tM\t1\t2\tS\t5\t9");
    QString text;
    for (int i = 0; i < lines.size(); ++i)
        text += (i % 3 == 0 ? header + "\n" : QString()) + lines[i] + "\n";
    QByteArray bytes = Encode(text, TFileEncoding(encoding));
    const QByteArray body = encoding == feUtf8 ? bytes.mid(3) : bytes;
    while (bytes.size() < (33 << 20))
        bytes += body;
    const TPlainLog twin = ReadTrace(bytes);
    QList<qint64> progress;
    const TLoadResult r = LoadTraceData(bytes, [&](qint64 n) {
        progress << n;
        return true;
    });
    const QString d = Differences(r, twin);
    QVERIFY2(d.isEmpty(), qPrintable(d));
    progress.removeAll(0);
    QCOMPARE(progress, twin.Progress);
}

// A read stopped at a progress report ends before the next header: the
// events up to there, whole, as the twin's read stopped there gives them. The
// stop counts from the last report the progress function was given. Some
// reports come once the lines are read, where a stop finds the whole text
// read: with the check aside those held back until the check passed, with
// two halves the second half's (its reading stops with the first's).
void TTraceTwinTest::stopped_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("report"); // stop at the report of this number, 1 the first
    const char* const modes[] = {"one pass", "two halves", "check aside", "from the file"};
    for (const TFileEncoding e : {feAnsi, feUtf8, feUtf16Le, feUtf16Be})
        for (int mode = 0; mode < 4; ++mode)
            for (int report = 1; report <= 13; ++report)
                if (mode == 1 || report % 4 == 1)
                    QTest::addRow("%s, %s, report %d", EncodingNames[e], modes[mode], report)
                        << int(e) << mode << report;
    // While the file is read in, before the first line.
    for (const TFileEncoding e : {feAnsi, feUtf8, feUtf16Le})
        QTest::addRow("%s, from the file, while reading it in", EncodingNames[e])
            << int(e) << 3 << 0;
}

void TTraceTwinTest::stopped()
{
    QFETCH(int, encoding);
    QFETCH(int, mode);
    QFETCH(int, report);
    TTraceMaker maker(7 + quint64(encoding));
    // No format error: it would end the read before the stop.
    QStringList lines = maker.Text(6000, false).replace('\r', '\n').split(u'\n');
    lines.removeIf([](const QString& l) { return l.size() >= 25 && l[23] == u'\t'; });
    const QString header = QStringLiteral("2026-03-14 10:22:31.123\tINFO\tT\tC\tM\t1\t2\tS\t5\t9");
    // Long events, so that stops fall inside them and the read goes on past
    // the report; the longest where the second half begins.
    const QString longBody = QStringLiteral("x\n").repeated(15000);
    QString text;
    for (int i = 0; i < lines.size(); ++i) {
        text += (i % 7 == 0 ? header + "\n" : QString()) + lines[i] + "\n";
        if (i % 1500 == 1499) text += header + "\n" + longBody;
    }
    text.insert(text.indexOf(u'\n', text.size() / 2) + 1, longBody + longBody + longBody);
    const QByteArray bytes = Encode(text, TFileEncoding(encoding));
    // Whether the stop reaches the read (not given after the read ends).
    const bool inTime = mode == 0 || mode == 3 || (mode == 1 && report == 1);
    for (const bool wide : {true, false}) {
        UseWideVectors(wide);
        const auto restore = qScopeGuard([] { UseWideVectors(true); });
        QList<qint64> seen;
        const auto progress = [&](qint64 n) {
            if (n > 0) seen << n;
            return n == 0 ? report != 0 : seen.size() < report;
        };
        TLoadResult r;
        if (mode == 3) {
            const QString path = FDir.filePath("stopped.rti");
            WriteFile(path, bytes);
            r = LoadTraceFile(path, progress, smOnePass);
        } else {
            const TScanMode m = mode == 0 ? smOnePass : mode == 1 ? smTwoHalves : smCheckAside;
            r = LoadTraceData(bytes, progress, m);
        }
        qint64 stopAt = -1;
        if (report == 0)
            stopAt = 0;
        else if (seen.size() >= report && (inTime || r.Halted))
            stopAt = seen.last();
        const TPlainLog twin = ReadTrace(bytes, stopAt);
        QCOMPARE(seen, twin.Progress);
        QCOMPARE(r.Halted, twin.Halted);
        QVERIFY(!r.Unfinished);
        const QString d = Differences(r, twin);
        QVERIFY2(d.isEmpty(), qPrintable(d));
        if (inTime) QVERIFY(r.Halted);
        QVERIFY(report == 0 || seen.size() >= report); // the text is long enough
    }
}

QTEST_GUILESS_MAIN(TTraceTwinTest)
#include "tracetwin_test.moc"
