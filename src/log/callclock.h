// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

// Reads an event's time from header field 0: "YYYY-MM-DD HH:MM:SS" or
// "DD.MM.YYYY HH:MM:SS", each with an optional "." or "," and 1 to 7
// fraction digits. Milliseconds since 1970-01-01, the stamp taken as UTC
// (only differences matter); nothing for any other text.
template <typename T> std::optional<qint64> ParseEventTime(const T* s, qint64 len);
std::optional<qint64> ParseEventTime(QStringView s);

// ParseEventTime for stamps read one after another: the part to the second
// is worked out again only when it differs from the stamp before.
template <typename T> class TTimeReader
{
public:
    std::optional<qint64> Read(const T* s, qint64 len);

private:
    std::array<T, 19> FLast{};
    bool FKnown = false;
    std::optional<qint64> FSeconds;
};

// The times and call durations of a trace's events, 8 bytes an event. A
// call lasts from its event's time to the time of the next event of the same
// thread, in file order, whose level is the same or smaller; a call still
// open at its thread's last event lasts up to that event. When the event
// that ends a call has no time, the call's duration is unknown too; an event
// without a time has none of its own. A clock that went back gives no
// duration. Times of any span are kept to the millisecond: a stamp more
// than 139 years from 2000 and a call longer than 17 minutes are kept
// aside, a few bytes each.
class TCallClock
{
public:
    // Adds the next event in file order; thread is any number that names
    // the event's thread; warning: the event reports a warning or an error.
    void Add(std::optional<qint64> time, quint32 thread, qint32 level, bool warning = false);
    // Takes back the event added last (once: the one before stays), as if it
    // had not been added; Settle() then gives the calls it ended their
    // durations again. For an event read again as it grew.
    void DropLast();
    // Gives the calls still open their duration up to their thread's last
    // event; again after more events are added.
    void Settle();
    // The calls not yet ended, in file order: their durations still grow as
    // their threads' events are added.
    std::vector<quint32> OpenCalls() const;
    // Room for so many events in all: a trace read in pieces would else
    // copy every time so far whenever it outgrows the room.
    void Reserve(qsizetype events) { FSlots.reserve(size_t(events)); }

    qsizetype Count() const { return FCount; }
    // Whether any event has a time (no storage is taken until one has).
    bool HasTimes() const { return !FSlots.empty(); }
    std::optional<qint64> Time(qsizetype i) const
    {
        if (size_t(i) >= FSlots.size()) return std::nullopt;
        const quint64 t = FSlots[size_t(i)].Time;
        if (t > Aside) return Epoch + qint64(t) - Bias;
        if (t == NoTime) return std::nullopt;
        return TimeAside(i);
    }
    std::optional<qint64> Duration(qsizetype i) const
    {
        if (size_t(i) >= FSlots.size()) return std::nullopt;
        const quint64 d = FSlots[size_t(i)].Duration;
        if (d > Aside) return qint64(d) - 2;
        if (d == NoDuration) return std::nullopt;
        return DurationAside(i);
    }
    bool IsWarning(qsizetype i) const
    {
        return size_t(i) < FSlots.size() && FSlots[size_t(i)].Warning;
    }
    // The bytes the times hold: 8 an event and the values kept aside.
    qint64 Bytes() const;

private:
    // Time: ms after Epoch plus Bias; Duration: ms plus 2. In either, 0
    // stands for none and 1 for a value kept aside.
    struct TSlot
    {
        quint64 Time : 43;
        quint64 Duration : 20;
        quint64 Warning : 1;
    };
    static_assert(sizeof(TSlot) == 8);
    static constexpr quint64 NoTime = 0, NoDuration = 0, Aside = 1;
    static constexpr qint64 Epoch = 946684800000; // 2000-01-01
    static constexpr qint64 Bias = qint64(1) << 42;
    static constexpr qint64 MaxTime = (qint64(1) << 43) - 1, MaxDuration = (1 << 20) - 1;
    struct TOpenCall
    {
        quint32 Index = 0;
        qint32 Level = 0;
    };
    struct TThread
    {
        // Calls not yet ended, levels rising: the first Depth entries. Calls
        // ended by the last event stay past them until overwritten, so that
        // taking that event back restores them.
        std::vector<TOpenCall> Open;
        size_t Depth = 0;
        qint64 Last = -1; // its last event
    };

    qint64 TimeAside(qsizetype i) const;
    qint64 DurationAside(qsizetype i) const;
    void SetTime(quint32 i, qint64 time);
    void SetDuration(quint32 i, qint64 end);

    std::vector<TSlot> FSlots;
    std::unordered_map<quint32, qint64> FTimesAside, FDurationsAside;
    std::vector<TThread> FThreads;
    qsizetype FCount = 0;
    // What the last Add changed.
    struct TUndo
    {
        size_t SlotsBefore = 0;
        qint64 Thread = -1; // the thread whose calls it changed
        qint64 LastBefore = -1;
        size_t DepthBefore = 0;
        TOpenCall Overwritten; // the entry where the event went (a call it ended, if any)
    };
    TUndo FUndo;
};

// A duration as people read it at a glance: "840 мс", "1 234 мс", "12,5 с",
// "3 мин 05 с", "2 ч 07 мин".
QString DurationText(qint64 ms);

// The calls of one method, summed.
struct TMethodTimes
{
    quint32 Method = 0; // TOrvoEvent::MethodId
    qint64 Count = 0;   // calls with a duration
    qint64 Untimed = 0; // calls whose duration is unknown
    qint64 Total = 0;   // ms
    qint64 Longest = 0; // ms
    qint64 LongestEvent = -1;
    double Mean() const { return Count ? double(Total) / double(Count) : 0.0; }
};

// Sums the durations by method; methodOf(i) gives event i's method id.
// Calls without a duration are counted apart; methods without a call are
// left out; the order is by method id.
template <typename F> std::vector<TMethodTimes> SumByMethod(const TCallClock& clock, F&& methodOf)
{
    std::vector<TMethodTimes> sums;
    for (qsizetype i = 0; i < clock.Count(); ++i) {
        const std::optional<qint64> d = clock.Duration(i);
        const quint32 m = methodOf(i);
        if (m >= sums.size()) sums.resize(size_t(m) + 1);
        TMethodTimes& s = sums[m];
        s.Method = m;
        if (!d) {
            ++s.Untimed;
            continue;
        }
        ++s.Count;
        s.Total += *d;
        if (s.LongestEvent < 0 || *d > s.Longest) {
            s.Longest = *d;
            s.LongestEvent = i;
        }
    }
    std::erase_if(sums, [](const TMethodTimes& s) { return s.Count + s.Untimed == 0; });
    return sums;
}
