// bench_load: how fast and how lean the trace loader reads one file.
//
// First the whole LoadTraceFile, as the viewer calls it, with its peak
// memory (nothing else has run yet, so the process peak is the load's).
// Then the same work cut into phases through the reader's own pieces: read,
// decode, lines and events, type list, and a pass that cuts every event's Arg
// and Msg (which the log does on demand). Last, `wc -l` on the same file as
// the yardstick of a plain line count over cached data.

#include "textdecoder.h"
#include "traceloader.h"
#include "tracereader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <sys/resource.h>

namespace {

constexpr qint64 ChunkSize = 8 << 20; // as the loader reads

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// CPU time (user + system) of this process or of its reaped children: on a
// shared machine a steadier figure than wall time.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

double MiB(qint64 bytes)
{
    return double(bytes) / (1 << 20);
}

// A field of /proc/self/status in kB (VmHWM, VmRSS), or -1.
qint64 StatusKiB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ')[0].toLongLong();
    return -1;
}

qint64 MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// bytes 0: a phase whose cost does not grow with the file's bytes.
void Row(const QString& phase, double seconds, qint64 bytes, const QString& extra = {})
{
    const QString rate = bytes > 0 && seconds > 0
                             ? QStringLiteral("%1 MB/s").arg(MiB(bytes) / seconds, 8, 'f', 0)
                             : QString(13, u' ');
    Out() << QStringLiteral("  %1 %2 s %3  %4")
                 .arg(phase, -22)
                 .arg(seconds, 8, 'f', 3)
                 .arg(rate, extra)
          << Qt::endl;
}

struct TWholeLoad
{
    double Total = 0;
    double Cpu = 0;
    double FirstProgress = -1; // the text is decoded before the first line
    double LastProgress = -1;
    qint64 Lines = 0;
    qint64 Events = 0;
    qint64 TextBytes = 0; // as held: UTF-16, or Windows-1251 bytes
    QString Error;
    qint64 PeakKiB = 0;
    qint64 HeldKiB = 0;
};

TWholeLoad MeasureWholeLoad(const QString& path)
{
    TWholeLoad m;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    const TProgressFn progress = [&](qint64 line) {
        const double now = Seconds(timer);
        if (m.FirstProgress < 0) m.FirstProgress = now;
        m.LastProgress = now;
        m.Lines = line;
    };
    TLoadResult result = LoadTraceFile(path, progress);
    m.Total = Seconds(timer);
    m.Cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    m.Events = result.Log.Count();
    m.TextBytes = result.Log.TextLength() * (result.Log.IsWide() ? 2 : 1);
    m.Error = result.Error;
    m.PeakKiB = StatusKiB("VmHWM");
    m.HeldKiB = StatusKiB("VmRSS");
    return m;
}

QByteArray ReadWhole(const QString& path, double& seconds)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    seconds = Seconds(timer);
    return bytes;
}

struct TPhases
{
    double Read = 0;
    double Decode = 0;
    double Lines = 0;
    double TypeList = 0;
    double Complete = 0;
    qint64 LineCount = 0;
    qint64 Events = 0;
    qint64 Tables = 0;
    qint64 ArgMsgUnits = 0;
};

TPhases MeasurePhases(const QString& path)
{
    TPhases p;
    p.Read = std::numeric_limits<double>::max();
    QByteArray bytes;
    for (int i = 0; i < 2; ++i) {
        double s = 0;
        bytes = ReadWhole(path, s);
        p.Read = std::min(p.Read, s);
    }

    TEventLog log;
    QElapsedTimer timer;
    timer.start();
    try {
        // From memory, in the loader's chunks, so that only decoding is timed.
        TTextDecoder decoder(TTraceReader::TextOf(log));
        for (qint64 at = 0; at < bytes.size() && !decoder.Done(); at += ChunkSize)
            decoder.Feed(bytes.constData() + at, std::min(ChunkSize, bytes.size() - at));
        decoder.Finish();
    } catch (const TDecodeError& e) {
        Out() << "  decode failed: " << e.Message() << Qt::endl;
        return p;
    }
    p.Decode = Seconds(timer);
    bytes = QByteArray();

    TTraceReader reader(log);
    timer.restart();
    reader.ReadLines([&](qint64 line) { p.LineCount = line; });
    p.Lines = Seconds(timer);

    timer.restart();
    reader.BuildTypeList();
    p.TypeList = Seconds(timer);

    timer.restart();
    for (const TOrvoEvent& e : log) {
        p.ArgMsgUnits += log.MsgLength(e);
        p.Tables += e.IsTable;
    }
    p.Complete = Seconds(timer);
    p.Events = log.Count();
    return p;
}

struct TWc
{
    double Wall = -1; // best of the runs
    double Cpu = -1;  // best of the runs
    qint64 Lines = 0;
};

