#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>
#include <vector>

// Reads an event's time from header field 0: "YYYY-MM-DD HH:MM:SS" or
// "DD.MM.YYYY HH:MM:SS", each with an optional "." or "," and 1 to 7
// fraction digits. Milliseconds since 1970-01-01, the stamp taken as UTC
// (only differences matter); nothing for any other text.
template <typename T> std::optional<qint64> ParseEventTime(const T* s, qint64 len);
std::optional<qint64> ParseEventTime(QStringView s);

// The times and call durations of a trace's events, 8 bytes an event. A
// call lasts from its event's time to the time of the next event of the same
// thread, in file order, whose level is the same or smaller; a call still
// open at its thread's last event lasts up to that event. Events without a
// time have no duration and neither open nor end a call.
class TCallClock
{
public:
    // Adds the next event in file order; thread is any number that names
    // the event's thread.
    void Add(std::optional<qint64> time, quint32 thread, qint32 level);
    // Gives the calls still open their duration up to their thread's last
    // event; again after more events are added.
    void Settle();

    qsizetype Count() const { return FCount; }
    // Whether any event has a time (no storage is taken until one has).
    bool HasTimes() const { return !FSlots.empty(); }
    std::optional<qint64> Time(qsizetype i) const;
    std::optional<qint64> Duration(qsizetype i) const;

private:
    struct TSlot
    {
        qint32 Time;      // ms after FBase, or NoTime
        quint32 Duration; // ms, or NoDuration
    };
    struct TThread
    {
        std::vector<quint32> Open; // calls not yet ended, levels rising
        std::vector<qint32> OpenLevels;
        qint64 Last = -1; // last event with a time
    };
    static constexpr qint32 NoTime = INT32_MIN;
    static constexpr quint32 NoDuration = UINT32_MAX;

    void SetDuration(quint32 i, qint32 endTime);

    std::vector<TSlot> FSlots;
    std::vector<TThread> FThreads;
    qsizetype FCount = 0;
    qint64 FBase = 0;
};
