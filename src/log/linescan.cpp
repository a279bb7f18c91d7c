// SPDX-License-Identifier: GPL-3.0-or-later

#include "linescan.h"

#include "cp1251.h"
#include "eventlog.h"
#include "textdecoder.h"
#include "textsearch.h"
#include "traceformat.h"

#include <QHash>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <atomic>

// AVX2 is chosen at run time: the build keeps SSE2 as its base.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORVO_WIDE_VECTORS __attribute__((target("avx2,bmi")))
#endif
#if defined(__GNUC__) || defined(__clang__)
// The pass is one function per encoding and vector width: what it calls must
// be compiled into it, for the width it is written for.
#define ORVO_ALWAYS_INLINE __attribute__((always_inline))
#else
#define ORVO_ALWAYS_INLINE
#endif

using namespace TraceFormat;

namespace {

const TAsciiFoldSearch TableMarker(u"BusinessLog: Data from", false);

// The stored encodings as the reader sees them: the unit, how a run of units
// becomes text, and the header test (a TAB as the 24th UTF-16 unit of a line
// of at least 25).
struct TAnsiText
{
    using TUnit = uchar;
    static QString ToString(const uchar* p, qint64 n) { return Cp1251::Decode(p, n); }
    static bool IsHeader(const uchar* s, qint64 len) { return IsHeaderLine(s, len); }
};

struct TUtf8Text
{
    using TUnit = uchar;
    static QString ToString(const uchar* p, qint64 n) { return TextDecoder::FromUtf8(p, n); }
    static bool IsHeader(const uchar* s, qint64 len)
    {
        // A UTF-8 line never has more UTF-16 units than bytes.
        if (len < 25) return false;
        quint64 w[3];
        std::memcpy(w, s, 24);
        if (((w[0] | w[1] | w[2]) & 0x8080808080808080ull) == 0) return s[23] == '\t';
        // Not all ASCII: count units up to the 24th.
        qint64 units = 0;
        for (qint64 i = 0; i < len;) {
            const uchar b = s[i];
            if (units == 23) return b == '\t' && i + 1 < len;
            units += TextDecoder::Utf8SequenceUnits(b);
            if (units > 23) return false; // the 24th is the second half of a pair
            i += TextDecoder::Utf8SequenceBytes(b);
        }
        return false;
    }
};

struct TUtf16Text
{
    using TUnit = char16_t;
    static QString ToString(const char16_t* p, qint64 n)
    {
        return QString(reinterpret_cast<const QChar*>(p), n);
    }
    static bool IsHeader(const char16_t* s, qint64 len) { return IsHeaderLine(s, len); }
};

// The vectors a pass is written for: SSE2, which every x86-64 has, and AVX2
// where the processor has it (chosen when the pass starts).
struct TBaseVectors
{
};
#if defined(ORVO_WIDE_VECTORS)
struct TWideVectors
{
};
#endif

// Position of the next line end (CR or LF) or NUL at or after p, or end. Also
// tells whether the line up to it may hold the table marker (it has the
// marker's first letter), so that the marker search costs nothing on most lines.
inline const uchar* FindLineEnd(TBaseVectors, const uchar* p, const uchar* end, bool& maybeTable)
{
    maybeTable = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), nul = _mm_setzero_si128();
    const __m128i b = _mm_set1_epi8('B');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stop = unsigned(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, nul))));
        const unsigned bs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, b)));
        if (stop) {
            const unsigned at = unsigned(__builtin_ctz(stop));
            maybeTable |= (bs & ((1u << at) - 1)) != 0;
            return p + at;
        }
        maybeTable |= bs != 0;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const uchar c = *p;
        if (c == '\n' || c == '\r' || c == 0) return p;
        maybeTable |= c == 'B';
    }
    return p;
}

inline const char16_t* FindLineEnd(TBaseVectors, const char16_t* p, const char16_t* end,
                                   bool& maybeTable)
{
    maybeTable = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16('\n'), cr = _mm_set1_epi16('\r'), nul = _mm_setzero_si128();
    const __m128i b = _mm_set1_epi16('B');
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stop = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)),
                         _mm_cmpeq_epi16(v, nul))));
        const unsigned bs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, b)));
        if (stop) {
            const unsigned at = unsigned(__builtin_ctz(stop));
            maybeTable |= (bs & ((1u << at) - 1)) != 0;
            return p + (at >> 1);
        }
        maybeTable |= bs != 0;
        p += 8;
    }
