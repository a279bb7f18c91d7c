// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <array>
#include <span>

// Small deterministic generator (xoshiro256**, seeded by splitmix64): the same
// seed gives the same trace on every platform and standard library, which
// std:: distributions do not promise.
class TRandom
{
public:
    explicit TRandom(quint64 seed);

    quint64 Next();
    // Uniform in [0, n); n > 0.
    quint32 Below(quint32 n);
    // Uniform in [lo, hi].
    qint64 Between(qint64 lo, qint64 hi);
    // True with the given chance in per mille.
    bool PerMille(quint32 chance) { return Below(1000) < chance; }

    template <typename T> const T& Pick(std::span<const T> items)
    {
        return items[Below(quint32(items.size()))];
    }
    template <typename T, size_t N> const T& Pick(const std::array<T, N>& items)
    {
        return items[Below(quint32(N))];
    }

private:
    std::array<quint64, 4> FState{};
};
