// SPDX-License-Identifier: GPL-3.0-or-later

#include "cp1251.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Indexed by byte minus 0x80; entries 64 to 127 rise by one from U+0410, so Decode and FromUnicode
// compute those by adding or subtracting 0x0350 instead of looking them up.
constexpr char16_t High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

} // namespace

namespace Cp1251 {

char16_t ToUnicode(uchar b)
{
    return b < 0x80 ? char16_t(b) : High[b - 0x80];
}

int FromUnicode(char16_t c)
{
    if (c < 0x80) return c;
    // Bytes 0xC0 to 0xFF map in order onto this range: U+0411 minus 0x0350 gives byte 0xC1.
    if (c >= 0x0410 && c <= 0x044F) return c - 0x0350;
    // Entries 64 and up were handled by the range check above, so only the first 64 are searched.
    for (int i = 0; i < 64; ++i)
        if (High[i] == c) return 0x80 + i;
    return -1;
}

void Decode(const uchar* p, qint64 n, char16_t* out)
{
    const uchar* const end = p + n;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i shift = _mm_set1_epi16(0x0350);
    // Whole blocks of 16 bytes; fewer than 16 left over go through the byte loop below.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed bytes: 0xC0-0xFF (Cyrillic letters) are -64..-1.
        const __m128i cyr = _mm_cmpgt_epi8(v, _mm_set1_epi8(-65));
        // Marks bytes 0x80 to 0xFF. Every ASCII byte also passes the signed compare in cyr, so a
        // lane marked here but not in cyr holds 0x80 to 0xBF.
        const __m128i high = _mm_cmplt_epi8(v, zero);
        // Any such byte needs the table, so the whole block is decoded one byte at a time.
        if (_mm_movemask_epi8(_mm_andnot_si128(cyr, high))) {
            for (int i = 0; i < 16; ++i)
                out[i] = p[i] < 0x80 ? char16_t(p[i]) : High[p[i] - 0x80];
        } else {
            // All ones in lanes 0xC0 to 0xFF. Widened to 16 bits and masked with shift, it adds
            // 0x0350 to those lanes only, so 0xC1 becomes 0x0411 while ASCII stays zero-extended.
            const __m128i add = _mm_and_si128(high, cyr);
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(v, zero),
                                             _mm_and_si128(_mm_unpacklo_epi8(add, add), shift));
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(v, zero),
                                             _mm_and_si128(_mm_unpackhi_epi8(add, add), shift));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), hi);
        }
        p += 16;
        out += 16;
    }
#endif
    while (p < end)
        *out++ = ToUnicode(*p++);
}

QString Decode(const uchar* p, qint64 n)
{
    // One unit per byte, so exactly n units, filled in place without being zeroed first.
    QString s(n, Qt::Uninitialized);
    Decode(p, n, reinterpret_cast<char16_t*>(s.data()));
    return s;
}

} // namespace Cp1251
