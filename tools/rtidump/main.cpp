// SPDX-License-Identifier: GPL-3.0-or-later

// rtidump: prints what the reader makes of a trace file, one JSON object per
// line (events, then a summary). The window onto the reader for tests,
// benchmarks and bug reports.
#include "calltimes.h"
#include "datablock.h"
#include "filemapping.h"
#include "findall.h"
#include "traceloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Text for stdout, written out whenever a megabyte has gathered, so that an
// event whose JSON is huge (a wide grid) streams instead of piling up.
class TOut
{
public:
    // The destructor writes whatever is left, but an error found there is not reported; only
    // Finish returns it.
    ~TOut() { Flush(); }
    // Both appends flush once the buffer reaches Limit, so it holds at most 1 MiB plus the last
    // piece appended.
    TOut& operator+=(char c)
    {
        FBuffer += c;
        if (FBuffer.size() >= Limit) Flush();
        return *this;
    }
    TOut& operator+=(std::string_view s)
    {
        FBuffer += s;
        if (FBuffer.size() >= Limit) Flush();
        return *this;
    }
    // After a failed write nothing more is written: a full disk must not
    // take gigabytes of JSON that go nowhere.
    void Flush()
    {
        // A short fwrite count is the failure. errno may still be 0, so EIO stands in to keep
        // FError nonzero.
        if (!FError && std::fwrite(FBuffer.data(), 1, FBuffer.size(), stdout) != FBuffer.size())
            FError = errno ? errno : EIO;
        // The buffer is cleared even after a failed or skipped write, so memory stays bounded once
        // the output has failed.
        FBuffer.clear();
    }
    // Flushes the stream as well; the first write error's errno, or 0.
    int Finish()
    {
        Flush();
        // Data that fwrite accepted can still fail when the stream flushes, so fflush is checked
        // as well.
        if (!FError && std::fflush(stdout) != 0) FError = errno ? errno : EIO;
        return FError;
    }

private:
    static constexpr size_t Limit = 1 << 20;
    std::string FBuffer;
    int FError = 0;
};

// JSON string with lone surrogates kept as \u escapes.
void PutString(TOut& out, QStringView s)
{
    out += '"';
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        char buf[8];
        // A high surrogate followed by a low one is a single code point written as four UTF-8
        // bytes. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1].unicode() >= 0xDC00 &&
            s[i + 1].unicode() <= 0xDFFF) {
            const char32_t cp =
                0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1].unicode() - 0xDC00);
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
            // Skips the low half, which is already used.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else if (c == u'"') {
            out += "\\\"";
        } else if (c == u'\\') {
            out += "\\\\";
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    out += '"';
}

// Writes "name":"value" followed by a comma, so the caller must write another member after it. The
// name goes out unescaped.
void PutField(TOut& out, const char* name, QStringView value)
{
    out += '"';
    out += name;
    out += "\":";
    PutString(out, value);
    out += ',';
}

// Row 0 is always "spacer", whatever its marker; other rows are named by their first cell's
// marker.
const char* KindName(qsizetype row, TCellMarker first)
{
    if (row == 0) return "spacer";
    if (first == cmTitle) return "title";
    if (first == cmHeader) return "header";
    return "data";
}

void PutGrid(TOut& out, const TTableData& grid)
{
    // Opens with a comma because it follows the Level member inside the event object.
    out += ",\"Grid\":{\"cols\":";
    out += std::to_string(grid.ColCount);
    out += ",\"rows\":[";
    for (qsizetype r = 0; r < grid.RowCount(); ++r) {
        if (r) out += ',';
        out += "[\"";
        out += KindName(r, grid.Marker(0, r));
        out += '"';
        // Every row gets ColCount strings after its kind, however many cells it holds.
        for (int c = 0; c < grid.ColCount; ++c) {
            out += ',';
            PutString(out, grid.Text(c, r));
        }
        out += ']';
    }
    out += "]}";
}

void PutOptional(TOut& out, const char* name, std::optional<qint64> value)
{
    out += ",\"";
    out += name;
    out += "\":";
    // Writes null when there is no value, otherwise the integer.
    out += value ? std::to_string(*value) : "null";
}

// The calls summed by method, longest total first.
void PutMethodTimes(TOut& out, const TEventLog& log, const TCallClock& clock)
{
    // SumByMethod gets each event's method id through the lambda.
    std::vector<TMethodTimes> sums =
        SumByMethod(clock, [&](qsizetype i) { return log[i].MethodId; });
    // stable_sort keeps SumByMethod's own order among methods whose totals are equal.
    std::stable_sort(sums.begin(), sums.end(), [](const TMethodTimes& a, const TMethodTimes& b) {
        return a.Total > b.Total;
    });
    out += "{\"methods\":[";
    for (size_t i = 0; i < sums.size(); ++i) {
        if (i) out += ',';
        out += "{\"Method\":";
        // sums[i].Method is an index into the log's list of method names.
        PutString(out, log.Methods()[sums[i].Method]);
        out += ",\"count\":" + std::to_string(sums[i].Count);
        out += ",\"untimed\":" + std::to_string(sums[i].Untimed);
        out += ",\"total\":" + std::to_string(sums[i].Total);
        out += ",\"longest\":" + std::to_string(sums[i].Longest);
        char mean[32];
        // The mean is printed with three decimals, so 2.5 becomes 2.500.
        std::snprintf(mean, sizeof mean, "%.3f", sums[i].Mean());
        out += ",\"mean\":";
        out += mean;
        out += '}';
    }
    // The whole table is one line and comes ahead of the summary.
    out += "]}\n";
}

