// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "callclock.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TEventLog;
struct TOrvoEvent;

// Numbers for threads named by their keys (TraceFormat::FieldKey), in the
// order first met.
class TThreadIds
{
public:
    TThreadIds() = default;
    TThreadIds(const TThreadIds&) = delete; // the slots point into the map
    TThreadIds& operator=(const TThreadIds&) = delete;
    TThreadIds(TThreadIds&&) = default;
    TThreadIds& operator=(TThreadIds&&) = default;

    quint32 Id(const void* units, qint64 bytes);
    // The keys by id.
    const std::vector<std::string>& Keys() const { return FKeys; }

private:
    std::unordered_map<std::string, quint32> FIds;
    std::vector<std::string> FKeys;
    // Threads looked up lately, each in the slot its first bytes choose.
    struct TRecent
    {
        std::string_view Key; // a key of FIds (node keys never move)
        quint64 Head = 0;
        quint32 Id = 0;
        bool Used = false;
    };
    std::array<TRecent, 64> FRecent{};
};

// The times, durations and warnings of a log's events, read from their
// header lines where they are stored: after a load for all events, after a
// read on for the new ones only.
class TCallTimes
{
public:
    // What one event's header gives the clock; Time is NoTime when it has none.
    struct THeaderTimes
    {
        static constexpr qint64 NoTime = std::numeric_limits<qint64>::min();
        qint64 Time = NoTime;
        // An id of the reader's own threads; none for a header that could not
        // be cut (read from bytes lost to a file cut short).
        static constexpr quint32 NoThread = ~0u;
        quint32 Thread = NoThread;
        bool Warning = false;
    };
    // The headers of events that a log is yet to gain, read ahead on another
    // thread (the costly part of the times): in order, their threads
    // numbered among themselves.
    struct TReadAhead
    {
        std::vector<THeaderTimes> Headers;
        std::vector<std::string> ThreadKeys;
    };
    // Reads ahead the headers of every event of a log (a piece of a trace).
    static TReadAhead ReadAhead(const TEventLog& piece);

    // Reads the events the clock has not seen yet and settles the open calls.
    void ReadOn(const TEventLog& log);
    // The same, the log's last events being those read ahead: only the
    // clock's part is left to do.
    void ReadOn(const TEventLog& log, const TReadAhead& ahead);
    void Clear()
    {
        FClock = TCallClock();
        FThreadIds = TThreadIds();
    }
    const TCallClock& Clock() const { return FClock; }
    void Reserve(qsizetype events) { FClock.Reserve(events); }
    // Number of distinct threads seen.
    qsizetype ThreadCount() const { return qsizetype(FThreadIds.Keys().size()); }
    // From how many new events on a second core helps, and how many events
    // each of its rounds takes (tests make them small).
    void SetRounds(qsizetype parallelFrom, qsizetype round)
    {
        FParallelFrom = parallelFrom;
        FRound = round;
    }

private:
    template <typename T> class THeaderReader;
    // Reads and adds the events [from, to).
    template <typename T> void Read(const TEventLog& log, qsizetype from, qsizetype to);
    void Add(const TOrvoEvent& e, const THeaderTimes& h, quint32 thread);

    TCallClock FClock;
    TThreadIds FThreadIds;
    qsizetype FParallelFrom = 200000;
    qsizetype FRound = 1 << 20;
};