#endif
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (c == u'\n' || c == u'\r' || c == 0) return p;
        maybeTable |= c == u'B';
    }
    return p;
}

#if defined(ORVO_WIDE_VECTORS)
// 32 bytes at a time, the rest as above.
ORVO_WIDE_VECTORS inline const uchar* FindLineEnd(TWideVectors, const uchar* p, const uchar* end,
                                                  bool& maybeTable)
{
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    const __m256i nul = _mm256_setzero_si256(), b = _mm256_set1_epi8('B');
    bool table = false;
    while (end - p >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const unsigned stop = unsigned(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr)),
                            _mm256_cmpeq_epi8(v, nul))));
        const unsigned bs = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, b)));
        if (stop) {
            const unsigned at = unsigned(__builtin_ctz(stop));
            maybeTable = table || (bs & ((1u << at) - 1)) != 0;
            return p + at;
        }
        table |= bs != 0;
        p += 32;
    }
    const uchar* const at = FindLineEnd(TBaseVectors(), p, end, maybeTable);
    maybeTable |= table;
    return at;
}

ORVO_WIDE_VECTORS inline const char16_t* FindLineEnd(TWideVectors, const char16_t* p,
                                                     const char16_t* end, bool& maybeTable)
{
    const __m256i lf = _mm256_set1_epi16('\n'), cr = _mm256_set1_epi16('\r');
    const __m256i nul = _mm256_setzero_si256(), b = _mm256_set1_epi16('B');
    bool table = false;
    while (end - p >= 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const unsigned stop = unsigned(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(v, lf), _mm256_cmpeq_epi16(v, cr)),
                            _mm256_cmpeq_epi16(v, nul))));
        const unsigned bs = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, b)));
        if (stop) {
            const unsigned at = unsigned(__builtin_ctz(stop));
            maybeTable = table || (bs & ((1u << at) - 1)) != 0;
            return p + (at >> 1);
        }
        table |= bs != 0;
        p += 16;
    }
    const char16_t* const at = FindLineEnd(TBaseVectors(), p, end, maybeTable);
    maybeTable |= table;
    return at;
}
#endif

bool HasMarker(const uchar* line, qint64 len)
{
    return TableMarker.In(line, len);
}
bool HasMarker(const char16_t* line, qint64 len)
{
    return TableMarker.In(QStringView(line, len));
}

template <typename T> Q_NEVER_INLINE qint32 FieldIntByRules(const T* line, const TFieldSpan& span)
{
    std::basic_string<T> buffer;
    const std::basic_string_view<T> v = FieldUnits(line, span, buffer);
    return ReadInt(v.data(), qint64(v.size()), 0);
}

template <typename T> inline qint32 FieldInt(const T* line, const TFieldSpan& span)
{
    // Most lengths are a few plain digits: nine never overflow.
    if (!span.Quoted && span.Len > 0 && span.Len <= 9) {
        qint32 v = 0;
        qint64 i = 0;
        for (; i < span.Len; ++i) {
            const unsigned d = unsigned(line[span.Start + i]) - '0';
            if (d > 9) break;
            v = v * 10 + qint32(d);
        }
        if (i == span.Len) return v;
    }
    return FieldIntByRules(line, span);
}

#if defined(__SSE2__)
// One vector's worth of units and, one bit per unit, where line ends (CR, LF,
// NUL), TABs and quotes are.
constexpr int Lanes(TBaseVectors, const uchar*)
{
    return 16;
}
constexpr int Lanes(TBaseVectors, const char16_t*)
{
    return 8;
}

inline void HeaderMarks(TBaseVectors, const uchar* p, unsigned& stop, unsigned& tabs,
                        unsigned& quotes)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    stop = unsigned(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                       _mm_cmpeq_epi8(v, _mm_setzero_si128()))));
    tabs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
    quotes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
}

inline void HeaderMarks(TBaseVectors, const char16_t* p, unsigned& stop, unsigned& tabs,
                        unsigned& quotes)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    // Packing the 16-bit compare results to bytes keeps one bit per unit.
    const auto bits = [&](__m128i m) {
        return unsigned(_mm_movemask_epi8(_mm_packs_epi16(m, zero)));
    };
    stop = bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\n')),
                                          _mm_cmpeq_epi16(v, _mm_set1_epi16('\r'))),
                             _mm_cmpeq_epi16(v, zero)));
    tabs = bits(_mm_cmpeq_epi16(v, _mm_set1_epi16('\t')));
    quotes = bits(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')));
}
#endif

