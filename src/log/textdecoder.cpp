#include "textdecoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Windows-1251 upper half. 0x98 is undefined in the code page; it maps to
// U+0098 so that decoding never fails.
constexpr char16_t Cp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411,
    0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432,
    0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D,
    0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448,
    0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

#if defined(__SSE2__)
// Widens 16 bytes into o whatever they are, and returns how many of them,
// from the first, are printable ASCII (16 when all are).
inline int WidenAscii16(const uchar* p, char16_t* o)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
    // Signed compare: bytes >= 0x80 are negative, so one test covers both ends.
    const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20))));
    return mask ? __builtin_ctz(mask) : 16;
}

// The same for Windows-1251, where 0xC0-0xFF are U+0410-U+044F: returns how
// many leading bytes are printable ASCII or those letters.
inline int WidenCp1251_16(const uchar* p, char16_t* o)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    // Signed bytes: printable ASCII is > 0x1F (TAB passes too), Cyrillic
    // letters lie in -64..-1.
    const __m128i ascii = _mm_or_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    const __m128i cyr = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65)),
                                      _mm_cmplt_epi8(v, _mm_setzero_si128()));
    const __m128i cyrOnly = cyr;
    const __m128i shift = _mm_set1_epi16(0x0350);
    __m128i lo = _mm_unpacklo_epi8(v, zero);
    __m128i hi = _mm_unpackhi_epi8(v, zero);
    lo = _mm_add_epi16(lo, _mm_and_si128(_mm_unpacklo_epi8(cyrOnly, cyrOnly), shift));
    hi = _mm_add_epi16(hi, _mm_and_si128(_mm_unpackhi_epi8(cyrOnly, cyrOnly), shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), hi);
    unsigned bad = ~unsigned(_mm_movemask_epi8(_mm_or_si128(ascii, cyr))) & 0xFFFF;
    if (bad) {
        // A CR directly followed by its LF is already the line end we write:
        // let such pairs through. A CR in the last byte waits for the next block.
        const unsigned cr = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        const unsigned lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        const unsigned pairs = cr & (lf >> 1);
        bad &= ~(pairs | (pairs << 1));
    }
    return bad ? __builtin_ctz(bad) : 16;
}
#endif

} // namespace

// Writes one decoded unit with line ends made CR LF. Returns false on NUL.
#define ORVO_PUT(unit)                                                                            \
    do {                                                                                           \
        const char16_t u_ = (unit);                                                                \
        if (u_ >= 0x20) {                                                                          \
            *o++ = u_;                                                                             \
            FPendingCR = false;                                                                    \
        } else if (u_ == u'\r') {                                                                  \
            *o++ = u'\r';                                                                          \
            *o++ = u'\n';                                                                          \
            FPendingCR = true;                                                                     \
        } else if (u_ == u'\n') {                                                                  \
            if (!FPendingCR) {                                                                     \
                *o++ = u'\r';                                                                      \
                *o++ = u'\n';                                                                      \
            }                                                                                      \
            FPendingCR = false;                                                                    \
        } else if (u_ == 0) {                                                                      \
            FStopped = true;                                                                       \
        } else {                                                                                   \
            *o++ = u_;                                                                             \
            FPendingCR = false;                                                                    \
        }                                                                                          \
    } while (0)

void TTextDecoder::Feed(const char* data, qint64 size)
{
    const uchar* p = reinterpret_cast<const uchar*>(data);
    const uchar* end = p + size;
    if (FEncoding == enUnknown) {
        const qint64 take = qMin<qint64>(3 - FPending.size(), size);
        FPending.append(data, take);
        p += take;
        if (FPending.size() < 3) return;
        Detect(false);
    }
    if (!FPending.isEmpty()) {
        // Finish a sequence split across chunks, one byte at a time.
        while (!FPending.isEmpty() && p < end) {
            FPending.append(char(*p++));
            QByteArray held;
            held.swap(FPending);
            Decode(reinterpret_cast<const uchar*>(held.constData()),
                   reinterpret_cast<const uchar*>(held.constData()) + held.size());
        }
    }
    Decode(p, end);
}

void TTextDecoder::Finish()
{
    if (FEncoding == enUnknown) Detect(true);
    if (!FPending.isEmpty()) {
        if (FEncoding == enUtf8)
            Utf8Error(FConsumed, uchar(FPending.at(0)));
        FPending.clear(); // an odd last byte of UTF-16 carries no character
    }
    if (FOut.Size() > 0 && FOut[FOut.Size() - 1] != u'\n') {
        FOut.Append(u'\r');
        FOut.Append(u'\n');
    }
    FOut.Squeeze();
}

void TTextDecoder::Detect(bool final)
{
    const QByteArray head = FPending;
    FPending.clear();
    qint64 skip = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        FEncoding = enUtf8;
        skip = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        FEncoding = enUtf16LE;
        skip = 2;
    } else if (head.startsWith("\xFE\xFF")) {
        FEncoding = enUtf16BE;
        skip = 2;
    } else {
        FEncoding = enAnsi;
    }
    Q_UNUSED(final);
    FConsumed = skip;
    const uchar* p = reinterpret_cast<const uchar*>(head.constData());
    Decode(p + skip, p + head.size());
}

