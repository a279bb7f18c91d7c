// SPDX-License-Identifier: GPL-3.0-or-later

// bench_times: what call times and durations cost on a large trace.
//
// Loads one file as the viewer does, then times: the pass that reads every
// event's time, thread and level and works out the durations (against the
// load's own time), summing by method, ordering all calls by duration for
// the slowest-calls list, the timeline's first count, and a redraw's merge
// of that count into slices for a wide window. Reports the bytes per event
// the times take.

#include "calltimes.h"
#include "timeslices.h"
#include "traceloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <numeric>

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall time; the processor time of every thread goes to cpu.
template <typename Fn> double Time(Fn&& fn, double* cpu = nullptr)
{
    QElapsedTimer t;
    const double c0 = CpuSeconds();
    t.start();
    fn();
    if (cpu) *cpu = CpuSeconds() - c0;
    return double(t.nsecsElapsed()) / 1e9;
}

void Report(const char* what, double seconds, double load)
{
    std::printf("%-36s %8.3f s  %5.2fx load\n", what, seconds, seconds / load);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool oneCore = argc > 2 && std::strcmp(argv[2], "--one-core") == 0;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_times FILE [--one-core]\n");
        return 2;
    }
    TLoadResult r;
    double loadCpu = 0, timesCpu = 0;
    const double load = Time([&] { r = LoadTraceFile(QString::fromLocal8Bit(argv[1])); }, &loadCpu);
    std::printf("%-36s %8.3f s  %lld events, %.3f s of processor time\n", "load", load,
                qlonglong(r.Log.Count()), loadCpu);

    TCallTimes times;
    if (oneCore) times.SetRounds(std::numeric_limits<qsizetype>::max(), 1);
    Report("times and durations", Time([&] { times.ReadOn(r.Log); }, &timesCpu), load);
    std::printf("%-36s %8.3f s  %5.2fx the load's\n", "  of processor time", timesCpu,
                timesCpu / loadCpu);
    // What a follow tick with nothing new costs: the last event read again.
    Report("times read on, nothing new", Time([&] { times.ReadOn(r.Log); }), load);
    const TCallClock& clock = times.Clock();
    std::printf("%-36s %8.2f bytes per event, %lld threads\n", "times take",
                clock.Count() ? double(clock.Bytes()) / double(clock.Count()) : 0.0,
                qlonglong(times.ThreadCount()));

    std::vector<TMethodTimes> sums;
    Report("sum by method",
           Time([&] { sums = SumByMethod(clock, [&](qsizetype i) { return r.Log[i].MethodId; }); }),
           load);

    // Duration and index in one key, so that the sort reads no event.
    std::vector<quint64> order;
    Report("all calls by duration", Time([&] {
               order.reserve(size_t(clock.Count()));
               for (qsizetype i = 0; i < clock.Count(); ++i)
                   if (const std::optional<qint64> d = clock.Duration(i))
                       order.push_back(quint64(*d) << 32 | quint64(~quint32(i)));
               std::sort(order.begin(), order.end(), std::greater<>());
           }),
           load);

    TTimeSlices slices;
    Report("timeline, first count",
           Time([&] { slices.Compute(clock, [](qsizetype) { return true; }); }), load);
    std::vector<TTimeSlices::TSlice> drawn;
    const double redraw = Time([&] {
        for (int k = 0; k < 10; ++k)
            drawn = slices.Slices(1600 - k);
    });
    Report("timeline, redraw (1600 slices)", redraw / 10, load);
    return 0;
}