#if defined(ORVO_WIDE_VECTORS)
constexpr int Lanes(TWideVectors, const uchar*)
{
    return 32;
}
constexpr int Lanes(TWideVectors, const char16_t*)
{
    return 16;
}

ORVO_WIDE_VECTORS inline void HeaderMarks(TWideVectors, const uchar* p, unsigned& stop,
                                          unsigned& tabs, unsigned& quotes)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    stop = unsigned(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))),
                        _mm256_cmpeq_epi8(v, _mm256_setzero_si256()))));
    tabs = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))));
    quotes = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))));
}

ORVO_WIDE_VECTORS inline unsigned UnitBits(__m256i m)
{
    // The pack works within each 128-bit half: put the halves' bytes back in
    // order before taking one bit per unit.
    const __m256i packed = _mm256_packs_epi16(m, _mm256_setzero_si256());
    return unsigned(_mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, 0xD8)));
}

ORVO_WIDE_VECTORS inline void HeaderMarks(TWideVectors, const char16_t* p, unsigned& stop,
                                          unsigned& tabs, unsigned& quotes)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    stop = UnitBits(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_set1_epi16('\n')),
                                                    _mm256_cmpeq_epi16(v, _mm256_set1_epi16('\r'))),
                                    _mm256_cmpeq_epi16(v, _mm256_setzero_si256())));
    tabs = UnitBits(_mm256_cmpeq_epi16(v, _mm256_set1_epi16('\t')));
    quotes = UnitBits(_mm256_cmpeq_epi16(v, _mm256_set1_epi16('"')));
}
#endif

// One pass over a line that may be a header: where it ends and, unless it
// holds a quote, its fields (the first 10 stored, all counted). count is -1
// when a quote asks for the full splitting rules.
template <typename V, typename T>
ORVO_ALWAYS_INLINE inline const T* ScanHeader(const T* s, const T* end, TFieldSpan* spans,
                                              int& count)
{
    TPlainCut cut{spans, 10};
    bool quoted = false;
    const T* p = s;
#if defined(__SSE2__)
    // One block's marks; true when the line ends in it.
    const auto block = [&](unsigned stop, unsigned tabs, unsigned quotes, int lanes) {
        if (stop) {
            const unsigned before = (1u << __builtin_ctz(stop)) - 1;
            tabs &= before;
            quotes &= before;
        }
        quoted |= quotes != 0;
        if (!quoted) cut.Tabs(tabs, p - s);
        if (stop) {
            p += __builtin_ctz(stop);
            return true;
        }
        p += lanes;
        return false;
    };
    unsigned stop, tabs, quotes;
    constexpr int N = Lanes(V(), static_cast<const T*>(nullptr));
    while (end - p >= N) {
        HeaderMarks(V(), p, stop, tabs, quotes);
        if (block(stop, tabs, quotes, N)) goto done;
    }
    if constexpr (!std::is_same_v<V, TBaseVectors>) {
        constexpr int Half = Lanes(TBaseVectors(), static_cast<const T*>(nullptr));
        if (end - p >= Half) {
            HeaderMarks(TBaseVectors(), p, stop, tabs, quotes);
            if (block(stop, tabs, quotes, Half)) goto done;
        }
    }
#endif
    for (; p < end; ++p) {
        const unsigned c = *p;
        if (c == '\n' || c == '\r' || c == 0) break;
        quoted |= c == '"';
        if (c == '\t' && !quoted) cut.Tab(p - s);
    }
#if defined(__SSE2__)
done:
#endif
    count = quoted ? -1 : cut.End(p - s);
    return p;
}