void TTextDecoder::Decode(const uchar* p, const uchar* end)
{
    if (p >= end) return;
    if (FStopped) {
        if (FEncoding == enUtf8) {
            char16_t* scratch = nullptr;
            const uchar* stop = DecodeUtf8(p, end, scratch, false);
            FConsumed += stop - p;
            if (stop < end) FPending.append(reinterpret_cast<const char*>(stop), end - stop);
        }
        return;
    }
    // Decode in pieces that fit the room already there (a byte gives at most
    // two units), so a buffer reserved for the whole file never moves.
    while (p < end) {
        const qint64 want = end - p;
        if ((FOut.Capacity() - FOut.Size() - 8) / 2 < qMin<qint64>(want, 4096))
            FOut.Grow(2 * want + 8);
        const uchar* const pieceEnd = p + qMin(want, (FOut.Capacity() - FOut.Size() - 8) / 2);
        char16_t* const start = FOut.Data() + FOut.Size();
        char16_t* o = start;
        const uchar* stop = pieceEnd;
        switch (FEncoding) {
        case enAnsi:
            stop = DecodeAnsi(p, pieceEnd, o);
            break;
        case enUtf8:
            stop = DecodeUtf8(p, pieceEnd, o, false);
            break;
        case enUtf16LE:
        case enUtf16BE:
            stop = DecodeUtf16(p, pieceEnd, o);
            break;
        case enUnknown:
            break;
        }
        FOut.Commit(o - start);
        FConsumed += stop - p;
        if (FStopped) {
            if (FEncoding == enUtf8 && stop < end) Decode(stop, end); // validate the rest
            return;
        }
        const bool cutAtEnd = stop < pieceEnd && pieceEnd == end;
        p = stop;
        if (cutAtEnd) break; // a sequence split by the chunk's end waits for more bytes
    }
    if (p < end) FPending.append(reinterpret_cast<const char*>(p), end - p);
}

const uchar* TTextDecoder::DecodeAnsi(const uchar* p, const uchar* end, char16_t*& o)
{
    while (p < end) {
#if defined(__SSE2__)
        // The output has room for 2 units per input byte, so 16 fit here.
        if (end - p >= 16) {
            const int plain = WidenCp1251_16(p, o);
            if (plain) {
                p += plain;
                o += plain;
                FPendingCR = false;
                continue;
            }
        }
#endif
        const uchar b = *p++;
        if (b >= 0x80) {
            *o++ = Cp1251High[b - 0x80];
            FPendingCR = false;
            continue;
        }
        ORVO_PUT(char16_t(b));
        if (FStopped) return p;
    }
    return p;
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF. With o == nullptr it only validates. Returns where a sequence cut
// by the end of the chunk begins (the caller keeps those bytes).
const uchar* TTextDecoder::DecodeUtf8(const uchar* p, const uchar* end, char16_t*& o, bool)
{
    const bool write = o != nullptr;
    const uchar* const begin = p;
    while (p < end) {
#if defined(__SSE2__)
        if (write && end - p >= 16) {
            const int ascii = WidenAscii16(p, o);
            if (ascii) {
                p += ascii;
                o += ascii;
                FPendingCR = false;
                continue;
            }
        }
#endif
        const uchar b = *p;
        if (b < 0x80) {
            ++p;
            if (write) {
                ORVO_PUT(char16_t(b));
                if (FStopped) return p;
            }
            continue;
        }
        int need;
        uchar lo = 0x80, hi = 0xBF;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            Utf8Error(FConsumed + (p - begin), b);
        }
        for (int k = 1; k <= need; ++k) {
            if (p + k >= end) return p; // cut by the chunk's end
            const uchar c = p[k];
            if (c < lo || c > hi) Utf8Error(FConsumed + (p - begin) + k, c);
            lo = 0x80;
            hi = 0xBF;
            cp = (cp << 6) | (c & 0x3F);
        }
        p += need + 1;
        if (!write) continue;
        if (cp >= 0x10000) {
            *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            FPendingCR = false;
        } else {
            ORVO_PUT(char16_t(cp));
        }
    }
    return p;
}

const uchar* TTextDecoder::DecodeUtf16(const uchar* p, const uchar* end, char16_t*& o)
{
    const bool le = FEncoding == enUtf16LE;
    while (end - p >= 2) {
        const char16_t u = le ? char16_t(p[0] | (p[1] << 8)) : char16_t((p[0] << 8) | p[1]);
        p += 2;
        ORVO_PUT(u);
        if (FStopped) return p;
    }
    return p;
}

void TTextDecoder::Utf8Error(qint64 offset, uchar byte) const
{
    const QString hex = QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    throw TDecodeError(
        QStringLiteral("Файл не является текстом UTF-8: недопустимый байт 0x%1 по смещению %2.")
            .arg(hex)
            .arg(offset));
}