void PutEvent(TOut& out, const TEventLog& log, const TOrvoEvent& e, bool tables,
              const TCallClock* clock)
{
    out += '{';
    PutField(out, "EvtTime", log.EvtTime(e));
    PutField(out, "EvtLevel", log.EvtLevel(e));
    PutField(out, "EvtType", log.EvtType(e));
    PutField(out, "ClassName", log.ClassName(e));
    PutField(out, "Method", log.Method(e));
    PutField(out, "ThreadID", log.ThreadID(e));
    PutField(out, "EvtNum", log.EvtNum(e));
    PutField(out, "SessionID", log.SessionID(e));
    // Numbers are written directly rather than through PutField, which would quote them.
    out += "\"ArgLen\":";
    out += std::to_string(e.ArgLen);
    out += ",\"MsgLen\":";
    out += std::to_string(e.MsgLen);
    out += ',';
    PutField(out, "Text", log.Text(e));
    PutField(out, "Arg", log.Arg(e));
    PutField(out, "Msg", log.Msg(e));
    out += "\"IsTable\":";
    out += e.IsTable ? "true" : "false";
    out += ",\"Level\":";
    out += std::to_string(e.Level);
    // A grid is written only with --tables, and only for events flagged as tables; it is read from
    // the event's Msg.
    if (tables && e.IsTable) PutGrid(out, ReadTableData(log.Msg(e)));
    if (clock) {
        // The index comes from the address of e within the log, so e must be a reference into log,
        // not a copy.
        const qsizetype i = &e - log.begin();
        PutOptional(out, "time", clock->Time(i));
        PutOptional(out, "duration", clock->Duration(i));
    }
    out += "}\n";
}

// The exit codes, as the man page gives them.
enum TExitCode {
    ecRead = 0,        // the whole file was read
    ecFailed = 1,      // the file could not be opened, or the output not written
    ecUsage = 2,       // wrong arguments
    ecFormatError = 3, // the reading stopped at an error; what was read is printed
    ecTooCostly = 4,   // a match gave up at its bound: the hits before it are printed
};

const char UsageText[] =
    "usage: rtidump [--tables] [--times] [--summary]\n"
    "               [--grep PATTERN [--regex] [--ignore-case]] [--] FILE\n"
    "  --tables   each data block's grid\n"
    "  --times    each event's time (ms since 1970, as UTC) and call duration (ms,\n"
    "             null when unknown), and the calls summed by method\n"
    "  --summary  the summary line alone\n"
    "  --grep PATTERN  only the events whose Msg or Method holds PATTERN\n"
    "  --regex        PATTERN is a regular expression (PCRE2)\n"
    "  --ignore-case  A-Z fold (all letters with --regex)\n"
    "  -h, --help this text\n"
    "Exit status: 0 the whole file was read, 1 the file could not be opened or the\n"
    "output not written, 2 wrong arguments or a bad PATTERN, 3 a format error stopped\n"
    "the reading (the events before it are printed, the summary gives the error),\n"
    "4 a match of PATTERN gave up at its bound (the hits before it are printed).\n";

// One line on stderr, the way command-line tools say what went wrong.
int Fail(int code, const QString& message)
{
    // qPrintable turns the message into local 8-bit text for the C stream.
    std::fprintf(stderr, "rtidump: %s\n", qPrintable(message));
    return code;
}

int UsageError(const QString& message)
{
    return Fail(ecUsage, message + QStringLiteral(" (rtidump --help gives the usage)"));
}

int WriteError(int error)
{
    return Fail(ecFailed, QStringLiteral("cannot write the output: %1").arg(std::strerror(error)));
}

struct TOptions
{
    bool Tables = false, Times = false, SummaryOnly = false, Help = false;
    bool Grep = false, Regex = false, IgnoreCase = false;
    QString Pattern;
    QString Path;
    QString Error; // what was wrong with the arguments
};

