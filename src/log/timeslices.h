// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "callclock.h"

#include <QtGlobal>
#include <vector>

// Events per slice of time over a whole trace, for the timeline. The trace's
// span is counted once in fine slices; any number of slices up to that is
// then merged from them, so a redraw costs nothing per event. Events added
// later are counted on; past the span's end the fine slices are merged in
// pairs, so the span doubles and no event is counted again.
class TTimeSlices
{
public:
    static constexpr int Fine = 8192;

    struct TSlice
    {
        qint64 From = 0; // ms since the epoch
        qint64 To = 0;   // exclusive
        quint32 Events = 0;
        quint32 Warnings = 0;
        qint64 FirstEvent = -1; // in file order, -1 for none
    };

    // Counts the events with a time for which shown(i) holds.
    template <typename S> void Compute(const TCallClock& clock, S&& shown);
    // Counts more events, given in file order; false when one lies before
    // the span (the count is then to be computed anew).
    bool CountOn(const TCallClock& clock, const quint32* events, size_t count);

    bool IsEmpty() const { return FFine.empty(); }
    qint64 From() const { return FFrom; }
    // The end of the last fine slice that holds an event.
    qint64 To() const { return FFrom + FWidth * FUsed; }
    // Fine slices up to the last one that holds an event.
    int Used() const { return FUsed; }
    // The span cut into n slices (1 ≤ n ≤ Used()), each of whole fine slices.
    std::vector<TSlice> Slices(int n) const;
    // The slice of n that holds time t, or -1 outside the span.
    int SliceAt(qint64 t, int n) const;

private:
    struct TFine
    {
        quint32 Events = 0;
        quint32 Warnings = 0;
        qint64 FirstEvent = -1;
    };

    void Reset(qint64 from, qint64 to);
    void Count(qint64 t, qint64 index, bool warning);
    void Widen();

    std::vector<TFine> FFine;
    qint64 FFrom = 0;
    qint64 FWidth = 1; // ms per fine slice
    int FUsed = 0;
    // The fine slice the last event counted fell in, and its times [From, To).
    qint64 FLast = 0, FLastFrom = 0, FLastTo = 0;
};

template <typename S> void TTimeSlices::Compute(const TCallClock& clock, S&& shown)
{
    FFine.clear();
    FUsed = 0;
    qint64 lo = 0, hi = -1;
    for (qsizetype i = 0; i < clock.Count(); ++i)
        if (const std::optional<qint64> t = clock.Time(i); t && shown(i)) {
            lo = hi < lo ? *t : std::min(lo, *t);
            hi = std::max(hi, *t);
        }
    if (hi < lo) return;
    Reset(lo, hi);
    for (qsizetype i = 0; i < clock.Count(); ++i)
        if (const std::optional<qint64> t = clock.Time(i); t && shown(i))
            Count(*t, i, clock.IsWarning(i));
}