// Gives each distinct value of a header field a number, in order of first
// appearance.
template <typename TEnc> class TInterner
{
    using T = typename TEnc::TUnit;

public:
    explicit TInterner(std::vector<QString>& pool) : FPool(pool) {}

    quint32 Id(const T* line, const TFieldSpan& span)
    {
        std::basic_string_view<T> units(line + span.Start, size_t(span.Len));
        if (span.Quoted) units = FieldUnits(line, span, FUnquoted);
        // Keys are the units' bytes. A small direct-mapped cache keyed by a
        // cheap hash of the ends spares the full hash for the few values that
        // make up most of a trace; a hit costs no call.
        const char* const bytes = reinterpret_cast<const char*>(units.data());
        const size_t size = units.size() * sizeof(T);
        const TSlot& slot = FCache[CheapHash(bytes, size) & (CacheSize - 1)];
        if (slot.Size == size && Same(slot.Key, bytes, size)) return slot.Id;
        return Miss(units, bytes, size);
    }

private:
    Q_NEVER_INLINE quint32 Miss(std::basic_string_view<T> units, const char* bytes, size_t size)
    {
        const std::string_view value(bytes, size);
        auto it = FIndex.find(value);
        if (it == FIndex.end()) {
            it = FIndex.emplace(std::string(value), quint32(FPool.size())).first;
            FPool.push_back(TEnc::ToString(units.data(), qint64(units.size())));
        }
        FCache[CheapHash(bytes, size) & (CacheSize - 1)] = {it->first.data(), size, it->second};
        return it->second;
    }

    static constexpr size_t CacheSize = 256;
    struct TSlot
    {
        const char* Key = nullptr; // stable: node-based map
        size_t Size = size_t(-1);  // no value is this long: an empty slot matches none
        quint32 Id = 0;
    };
    static quint64 Load8(const char* p)
    {
        quint64 x;
        std::memcpy(&x, p, 8);
        return x;
    }
    static quint32 Load4(const char* p)
    {
        quint32 x;
        std::memcpy(&x, p, 4);
        return x;
    }
    // n equal bytes, compared in place a word at a time, the last word
    // overlapping the one before: a call to memcmp, or a loop byte by byte,
    // costs more than the short values of a header.
    static bool Same(const char* a, const char* b, size_t n)
    {
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8)
                if (Load8(a + i) != Load8(b + i)) return false;
            return Load8(a + n - 8) == Load8(b + n - 8);
        }
        if (n >= 4) return Load4(a) == Load4(b) && Load4(a + n - 4) == Load4(b + n - 4);
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    static size_t CheapHash(const char* v, size_t n)
    {
        if (n == 0) return 0;
        return n * 31 + size_t(uchar(v[0])) * 7 + size_t(uchar(v[n - 1])) * 3 +
               size_t(uchar(v[n / 2]));
    }
    struct THash
    {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };

    std::vector<QString>& FPool;
    std::unordered_map<std::string, quint32, THash, std::equal_to<>> FIndex;
    TSlot FCache[CacheSize];
    std::basic_string<T> FUnquoted;
};

constexpr qint64 PrefetchAhead = 1024;

template <typename TEnc, typename V>
ORVO_ALWAYS_INLINE inline void Scan(const typename TEnc::TUnit* text, TLineScan& scan,
                                    const TProgressFn& progress)
{
    using T = typename TEnc::TUnit;
    TInterner<TEnc> types(*scan.Into.Types), methods(*scan.Into.Methods);
    TPodBuffer<TOrvoEvent>& events = *scan.Into.Events;
    // A range after the first starts inside an event of the range before.
    TOrvoEvent* current = scan.From > 0 ? &scan.Lead : nullptr;
    bool firstBody = current != nullptr;
    const T* const end = text + scan.To;
    qint64 pos = scan.From;
    qint64 line = 0;
    qint64 untilProgress = 0; // lines left before the next progress report
    TFieldSpan f[10];         // a header's fields: all ten are written before they are read
    // Once a stop is asked for, the event being read is read to its end: the
    // pass ends before the next header.
    bool halting = scan.Halt && scan.Halt->load(std::memory_order_relaxed);
    while (pos < scan.To) {
        const T* const s = text + pos;
        // The text is read once, front to back, from mapped pages: asking
        // for it a little ahead hides the wait for memory at each line's start.
        if (end - s > PrefetchAhead) __builtin_prefetch(s + PrefetchAhead);
        bool maybeTable = false;
        int fields = 0; // of a header candidate; -1: split it by the full rules
        bool candidate = scan.To - pos > 24 && s[23] == '\t';
        const T* const stop =
            candidate ? ScanHeader<V>(s, end, f, fields) : FindLineEnd(V(), s, end, maybeTable);
        const qint64 len = stop - s;
        if (candidate && !TEnc::IsHeader(s, len)) {
            candidate = false; // a short line, or a UTF-8 one whose 24th unit is elsewhere
            FindLineEnd(V(), s, end, maybeTable);
        }
        // The line end: CR LF, a lone CR or LF, none at the end, or a NUL,
        // which ends the whole text.
        int breakLen = 0;
        bool nul = false;
        if (stop < end) {
            if (*stop == '\n')
                breakLen = 1;
            else if (*stop == '\r')
                breakLen = stop + 1 < end && stop[1] == '\n' ? 2 : 1;
            else
                nul = true;
        }
        if (nul && len == 0) {
            scan.Stopped = true; // no line begins at the NUL
            break;
        }
        if (!candidate && TEnc::IsHeader(s, len)) {
            candidate = true; // a UTF-8 line with its 24th unit further on
            fields = -1;
        }
        if (candidate) {
            if (halting) {
                scan.Halted = scan.Stopped = true;
                break;
            }
            if (fields < 0) fields = SplitFields(s, len, f, 10);
            if (fields != 10) {
                scan.Error = FormatErrorText; // the text ends before this line
                scan.Stopped = true;
                break;
            }
            TOrvoEvent& e = *events.Grow(1);
            e = TOrvoEvent();
            e.HeaderPos = pos;
            e.HeaderLenLow = quint32(len);
            e.HeaderLenHigh = quint8(len >> 32);
            e.HeaderEnd = quint8(breakLen);
            e.ArgLen = FieldInt(s, f[8]);
            e.MsgLen = FieldInt(s, f[9]);
            e.TypeId = types.Id(s, f[hfEvtType]);
            e.MethodId = methods.Id(s, f[hfMethod]);
            events.Commit(1);
            current = &e;
            firstBody = true;
        } else if (current) {
            scan.HadLead = scan.HadLead || current == &scan.Lead;
            if (firstBody) {
                firstBody = false;
                current->Level = ReadNestLevel(s, len);
            }
            if (maybeTable && !current->IsTable) current->IsTable = HasMarker(s, len);
            if (breakLen != 2) current->CrLfOnly = false;
        }
        if (untilProgress == 0 && !halting) {
            if (progress && !progress(line + 1)) {
                halting = true;
                if (scan.Halt) scan.Halt->store(true, std::memory_order_relaxed);
            } else {
                halting = scan.Halt && scan.Halt->load(std::memory_order_relaxed);
            }
            untilProgress = 10000;
        }
        --untilProgress;
        ++line;
        pos += len + breakLen;
        if (nul) {
            scan.Stopped = true;
            break;
        }
    }
    scan.Lines = line;
    scan.End = pos;
    scan.HaltAsked = halting;
    scan.AwaitingBody = firstBody && current != &scan.Lead;
}