TWc MeasureWc(const QString& path, int runs)
{
    TWc best;
    for (int i = 0; i < runs; ++i) {
        QProcess wc;
        const double cpu = CpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
        if (!wc.waitForFinished(-1) || wc.exitCode() != 0) return {};
        const double wall = Seconds(timer);
        const double used = CpuSeconds(RUSAGE_CHILDREN) - cpu;
        best.Wall = best.Wall < 0 ? wall : std::min(best.Wall, wall);
        best.Cpu = best.Cpu < 0 ? used : std::min(best.Cpu, used);
        best.Lines = wc.readAllStandardOutput().trimmed().split(' ')[0].toLongLong();
    }
    return best;
}

void ReportWhole(const TWholeLoad& m, qint64 size)
{
    Out() << "Whole load (LoadTraceFile):" << Qt::endl;
    Row(QStringLiteral("load"), m.Total, size,
        QStringLiteral("%1 events, ~%2 lines, %3 s CPU")
            .arg(m.Events)
            .arg(m.Lines)
            .arg(m.Cpu, 0, 'f', 3));
    if (m.FirstProgress >= 0) {
        Row(QStringLiteral("  read+decode"), m.FirstProgress, size,
            QStringLiteral("until the first progress call"));
        Row(QStringLiteral("  lines..type list"), m.Total - m.FirstProgress, size,
            QStringLiteral("after it (%1 s after the last call)")
                .arg(m.Total - m.LastProgress, 0, 'f', 3));
    }
    if (!m.Error.isEmpty()) Out() << "  error: " << m.Error << Qt::endl;
    Out() << QStringLiteral("  peak RSS (VmHWM) %1 MB = %2 x file; held after load %3 MB = %4 x "
                            "file; text %5 MB")
                 .arg(m.PeakKiB / 1024)
                 .arg(double(m.PeakKiB) * 1024 / double(size), 0, 'f', 2)
                 .arg(m.HeldKiB / 1024)
                 .arg(double(m.HeldKiB) * 1024 / double(size), 0, 'f', 2)
                 .arg(MiB(m.TextBytes), 0, 'f', 0)
          << Qt::endl;
}

void ReportPhases(const TPhases& p, qint64 size)
{
    Out() << "Phases (separate run, from memory):" << Qt::endl;
    Row(QStringLiteral("read (readAll, best)"), p.Read, size);
    Row(QStringLiteral("decode"), p.Decode, size);
    Row(QStringLiteral("lines, events"), p.Lines, size,
        QStringLiteral("%1 lines/s, %2 events/s")
            .arg(p.Lines > 0 ? double(p.LineCount) / p.Lines : 0.0, 0, 'f', 0)
            .arg(p.Lines > 0 ? double(p.Events) / p.Lines : 0.0, 0, 'f', 0));
    Row(QStringLiteral("type list"), p.TypeList, 0);
    Row(QStringLiteral("Msg ranges of all events"), p.Complete, 0,
        QStringLiteral("%1 tables, %2 M characters of Msg")
            .arg(p.Tables)
            .arg(double(p.ArgMsgUnits) / 1e6, 0, 'f', 0));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: bench_load FILE [--no-phases] [--wc-runs N]\n");
        return 2;
    }
    const QString path = args[1];
    const bool phases = !args.contains(QStringLiteral("--no-phases"));
    const qsizetype wcAt = args.indexOf(QStringLiteral("--wc-runs"));
    const int wcRuns = wcAt > 0 && wcAt + 1 < args.size() ? std::max(1, args[wcAt + 1].toInt()) : 3;
    const qint64 size = QFileInfo(path).size();
    if (size <= 0) {
        std::fprintf(stderr, "bench_load: no such file or empty\n");
        return 2;
    }

    Out() << path << ": " << size << " bytes (" << qint64(MiB(size)) << " MB)" << Qt::endl;
    const qint64 baseKiB = StatusKiB("VmRSS");
    const TWholeLoad whole = MeasureWholeLoad(path);
    ReportWhole(whole, size);
    Out() << QStringLiteral("  RSS before load %1 MB; ru_maxrss %2 MB")
                 .arg(baseKiB / 1024)
                 .arg(MaxRssKiB() / 1024)
          << Qt::endl;

    if (phases) ReportPhases(MeasurePhases(path), size);

    const TWc wc = MeasureWc(path, wcRuns);
    Out() << "Yardstick:" << Qt::endl;
    Row(QStringLiteral("wc -l (best of %1)").arg(wcRuns), wc.Wall, size,
        QStringLiteral("%1 LF, %2 s CPU").arg(wc.Lines).arg(wc.Cpu, 0, 'f', 3));
    if (wc.Wall > 0 && wc.Cpu > 0)
        Out() << QStringLiteral("  load / wc -l = %1 by wall time, %2 by CPU time")
                     .arg(whole.Total / wc.Wall, 0, 'f', 1)
                     .arg(whole.Cpu / wc.Cpu, 0, 'f', 1)
              << Qt::endl;
    return 0;
}
