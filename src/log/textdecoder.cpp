#include "textdecoder.h"

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

// Copies 16 Windows-1251 bytes and returns how many of them, from the first,
// need no care: anything but control characters, with TAB and CR LF pairs
// passing too.
inline int CopyAnsi16(const uchar* p, uchar* o)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    // Unsigned "below 0x20": the minimum with 0x1F equals the byte.
    const __m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    unsigned bad = unsigned(_mm_movemask_epi8(ctl));
    if (!bad) return 16;
    const unsigned tab = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
    const unsigned cr = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    const unsigned lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    const unsigned pairs = cr & (lf >> 1);
    bad &= ~(tab | pairs | (pairs << 1));
    return bad ? __builtin_ctz(bad) : 16;
}
#endif

// Runs a function when the scope ends, however it ends.
template <typename Fn>
struct TScopeExit
{
    explicit TScopeExit(Fn fn) : FFn(std::move(fn)) {}
    ~TScopeExit() { FFn(); }
    Fn FFn;
};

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
        Detect();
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
    if (FEncoding == enUnknown) Detect();
    if (!FPending.isEmpty()) {
        if (FEncoding == enUtf8)
            Utf8Error(FConsumed, uchar(FPending.at(0)));
        FPending.clear(); // an odd last byte of UTF-16 carries no character
    }
    const auto endLine = [](auto& buffer) {
        if (buffer.Size() > 0 && buffer[buffer.Size() - 1] != '\n') {
            buffer.Append('\r');
            buffer.Append('\n');
        }
    };
    if (FOut.IsWide())
        endLine(FOut.Units());
    else
        endLine(FOut.Bytes());
    FOut.Squeeze();
}

void TTextDecoder::Detect()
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
    FOut.SetWide(FEncoding != enAnsi);
    if (FReserve > 0) {
        // One character per byte is exact for a Windows-1251 file with CR LF
        // line ends and ample for UTF-8 and UTF-16; the slack takes other
        // line ends, and only a file full of lone CRs or LFs grows it further.
        const qint64 n = FReserve + FReserve / 8 + 65536;
        if (FOut.IsWide())
            FOut.Units().ReserveHuge(n);
        else
            FOut.Bytes().ReserveHuge(n);
    }
    FConsumed = skip;
    const uchar* p = reinterpret_cast<const uchar*>(head.constData());
    Decode(p + skip, p + head.size());
}

void TTextDecoder::Reserve(qint64 fileSize) { FReserve = fileSize; }

char* TTextDecoder::Direct(qint64 n)
{
    if (FEncoding != enAnsi || FStopped || !FPending.isEmpty()) return nullptr;
    return reinterpret_cast<char*>(FOut.Bytes().Grow(n));
}

void TTextDecoder::CommitDirect(qint64 n)
{
    TPodBuffer<uchar>& out = FOut.Bytes();
    const uchar* const start = out.Data() + out.Size();
    const uchar* const end = start + n;
    // Bytes stay where they were read for as long as they need no care:
    // anything but CR, LF and NUL, and CR LF pairs.
    const uchar* p = start;
    while (p < end) {
#if defined(__SSE2__)
        uchar scratch[16];
        if (end - p >= 16) {
            const int plain = CopyAnsi16(p, scratch);
            p += plain;
            if (plain == 16) continue;
        }
#endif
        const uchar b = *p;
        if (b != '\r' && b != '\n' && b != 0) {
            ++p;
        } else if (b == '\r' && end - p >= 2 && p[1] == '\n') {
            p += 2;
        } else {
            break; // a lone line end or a NUL: the decoder takes it from here
        }
    }
    if (p > start) FPendingCR = false; // a CR passes here only with its LF
    out.Commit(p - start);
    FConsumed += p - start;
    if (p == end) return;
    // The rest goes through the decoder from a copy: its output would
    // overwrite bytes not yet read.
    const QByteArray rest(reinterpret_cast<const char*>(p), end - p);
    Decode(reinterpret_cast<const uchar*>(rest.constData()),
           reinterpret_cast<const uchar*>(rest.constData()) + rest.size());
}

void TTextDecoder::Decode(const uchar* p, const uchar* end)
{
    if (p >= end) return;
    if (FStopped) {
        if (FEncoding == enUtf8) {
            char16_t* scratch = nullptr;
            const uchar* stop = DecodeUtf8(p, end, scratch);
            FConsumed += stop - p;
            if (stop < end) FPending.append(reinterpret_cast<const char*>(stop), end - stop);
        }
        return;
    }
    if (FOut.IsWide())
        DecodeInto(FOut.Units(), p, end);
    else
        DecodeInto(FOut.Bytes(), p, end);
}

// Decodes in pieces that fit the room already there (a byte gives at most
// two characters), so a buffer reserved for the whole file never moves.
template <typename T>
void TTextDecoder::DecodeInto(TPodBuffer<T>& out, const uchar* p, const uchar* end)
{
    while (p < end) {
        const qint64 want = end - p;
        if ((out.Capacity() - out.Size() - 8) / 2 < qMin<qint64>(want, 4096)) out.Grow(2 * want + 8);
        const uchar* const pieceEnd = p + qMin(want, (out.Capacity() - out.Size() - 8) / 2);
        T* const start = out.Data() + out.Size();
        T* o = start;
        const uchar* stop = pieceEnd;
        if constexpr (std::is_same_v<T, uchar>) {
            stop = DecodeAnsi(p, pieceEnd, o);
        } else if (FEncoding == enUtf8) {
            stop = DecodeUtf8(p, pieceEnd, o);
        } else {
            stop = DecodeUtf16(p, pieceEnd, o);
        }
        out.Commit(o - start);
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

const uchar* TTextDecoder::DecodeAnsi(const uchar* p, const uchar* end, uchar*& out)
{
    uchar* o = out; // a local: the reference would go through memory each step
    const TScopeExit back([&] { out = o; });
    while (p < end) {
#if defined(__SSE2__)
        // The output has room for 2 bytes per input byte, so 16 fit here.
        if (end - p >= 16) {
            const int plain = CopyAnsi16(p, o);
            if (plain) {
                p += plain;
                o += plain;
                FPendingCR = false;
                continue;
            }
        }
#endif
        const uchar b = *p++;
        ORVO_PUT(b);
        if (FStopped) return p;
    }
    return p;
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF. With o == nullptr it only validates. Returns where a sequence cut
// by the end of the chunk begins (the caller keeps those bytes).
const uchar* TTextDecoder::DecodeUtf8(const uchar* p, const uchar* end, char16_t*& out)
{
    char16_t* o = out;
    const TScopeExit back([&] { out = o; });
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

const uchar* TTextDecoder::DecodeUtf16(const uchar* p, const uchar* end, char16_t*& out)
{
    char16_t* o = out;
    const TScopeExit back([&] { out = o; });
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
