#include "timeslices.h"

void TTimeSlices::Reset(qint64 from, qint64 to)
{
    FFrom = from;
    FWidth = std::max<qint64>(1, (to - from) / Fine + 1);
    FFine.assign(Fine, TFine{});
}

void TTimeSlices::Count(qint64 t, qint64 index, bool warning)
{
    TFine& f = FFine[size_t((t - FFrom) / FWidth)];
    ++f.Events;
    f.Warnings += warning;
    if (f.FirstEvent < 0) f.FirstEvent = index;
}

std::vector<TTimeSlices::TSlice> TTimeSlices::Slices(int n) const
{
    std::vector<TSlice> out;
    if (FFine.empty() || n < 1) return out;
    n = std::min(n, Fine);
    out.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        const int first = int(qint64(k) * Fine / n), last = int(qint64(k + 1) * Fine / n);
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
    n = std::min(n, Fine);
    const qint64 fine = (t - FFrom) / FWidth;
    // The slice k whose fine slices [k*Fine/n, (k+1)*Fine/n) hold it.
    int k = int(fine * n / Fine);
    while (qint64(k + 1) * Fine / n <= fine)
        ++k;
    while (qint64(k) * Fine / n > fine)
        --k;
    return k;
}
