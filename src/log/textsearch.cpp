// SPDX-License-Identifier: GPL-3.0-or-later

#include "textsearch.h"

#include "cp1251.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Only a folded needle's first or last unit from a to z gets the 0x20 OR in the vector tests; any
// other unit there must match exactly.
bool IsSmallLatin(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

#if defined(__SSE2__)
// Units equal to c, where a small Latin c also matches its capital.
inline __m128i EqualFolded(__m128i v, char16_t c, bool letter)
{
    if (letter) v = _mm_or_si128(v, _mm_set1_epi16(0x20)); // may over-match; checked after
    return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c)));
}
#endif

} // namespace

// The needle is folded once here, so each match folds only the text side: with fold on, "Id" is
// kept as "id" and matches "ID", "iD" or "id".
TAsciiFoldSearch::TAsciiFoldSearch(QStringView needle, bool fold) : FFold(fold)
{
    FNeedle.resize(needle.size());
    for (qsizetype i = 0; i < needle.size(); ++i)
        FNeedle[i] = QChar(FoldIf(needle[i].unicode()));
    // A character with no Windows-1251 byte (FromUnicode below zero) leaves FBytesOk false, so In
    // on such bytes reports no match instead of searching a wrong byte.
    FBytesOk = true;
    for (QChar c : FNeedle) {
        const int b = Cp1251::FromUnicode(c.unicode());
        FBytesOk = FBytesOk && b >= 0;
        FBytes.append(char(b));
    }
    // Folding changes only A-Z, which are single bytes in UTF-8, so the folded needle's UTF-8
    // bytes are found by the same byte search.
    FUtf8 = FNeedle.toUtf8();
    for (QChar c : FNeedle)
        if (c == u'\r' || c == u'\n' || c.isSurrogate()) FFitsStored = false;
    // With an empty needle FFirst and FLast stay 0; every search returns before using them.
    if (FNeedle.isEmpty()) return;
    FFirst = FNeedle.front().unicode();
    FLast = FNeedle.back().unicode();
    FFirstIsLetter = fold && IsSmallLatin(FFirst);
    FLastIsLetter = fold && IsSmallLatin(FLast);
}

// p must have at least FNeedle.size() units after it; callers only pass start positions up to
// their last one.
bool TAsciiFoldSearch::MatchAt(const char16_t* p) const
{
    const char16_t* n = reinterpret_cast<const char16_t*>(FNeedle.utf16());
    for (qsizetype i = 0; i < FNeedle.size(); ++i)
        if (FoldIf(p[i]) != n[i]) return false;
    return true;
}

// Bytes from 0x80 up never fold, so UTF-8 sequences and Windows-1251 letters outside ASCII must
// match exactly.
bool TAsciiFoldSearch::MatchAt(const uchar* p, const QByteArray& needle) const
{
    const uchar* n = reinterpret_cast<const uchar*>(needle.constData());
    for (qsizetype i = 0; i < needle.size(); ++i)
        if (FoldIf(p[i]) != n[i]) return false;
    return true;
}

// A needle character that Windows-1251 cannot hold cannot occur in such text, so false is returned
// without scanning.
bool TAsciiFoldSearch::In(const uchar* p, qint64 size) const
{
    if (FNeedle.isEmpty()) return true;
    return FBytesOk && InBytes(p, size, FBytes);
}

// UTF-8 is searched as bytes: a sequence never matches inside another one,
// and the folded letters are single bytes.
bool TAsciiFoldSearch::InUtf8(const uchar* p, qint64 size) const
{
    return InBytes(p, size, FUtf8);
}

qint64 TAsciiFoldSearch::IndexInUtf8(const uchar* p, qint64 size) const
{
    return IndexInBytes(p, size, FUtf8);
}

// The first occurrence: blocks are taken in order, and a block's candidates
// from its first byte on.
qint64 TAsciiFoldSearch::IndexInBytes(const uchar* const text, qint64 size,
                                      const QByteArray& needle) const
{
    const qint64 m = needle.size();
    // An empty needle is found at 0; a text shorter than the needle holds no start position.
    if (m == 0) return 0;
    if (size < m) return -1;
    const uchar* p = text;
    // last is the last start position: size 20 and m 5 give starts 0 to 15.
    const uchar* const last = p + (size - m);
    const uchar first = uchar(needle.front()), lastChar = uchar(needle.back());
#if defined(__SSE2__)
    // Test 16 start positions at once on the needle's first and last bytes.
    const __m128i f = _mm_set1_epi8(char(first)), l = _mm_set1_epi8(char(lastChar));
    const __m128i fOr = _mm_set1_epi8(FFirstIsLetter ? 0x20 : 0);
    const __m128i lOr = _mm_set1_epi8(FLastIsLetter ? 0x20 : 0);
    // The second load ends at p + m + 14, before the text's end while at least 16 starts remain;
    // with size 40 and m 5 blocks start at 0 and 16, and starts 32 to 35 go to the loop below.
    while (last - p >= 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), fOr);
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1)), lOr);
        unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, l))));
        // Mask bits are taken lowest first, so the first start that passes MatchAt in the block is
        // the first occurrence.
        for (; mask; mask &= mask - 1)
            if (MatchAt(p + __builtin_ctz(mask), needle)) return p + __builtin_ctz(mask) - text;
        p += 16;
    }
#endif
    // first is already folded, so folding the text byte is enough for the cheap test before the
    // full compare.
    for (; p <= last; ++p)
        if (FoldIf(*p) == first && MatchAt(p, needle)) return p - text;
    return -1;
}

bool TAsciiFoldSearch::In(QStringView text) const
{
    const qsizetype m = FNeedle.size();
    if (m == 0) return true;
    if (text.size() < m) return false;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    // With m 3 and 10 units, starts run from 0 to 7.
    const char16_t* const last = p + (text.size() - m); // last start position
#if defined(__SSE2__)
    // Test 8 start positions at once on the needle's first and last units.
    while (last - p >= 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(
            EqualFolded(a, FFirst, FFirstIsLetter), EqualFolded(b, FLast, FLastIsLetter))));
        while (mask) {
            // movemask gives two bits per 16-bit unit, so the set bit halved is the start's index;
            // clearing both bits of that unit moves on to the next candidate.
            const int k = __builtin_ctz(mask) >> 1;
            if (MatchAt(p + k)) return true;
            mask &= ~(3u << (2 * k));
        }
        p += 8;
    }
#endif
    for (; p <= last; ++p)
        if (FoldIf(*p) == FFirst && MatchAt(p)) return true;
    return false;
}
