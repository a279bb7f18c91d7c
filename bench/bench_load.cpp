// SPDX-License-Identifier: GPL-3.0-or-later

// bench_load: how fast and how lean the trace loader reads one file.
//
// The whole LoadTraceFile, as the viewer calls it, with the private memory
// it takes: RssAnon (anonymous resident pages; the mapped file's own pages
// are the page cache's, not the process's), sampled through the load for its
// peak, and the process peak VmHWM for reference. Then a search that finds
// nothing through every event's Msg, and `wc -l` on the same file as the
// yardstick of a plain line count over cached data.

#include "linescan.h"
#include "textsearch.h"
#include "traceloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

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

// A field of /proc/self/status in kB (RssAnon, VmHWM), or -1. Plain system
// calls: the sampler thread calls it every few milliseconds.
qint64 StatusKiB(const char* name)
{
    const int fd = open("/proc/self/status", O_RDONLY);
    if (fd < 0) return -1;
    char buf[8192];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return -1;
    buf[n] = 0;
    char key[64];
    std::snprintf(key, sizeof key, "\n%s:", name);
    const char* at = std::strstr(buf, key);
    return at ? std::atoll(at + std::strlen(key)) : -1;
}

// Samples RssAnon on a thread of its own for as long as it lives.
class TAnonSampler
{
public:
    TAnonSampler()
        : FThread([this] {
              while (!FStop.load()) {
                  Take();
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~TAnonSampler() { Stop(); }
    void Stop()
    {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        Take();
    }
    qint64 PeakKiB() const { return FPeak.load(); }

private:
    void Take()
    {
        const qint64 now = StatusKiB("RssAnon");
        qint64 peak = FPeak.load();
        while (now > peak && !FPeak.compare_exchange_weak(peak, now)) {
        }
    }

    std::atomic<bool> FStop{false};
    std::atomic<qint64> FPeak{0};
    std::thread FThread;
};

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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args[1].startsWith(u'-')) {
        std::fprintf(
            stderr, "usage: bench_load FILE [--wc-runs N] [--loads N] [--one-pass | --check-aside] "
                    "[--base-vectors]\n");
        return 2;
    }
    const QString path = args[1];
    const auto option = [&](const char* name, int def) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? std::max(1, args[at + 1].toInt()) : def;
    };
    const int wcRuns = option("--wc-runs", 3);
    const int loads = option("--loads", 1);
    // Large texts are read as two halves on two cores unless told otherwise.
    const TScanMode mode = args.contains(QStringLiteral("--one-pass"))      ? smOnePass
                           : args.contains(QStringLiteral("--check-aside")) ? smCheckAside
                                                                            : smAuto;
    // The line pass on SSE2 even where the processor has AVX2, to see what AVX2 brings.
    if (args.contains(QStringLiteral("--base-vectors"))) UseWideVectors(false);
    const qint64 size = QFileInfo(path).size();
    if (size <= 0) {
        std::fprintf(stderr, "bench_load: no such file or empty\n");
        return 2;
    }
    const double file = double(size);
    Out() << path << ": " << size << " bytes (" << qint64(MiB(size)) << " MB), "
          << (mode == smOnePass      ? "one pass"
              : mode == smCheckAside ? "one pass, UTF-8 checked aside"
                                     : "two halves when large")
          << ", " << (WideVectorsInUse() ? "AVX2" : "SSE2") << Qt::endl;

