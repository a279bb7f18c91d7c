// SPDX-License-Identifier: GPL-3.0-or-later

#include "timeslices.h"

#include <algorithm>

void TTimeSlices::Reset(qint64 from, qint64 to)
{
    FFrom = from;
    // Wide enough that Fine slices cover [from, to]: from 0 to 8191 gives 8191 / 8192 + 1 = 1 ms;
    // to 8192 gives 2 ms.
    FWidth = std::max<qint64>(1, (to - from) / Fine + 1);
    FFine.assign(Fine, TFine{});
    FUsed = 0;
    // An empty cached range makes the next Count compute its slice anew.
    FLastTo = FLastFrom; // no slice known
}

void TTimeSlices::Count(qint64 t, qint64 index, bool warning)
{
    // Events come mostly in time order: most fall in the slice of the one
    // before, found without a division.
    if (t < FLastFrom || t >= FLastTo) {
        // E.g. FFrom 1000, width 4, t 1010: slice 2, covering [1008, 1012).
        FLast = (t - FFrom) / FWidth;
        FLastFrom = FFrom + FLast * FWidth;
        FLastTo = FLastFrom + FWidth;
    }
    const qint64 j = FLast;
    FUsed = std::max(FUsed, int(j) + 1);
    TFine& f = FFine[size_t(j)];
    ++f.Events;
    f.Warnings += warning;
    if (f.FirstEvent < 0) f.FirstEvent = index;
}

void TTimeSlices::Widen()
{
    // Slices 2j and 2j+1 merge into j; j is never past 2j, so no pair is overwritten before it is
    // read.
    for (int j = 0; j < Fine / 2; ++j) {
        const TFine& a = FFine[size_t(2 * j)];
        const TFine& b = FFine[size_t(2 * j + 1)];
        // File order: a's first event is not always before b's.
        TFine m{a.Events + b.Events, a.Warnings + b.Warnings, a.FirstEvent};
        if (b.FirstEvent >= 0 && (m.FirstEvent < 0 || b.FirstEvent < m.FirstEvent))
            m.FirstEvent = b.FirstEvent;
        FFine[size_t(j)] = m;
    }
    std::fill(FFine.begin() + Fine / 2, FFine.end(), TFine{});
    FWidth *= 2;
    // Used slices halve, rounding up: 5 become 3.
    FUsed = (FUsed + 1) / 2;
    // The width changed, so the cached slice range no longer holds.
    FLastTo = FLastFrom;
}

bool TTimeSlices::CountOn(const TCallClock& clock, const quint32* events, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        const std::optional<qint64> t = clock.Time(events[k]);
        if (!t) continue;
        // A time before the span, or no computed span, cannot be counted on.
        if (FFine.empty() || *t < FFrom) return false;
        // Each pass doubles the span until t falls inside it.
        while (*t - FFrom >= FWidth * Fine)
            Widen();
        Count(*t, events[k], clock.IsWarning(events[k]));
    }
    return true;
}

std::vector<TTimeSlices::TSlice> TTimeSlices::Slices(int n) const
{
    std::vector<TSlice> out;
    if (FFine.empty() || n < 1) return out;
    const int m = FUsed;
    n = std::min(n, m);
    out.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        // Slice k takes fine slices [k*m/n, (k+1)*m/n): m 10, n 4 gives bounds 0, 2, 5, 7, 10.
        const int first = int(qint64(k) * m / n), last = int(qint64(k + 1) * m / n);
        TSlice& s = out[size_t(k)];
        s.From = FFrom + first * FWidth;
        s.To = FFrom + last * FWidth;
        for (int j = first; j < last; ++j) {
            const TFine& f = FFine[size_t(j)];
            s.Events += f.Events;
            s.Warnings += f.Warnings;
            if (f.FirstEvent >= 0 && (s.FirstEvent < 0 || f.FirstEvent < s.FirstEvent))
                s.FirstEvent = f.FirstEvent;
        }
    }
    return out;
}

int TTimeSlices::SliceAt(qint64 t, int n) const
{
    if (FFine.empty() || n < 1 || t < From() || t >= To()) return -1;
    const int m = FUsed;
    n = std::min(n, m);
    const qint64 fine = (t - FFrom) / FWidth;
    // The slice k whose fine slices [k*m/n, (k+1)*m/n) hold it.
    int k = int(fine * n / m);
    while (qint64(k + 1) * m / n <= fine)
        ++k;
    while (qint64(k) * m / n > fine)
        --k;
    return k;
}
