// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// A growable array of trivially copyable items (the decoded text of a whole
// file, the events). It grows with realloc: for blocks of this size the C
// library remaps pages instead of copying them, so growing a gigabyte buffer
// costs no second copy and no transient doubling of memory.
template <typename T> class TPodBuffer
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TPodBuffer() = default;
    ~TPodBuffer() { std::free(FData); }
    TPodBuffer(const TPodBuffer&) = delete;
    TPodBuffer& operator=(const TPodBuffer&) = delete;
    TPodBuffer(TPodBuffer&& o) noexcept { Swap(o); }
    TPodBuffer& operator=(TPodBuffer&& o) noexcept
    {
        TPodBuffer tmp(std::move(o));
        Swap(tmp);
        return *this;
    }

    qint64 Size() const { return FSize; }
    T* Data() { return FData; }
    const T* Data() const { return FData; }
    T& operator[](qint64 i) { return FData[i]; }
    const T& operator[](qint64 i) const { return FData[i]; }

    // Makes room for at least n more units and returns where they go.
    T* Grow(qint64 n)
    {
        if (FSize + n > FCapacity) Reserve(qMax(FSize + n, FCapacity + FCapacity / 2 + 4096));
        return FData + FSize;
    }
    void Commit(qint64 n) { FSize += n; }
    void Append(T c)
    {
        *Grow(1) = c;
        ++FSize;
    }
    void Truncate(qint64 n) { FSize = qMin(FSize, n); }

    // Room for n items in one block, advised to the system as huge pages
    // (a gigabyte filled page by page costs a quarter million faults).
    // Untouched room costs no memory. Such a block is never squeezed: the
    // advice splits its mapping, which the C library then can no longer
    // remap in place, so shrinking would copy it whole.
    void ReserveHuge(qint64 n)
    {
        if (n <= FCapacity) return;
        Reserve(n);
        FHuge = true;
#if defined(__linux__)
        constexpr uintptr_t Huge = uintptr_t(2) << 20;
        const uintptr_t from = (reinterpret_cast<uintptr_t>(FData) + Huge - 1) & ~(Huge - 1);
        const uintptr_t to = reinterpret_cast<uintptr_t>(FData + n) & ~(Huge - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    }

    // Gives the memory of n items from at back to the system; they read as
    // zeros afterwards. For a buffer being emptied as it is read.
    void Release(qint64 at, qint64 n)
    {
#if defined(__linux__)
        constexpr uintptr_t Page = 4096;
        const uintptr_t from = (reinterpret_cast<uintptr_t>(FData + at) + Page - 1) & ~(Page - 1);
        const uintptr_t to = reinterpret_cast<uintptr_t>(FData + at + n) & ~(Page - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
        Q_UNUSED(at);
        Q_UNUSED(n);
#endif
    }

    // Gives unused capacity back.
    void Squeeze()
    {
        if (FCapacity > FSize && FData && !FHuge) Reserve(FSize);
    }

private:
    void Reserve(qint64 units)
    {
        if (units == 0) {
            std::free(FData);
            FData = nullptr;
            FCapacity = 0;
            return;
        }
        void* p = std::realloc(FData, size_t(units) * sizeof(T));
        if (!p) throw std::bad_alloc();
        FData = static_cast<T*>(p);
        FCapacity = units;
    }
    void Swap(TPodBuffer& o) noexcept
    {
        std::swap(FData, o.FData);
        std::swap(FSize, o.FSize);
        std::swap(FCapacity, o.FCapacity);
        std::swap(FHuge, o.FHuge);
    }

    T* FData = nullptr;
    qint64 FSize = 0;
    qint64 FCapacity = 0;
    bool FHuge = false;
};