void ScanBase(const TTextStore& text, TLineScan& scan, const TProgressFn& progress)
{
    switch (text.Encoding()) {
    case teAnsi:
        return Scan<TAnsiText, TBaseVectors>(text.Bytes(), scan, progress);
    case teUtf8:
        return Scan<TUtf8Text, TBaseVectors>(text.Bytes(), scan, progress);
    case teUtf16:
        break;
    }
    Scan<TUtf16Text, TBaseVectors>(text.Units(), scan, progress);
}

#if defined(ORVO_WIDE_VECTORS)
ORVO_WIDE_VECTORS void ScanWide(const TTextStore& text, TLineScan& scan,
                                const TProgressFn& progress)
{
    switch (text.Encoding()) {
    case teAnsi:
        return Scan<TAnsiText, TWideVectors>(text.Bytes(), scan, progress);
    case teUtf8:
        return Scan<TUtf8Text, TWideVectors>(text.Bytes(), scan, progress);
    case teUtf16:
        break;
    }
    Scan<TUtf16Text, TWideVectors>(text.Units(), scan, progress);
}
#endif

bool HasWideVectors()
{
#if defined(ORVO_WIDE_VECTORS)
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return has;
#else
    return false;
#endif
}

std::atomic<bool> WideAllowed{true};

} // namespace

void UseWideVectors(bool on)
{
    WideAllowed = on;
}

bool WideVectorsInUse()
{
    return WideAllowed && HasWideVectors();
}

void TLineScan::Run(const TTextStore& text, const TProgressFn& progress)
{
#if defined(ORVO_WIDE_VECTORS)
    if (WideVectorsInUse()) return ScanWide(text, *this, progress);
#endif
    ScanBase(text, *this, progress);
}

std::vector<quint32> MergeValues(std::vector<QString>& pool, const std::vector<QString>& more)
{
    QHash<QString, quint32> known;
    known.reserve(qsizetype(pool.size()));
    for (size_t i = 0; i < pool.size(); ++i)
        known.insert(pool[i], quint32(i));
    std::vector<quint32> ids(more.size());
    for (size_t i = 0; i < more.size(); ++i) {
        auto it = known.constFind(more[i]);
        if (it == known.constEnd()) {
            it = known.insert(more[i], quint32(pool.size()));
            pool.push_back(more[i]);
        }
        ids[i] = *it;
    }
    return ids;
}
