#pragma once

#include "callclock.h"

#include <string>
#include <unordered_map>
#include <vector>

class TEventLog;

// The times, durations and warnings of a log's events, read from their
// header lines where they are stored: after a load for all events, after a
// read on for the new ones only.
class TCallTimes
{
public:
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
    std::string FLastThread;
    quint32 FLastThreadId = 0;
    std::vector<signed char> FErrorType; // by TypeId: -1 not yet known
};
