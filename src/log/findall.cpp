// SPDX-License-Identifier: GPL-3.0-or-later

#include "findall.h"

bool FindHits(const TEventLog& log, const quint32* events, size_t count,
              const TEventMatcher& matcher, std::vector<TFindHit>& out,
              const std::atomic<bool>& stop, std::atomic<int>* done, QString* error)
{
    TEventMatcher::TScratch scratch(matcher);
    for (size_t i = 0; i < count; ++i) {
        if ((i & 1023) == 0) {
            if (stop.load(std::memory_order_relaxed)) return false;
            if (done) done->store(int(1000 * double(i) / double(count)), std::memory_order_relaxed);
        }
        const quint8 field = matcher.Match(log, log[qsizetype(events[i])], scratch);
        if (scratch.LimitHit()) {
            if (error)
                *error = QStringLiteral("Выражение слишком сложное: на событии %1 поиск превысил "
                                        "предел перебора, он остановлен.")
                             .arg(log.HeaderField(log[qsizetype(events[i])], hfEvtNum));
            return false;
        }
        if (field) out.push_back({events[i], field});
    }
    if (done) done->store(1000, std::memory_order_relaxed);
    return true;
}

TFindAllPass::TFindAllPass(const TEventLog& log, std::vector<quint32> events,
                           std::shared_ptr<const TEventMatcher> matcher,
                           std::function<void()> finished)
    : FLog(log), FEvents(std::move(events)), FMatcher(std::move(matcher))
{
    FThread = std::thread([this, finished = std::move(finished)] {
        // In slices, so that the window takes hits while the pass runs.
        constexpr size_t Slice = 1 << 15;
        std::vector<TFindHit> found;
        std::atomic<int> unused{0};
        for (size_t from = 0; from < FEvents.size() && !FStop; from += Slice) {
            const size_t n = std::min(Slice, FEvents.size() - from);
            found.clear();
            QString error;
            const bool whole =
                FindHits(FLog, FEvents.data() + from, n, *FMatcher, found, FStop, &unused, &error);
            {
                const std::lock_guard<std::mutex> lock(FLock);
                FHits.insert(FHits.end(), found.begin(), found.end());
            }
            FDone.store(int(1000 * double(from + n) / double(FEvents.size())),
                        std::memory_order_relaxed);
            if (!whole) {
                FError = error;
                break;
            }
        }
        finished();
    });
}

TFindAllPass::~TFindAllPass()
{
    FStop = true;
    FThread.join();
}

void TFindAllPass::TakeHits(std::vector<TFindHit>& out)
{
    const std::lock_guard<std::mutex> lock(FLock);
    out.insert(out.end(), FHits.begin(), FHits.end());
    FHits.clear();
}
