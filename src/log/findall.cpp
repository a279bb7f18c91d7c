// SPDX-License-Identifier: GPL-3.0-or-later

#include "findall.h"

QString LimitHitMessage(const TEventLog& log, const TOrvoEvent& e)
{
    return QStringLiteral("Выражение слишком сложное: на событии %1 поиск превысил "
                          "предел перебора, он остановлен.")
        .arg(log.HeaderField(e, hfEvtNum));
}

bool FindHits(const TEventLog& log, quint32 from, quint32 to, const TEventMatcher& matcher,
              std::vector<TFindHit>& out, const std::atomic<bool>& stop, std::atomic<int>* done,
              QString* error)
{
    // One scratch serves the whole range, because a TScratch belongs to a single thread.
    TEventMatcher::TScratch scratch(matcher);
    // The count is floored at 1 so an empty range never divides by zero; progress is in
    // thousandths.
    const double count = qMax(1.0, double(to) - double(from));
    for (quint32 i = from; i < to; ++i) {
        // The stop flag and progress are checked only every 1024 events, e.g. when i - from is 0,
        // 1024 or 2048.
        if (((i - from) & 1023) == 0) {
            if (stop.load(std::memory_order_relaxed)) return false;
            if (done) done->store(int(1000 * double(i - from) / count), std::memory_order_relaxed);
        }
        const TOrvoEvent& e = log[qsizetype(i)];
        const quint8 field = matcher.Match(log, e, scratch);
        // A match that gave up at its bound ends the range at once, and the event is named in the
        // message.
        if (scratch.LimitHit()) {
            if (error) *error = LimitHitMessage(log, e);
            return false;
        }
        if (field) out.push_back({i, field});
    }
    if (done) done->store(1000, std::memory_order_relaxed);
    return true;
}

TFindAllPass::TFindAllPass(const TEventLog& log, quint32 from, quint32 to,
                           std::shared_ptr<const TEventMatcher> matcher,
                           std::function<void()> finished)
    : FLog(log), FFrom(from), FTo(qMax(from, to)), FMatcher(std::move(matcher))
{
    // The thread starts in the body, after every member is initialised; the destructor joins it,
    // so it never outlives them.
    FThread = std::thread([this, finished = std::move(finished)] {
        // In slices, so that the window takes hits while the pass runs.
        constexpr quint32 Slice = 1 << 15;
        std::vector<TFindHit> found;
        std::atomic<int> unused{0};
        for (quint32 from = FFrom; from < FTo && !FStop; from += Slice) {
            const quint32 to = quint32(std::min<size_t>(from + Slice, FTo));
            found.clear();
            QString error;
            // The progress FindHits reports is discarded; FDone covers the whole range instead,
            // e.g. FFrom 0, FTo 100000, to 32768 gives 327.
            const bool whole = FindHits(FLog, from, to, *FMatcher, found, FStop, &unused, &error);
            {
                const std::lock_guard<std::mutex> lock(FLock);
                // Hits are appended under the lock, so TakeHits may run while the pass goes on.
                FHits.insert(FHits.end(), found.begin(), found.end());
            }
            FDone.store(int(1000 * double(to - FFrom) / qMax(1.0, double(FTo - FFrom))),
                        std::memory_order_relaxed);
            if (!whole) {
                // FError is set before finished runs, which is why Error() is read only once the
                // pass has finished.
                FError = error;
                break;
            }
        }
        if (finished) finished();
    });
}

TFindAllPass::~TFindAllPass()
{
    // The stop flag is set before the join, so a running slice ends within 1024 events.
    FStop = true;
    FThread.join();
}

void TFindAllPass::TakeHits(std::vector<TFindHit>& out)
{
    const std::lock_guard<std::mutex> lock(FLock);
    out.insert(out.end(), FHits.begin(), FHits.end());
    FHits.clear();
}