TOptions ParseArguments(const QStringList& args)
{
    TOptions o;
    // Once "--" is seen this turns off, and every later argument, even "-x", is taken as FILE.
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (options && a == QLatin1String("--"))
            options = false;
        else if (options && a == QLatin1String("--tables"))
            o.Tables = true;
        else if (options && a == QLatin1String("--times"))
            o.Times = true;
        else if (options && a == QLatin1String("--summary"))
            o.SummaryOnly = true;
        else if (options && a == QLatin1String("--grep")) {
            // Every error returns a fresh TOptions that holds only the message, so the flags read
            // so far are dropped.
            if (i + 1 >= args.size()) return {.Error = QStringLiteral("--grep needs a PATTERN")};
            o.Grep = true;
            // The next argument is taken as it is, so a PATTERN that starts with "-" works.
            o.Pattern = args[++i];
        } else if (options && a == QLatin1String("--regex"))
            o.Regex = true;
        else if (options && a == QLatin1String("--ignore-case"))
            o.IgnoreCase = true;
        else if (options && (a == QLatin1String("-h") || a == QLatin1String("--help")))
            o.Help = true;
        else if (options && a.size() > 1 && a.startsWith(u'-'))
            return {.Error = QStringLiteral("unknown option %1").arg(a)};
        else if (!o.Path.isEmpty())
            return {.Error = QStringLiteral("one FILE only, but %1 follows %2").arg(a, o.Path)};
        else
            o.Path = a;
    }
    // --help needs no FILE.
    if (!o.Help && o.Path.isEmpty()) o.Error = QStringLiteral("no FILE given");
    // Being checked last, this message replaces "no FILE given" when both apply.
    if (!o.Grep && (o.Regex || o.IgnoreCase))
        o.Error = QStringLiteral("--regex and --ignore-case go with --grep");
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name.
    const TOptions options = ParseArguments(app.arguments().mid(1));
    // Argument errors win over --help: "--help --x" exits with 2 instead of printing the usage.
    if (!options.Error.isEmpty()) return UsageError(options.Error);
    if (options.Help) {
        std::fputs(UsageText, stdout);
        // The help exits with 0 unless flushing stdout fails.
        return std::fflush(stdout) == 0 ? ecRead : WriteError(errno);
    }
    const bool tables = options.Tables, times = options.Times, summaryOnly = options.SummaryOnly;
    const QString& path = options.Path;
    // A pattern that cannot be used is told before the file is read.
    std::unique_ptr<TEventMatcher> matcher;
    if (options.Grep) {
        TFindOptions find;
        find.Regex = options.Regex;
        find.MatchCase = !options.IgnoreCase;
        matcher = std::make_unique<TEventMatcher>(options.Pattern, find);
        if (!matcher->IsValid()) return Fail(ecUsage, matcher->Error());
    }
    // The loader's own message is the viewer's; the shell is told in one line
    // of its own, and a file that cannot be opened prints nothing else.
    QFile probe(path);
    // The file is opened here only to report a failure in one line. It is closed again, and
    // LoadTraceFile reads it by path.
    if (!OpenTraceFile(probe))
        return Fail(ecFailed, QStringLiteral("cannot open %1: %2").arg(path, probe.errorString()));
    probe.close();
    QStringList progress;
    // Every progress message is kept for the summary's progress array. The callback returns true
    // each time.
    const TLoadResult result = LoadTraceFile(path, [&](qint64 n) {
        progress << QStringLiteral("Обработано строк: %1").arg(n);
        return true;
    });

    TCallTimes callTimes;
    // Call times are worked out only with --times. Without it clock stays null, and both the
    // per-event times and the method table are left out.
    if (times) callTimes.ReadOn(result.Log);
    const TCallClock* clock = times ? &callTimes.Clock() : nullptr;

    TOut out;
    QString grepError;
    size_t hitCount = 0;
    if (matcher) {
        std::vector<TFindHit> hits;
        // The cancel flag is never set, so only FindHits itself can stop the search early, filling
        // grepError.
        const std::atomic<bool> never{false};
        FindHits(result.Log, 0, quint32(result.Log.Count()), *matcher, hits, never, nullptr,
                 &grepError);
        // With --summary the hits are still counted; only their events go unprinted.
        if (!summaryOnly)
            for (const TFindHit& h : hits)
                PutEvent(out, result.Log, result.Log[h.Event], tables, clock);
        hitCount = hits.size();
    } else if (!summaryOnly) {
        for (const TOrvoEvent& e : result.Log)
            PutEvent(out, result.Log, e, tables, clock);
    }
    if (clock) PutMethodTimes(out, result.Log, *clock);
    out += "{\"summary\":true,\"error\":";
    if (result.Error.isEmpty())
        out += "null";
    else
        PutString(out, result.Error);
    out += ",\"events\":";
    out += std::to_string(result.Log.Count());
    // The "hits" member appears only with --grep.
    if (matcher) out += ",\"hits\":" + std::to_string(hitCount);
    out += ",\"types\":[";
    for (qsizetype i = 0; i < result.Log.TypeList().size(); ++i) {
        if (i) out += ',';
        PutString(out, result.Log.TypeList()[i]);
    }
    out += "],\"progress\":[";
    for (qsizetype i = 0; i < progress.size(); ++i) {
        if (i) out += ',';
        PutString(out, progress[i]);
    }
    out += "]}\n";
    // Outcomes are checked in order: write error (1), then a match bound (4), then a format error
    // (3). So a failed output gives 1 whatever else happened.
    if (const int error = out.Finish()) return WriteError(error);
    if (!grepError.isEmpty()) return Fail(ecTooCostly, grepError);
    if (!result.Error.isEmpty())
        return Fail(ecFormatError,
                    QStringLiteral("%1: the reading stopped after %2 events (the summary says why)")
                        .arg(path)
                        .arg(result.Log.Count()));
    return ecRead;
}
