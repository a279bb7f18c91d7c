// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventmatch.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One hit of a find: the event's log position and the field that holds it.
// Its line and the hit's place in it are worked out when it is shown.
struct TFindHit
{
    quint32 Event = 0;
    quint8 Field = 0; // a TFindField
};

// Why a pass stopped at an event where a match gave up at its bound.
QString LimitHitMessage(const TEventLog& log, const TOrvoEvent& e);

// The hits among the events at log positions [from, to), appended to out;
// stops early when stop is set or a match gives up at its bound (then
// false, with the message in error).
bool FindHits(const TEventLog& log, quint32 from, quint32 to, const TEventMatcher& matcher,
              std::vector<TFindHit>& out, const std::atomic<bool>& stop,
              std::atomic<int>* done = nullptr, QString* error = nullptr);

// Find all on a thread of its own, over the events at [from, to); the log must stay
// as it is until it has finished (or is destroyed, which stops it). The hits
// are taken in pieces while it runs; finished is called on that thread, last.
class TFindAllPass
{
public:
    TFindAllPass(const TEventLog& log, quint32 from, quint32 to,
                 std::shared_ptr<const TEventMatcher> matcher, std::function<void()> finished);
    ~TFindAllPass();
    TFindAllPass(const TFindAllPass&) = delete;
    TFindAllPass& operator=(const TFindAllPass&) = delete;

    void Stop() { FStop = true; }
    bool Stopped() const { return FStop; }
    // The share done, in thousandths.
    int Done() const { return FDone.load(std::memory_order_relaxed); }
    // Moves the hits found since the last call to the end of out.
    void TakeHits(std::vector<TFindHit>& out);
    // Once finished: why it stopped early, if a match gave up.
    const QString& Error() const { return FError; }

private:
    const TEventLog& FLog;
    quint32 FFrom, FTo;
    std::shared_ptr<const TEventMatcher> FMatcher;
    std::atomic<bool> FStop{false};
    std::atomic<int> FDone{0};
    std::mutex FLock;
    std::vector<TFindHit> FHits; // found, not taken yet
    QString FError;
    std::thread FThread;
};
