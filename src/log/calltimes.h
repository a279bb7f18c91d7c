#pragma once

#include "callclock.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TEventLog;

// The times, durations and warnings of a log's events, read from their
// header lines where they are stored: after a load for all events, after a
// read on for the new ones only.
class TCallTimes
{
public:
    TCallTimes() = default;
    TCallTimes(const TCallTimes&) = delete; // FRecent points into FThreads
    TCallTimes& operator=(const TCallTimes&) = delete;
    TCallTimes(TCallTimes&&) = default;
    TCallTimes& operator=(TCallTimes&&) = default;

    // Reads the events the clock has not seen yet and settles the open calls.
    void ReadOn(const TEventLog& log);
    void Clear() { *this = TCallTimes(); }
    const TCallClock& Clock() const { return FClock; }
    // Number of distinct threads seen.
    qsizetype ThreadCount() const { return qsizetype(FThreads.size()); }

private:
    template <typename T> void Read(const TEventLog& log, qsizetype from);
    quint32 ThreadId(const void* units, qint64 bytes);
    bool IsErrorType(const TEventLog& log, const struct TOrvoEvent& e);

    TCallClock FClock;
    std::unordered_map<std::string, quint32> FThreads; // field 5's stored units
    struct TRecent
    {
        std::string_view Key; // a key of FThreads (node keys never move)
        quint64 Head = 0;
        quint32 Id = 0;
    };
    std::array<TRecent, 32> FRecent{};
    size_t FRecentNext = 0;
    size_t FRecentUsed = 0;
    std::vector<signed char> FErrorType; // by TypeId: -1 not yet known
};
