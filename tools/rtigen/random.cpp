// SPDX-License-Identifier: GPL-3.0-or-later

#include "random.h"

namespace {

// Each call advances x by a fixed step and returns a mixed copy of it, so the constructor gets
// four different words from one seed.
quint64 SplitMix(quint64& x)
{
    quint64 z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// k must be in 1..63: a shift by 64 is undefined in C++. The callers here use only 7 and 45.
quint64 Rotl(quint64 x, int k)
{
    return (x << k) | (x >> (64 - k));
}

} // namespace

TRandom::TRandom(quint64 seed)
{
    // Each state word takes the next SplitMix output from the seed, so equal seeds always give
    // equal states and equal sequences.
    for (auto& s : FState)
        s = SplitMix(seed);
}

quint64 TRandom::Next()
{
    const quint64 result = Rotl(FState[1] * 5, 7) * 9;
    const quint64 t = FState[1] << 17;
    FState[2] ^= FState[0];
    FState[3] ^= FState[1];
    FState[1] ^= FState[2];
    FState[0] ^= FState[3];
    FState[2] ^= t;
    FState[3] = Rotl(FState[3], 45);
    return result;
}

quint32 TRandom::Below(quint32 n)
{
    // Multiply-shift: bias is far below anything a trace could show.
    return quint32(((Next() >> 32) * quint64(n)) >> 32);
}

qint64 TRandom::Between(qint64 lo, qint64 hi)
{
    // Unsigned arithmetic lets the full range wrap to span 0. There Next() is used whole, which
    // avoids a modulo by zero. lo = 2 and hi = 5 give span 4 and results 2..5.
    const quint64 span = quint64(hi - lo) + 1;
    return lo + qint64(span == 0 ? Next() : Next() % span);
}