    // wc -l first, so that the file is in the page cache for both.
    const TWc wc = MeasureWc(path, wcRuns);
    const qint64 anonBefore = StatusKiB("RssAnon");
    double best = -1, bestCpu = -1, bestBusiest = -1;
    qint64 peakAnon = 0, heldAnon = 0;
    TLoadResult result;
    for (int i = 0; i < loads; ++i) {
        result = TLoadResult(); // the previous load's memory goes first
        qint64 lines = 0;
        TAnonSampler sampler;
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const double ownCpu = CpuSeconds(RUSAGE_THREAD);
        QElapsedTimer timer;
        timer.start();
        result = LoadTraceFile(
            path,
            [&](qint64 line) {
                lines = line;
                return true;
            },
            mode);
        const double wall = Seconds(timer);
        const double used = CpuSeconds(RUSAGE_SELF) - cpu;
        // This thread reads the first half; the others (the second half, or
        // the check aside, and the sampler) run beside it. On a machine too
        // busy to give the load two cores, the busiest thread's CPU time is
        // the wall time it would take with two.
        const double own = CpuSeconds(RUSAGE_THREAD) - ownCpu;
        const double busiest = std::max(own, used - own);
        sampler.Stop();
        best = best < 0 ? wall : std::min(best, wall);
        bestCpu = bestCpu < 0 ? used : std::min(bestCpu, used);
        bestBusiest = bestBusiest < 0 ? busiest : std::min(bestBusiest, busiest);
        peakAnon = std::max(peakAnon, sampler.PeakKiB());
        heldAnon = StatusKiB("RssAnon");
        Row(QStringLiteral("load %1").arg(i + 1), wall, size,
            QStringLiteral("%1 events, ~%2 lines, %3 s CPU, busiest thread %4 s")
                .arg(result.Log.Count())
                .arg(lines)
                .arg(used, 0, 'f', 3)
                .arg(busiest, 0, 'f', 3));
    }
    if (!result.Error.isEmpty()) Out() << "  error: " << result.Error << Qt::endl;
    const double perEvent = result.Log.Count() ? best * 1e9 / double(result.Log.Count()) : 0;
    Out() << QStringLiteral("  %1 bytes per event, %2 ns per event")
                 .arg(result.Log.Count() ? file / double(result.Log.Count()) : 0.0, 0, 'f', 0)
                 .arg(perEvent, 0, 'f', 0)
          << Qt::endl;
    Out() << QStringLiteral("  private memory (RssAnon): before %1 MB, peak %2 MB = %3 x file, "
                            "held after %4 MB = %5 x file")
                 .arg(anonBefore / 1024)
                 .arg(peakAnon / 1024)
                 .arg(double(peakAnon - anonBefore) * 1024 / file, 0, 'f', 3)
                 .arg(heldAnon / 1024)
                 .arg(double(heldAnon - anonBefore) * 1024 / file, 0, 'f', 3)
          << Qt::endl;
    Out() << QStringLiteral("  process peak VmHWM %1 MB (the mapped file's pages included)")
                 .arg(StatusKiB("VmHWM") / 1024)
          << Qt::endl;

    // A search that finds nothing reads every event's Msg where it lies.
    const TAsciiFoldSearch miss(u"zq-no-such-text-qz");
    QElapsedTimer timer;
    timer.start();
    qint64 hits = 0;
    for (const TOrvoEvent& e : result.Log)
        hits += result.Log.MsgContains(e, miss);
    Row(QStringLiteral("search, miss"), Seconds(timer), size, QStringLiteral("%1 hits").arg(hits));

    Out() << "Yardstick:" << Qt::endl;
    Row(QStringLiteral("wc -l (best of %1)").arg(wcRuns), wc.Wall, size,
        QStringLiteral("%1 LF, %2 s CPU").arg(wc.Lines).arg(wc.Cpu, 0, 'f', 3));
    if (wc.Wall > 0 && wc.Cpu > 0)
        Out() << QStringLiteral(
                     "  load / wc -l = %1 by wall time, %2 by CPU time (best load of %3)")
                     .arg(best / wc.Wall, 0, 'f', 2)
                     .arg(bestCpu / wc.Cpu, 0, 'f', 2)
                     .arg(loads)
              << Qt::endl;
    if (wc.Cpu > 0)
        Out() << QStringLiteral("  load / wc -l = %1 by the busiest thread's CPU time "
                                "(the wall time with two cores free)")
                     .arg(bestBusiest / wc.Cpu, 0, 'f', 2)
              << Qt::endl;
    return 0;
}
