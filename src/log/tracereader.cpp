#include "tracereader.h"

#include "cp1251.h"
#include "textdecoder.h"
#include "textsearch.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace TraceFormat;

namespace {

const TAsciiFoldSearch TableMarker(u"BusinessLog: Data from", false);
const QString EmptyTypeText = QStringLiteral("<Empty>");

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
            const int bytes = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            units += bytes == 4 ? 2 : 1;
            if (units > 23) return false; // the 24th is the second half of a pair
            i += bytes;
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

// Position of the next line end (CR or LF) or NUL at or after p, or end. Also
// tells whether the line up to it may hold the table marker (it has the
// marker's first letter), so that the marker search costs nothing on most lines.
inline const uchar* FindLineEnd(const uchar* p, const uchar* end, bool& maybeTable)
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

inline const char16_t* FindLineEnd(const char16_t* p, const char16_t* end, bool& maybeTable)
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

bool HasMarker(const uchar* line, qint64 len)
{
    return TableMarker.In(line, len);
}
bool HasMarker(const char16_t* line, qint64 len)
{
    return TableMarker.In(QStringView(line, len));
}

// A field's units, with each doubled quote of a quoted field read as one.
template <typename T>
std::basic_string_view<T> FieldUnits(const T* line, const TFieldSpan& span,
                                     std::basic_string<T>& buffer)
{
    std::basic_string_view<T> value(line + span.Start, size_t(span.Len));
    if (!span.Quoted || value.find(T('"')) == value.npos) return value;
    buffer.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        buffer.push_back(value[i]);
        if (value[i] == T('"') && i + 1 < value.size() && value[i + 1] == T('"')) ++i;
    }
    return buffer;
}

template <typename T> qint32 FieldInt(const T* line, const TFieldSpan& span)
{
    std::basic_string<T> buffer;
    const std::basic_string_view<T> v = FieldUnits(line, span, buffer);
    return ReadInt(v.data(), qint64(v.size()), 0);
}

#if defined(__SSE2__)
// One vector's worth of units and, one bit per unit, where line ends (CR, LF,
// NUL), TABs and quotes are.
constexpr int Lanes(const uchar*)
{
    return 16;
}
constexpr int Lanes(const char16_t*)
{
    return 8;
}

inline void HeaderMarks(const uchar* p, unsigned& stop, unsigned& tabs, unsigned& quotes)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    stop = unsigned(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                       _mm_cmpeq_epi8(v, _mm_setzero_si128()))));
    tabs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
    quotes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
}

inline void HeaderMarks(const char16_t* p, unsigned& stop, unsigned& tabs, unsigned& quotes)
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

// One pass over a line that may be a header: where it ends and, unless it
// holds a quote, its fields (the first 10 stored, all counted). count is -1
// when a quote asks for the full splitting rules.
template <typename T> const T* ScanHeader(const T* s, const T* end, TFieldSpan* spans, int& count)
{
    count = 0;
    qint64 start = 0;
    bool quoted = false;
    const auto tab = [&](qint64 at) {
        if (count < 10) spans[count] = {start, at - start, false};
        ++count;
        start = at + 1;
    };
    const T* p = s;
#if defined(__SSE2__)
    constexpr int N = Lanes(static_cast<const T*>(nullptr));
    while (end - p >= N) {
        unsigned stop, tabs, quotes;
        HeaderMarks(p, stop, tabs, quotes);
        if (stop) {
            const unsigned before = (1u << __builtin_ctz(stop)) - 1;
            tabs &= before;
            quotes &= before;
        }
        quoted |= quotes != 0;
        if (!quoted)
            for (; tabs; tabs &= tabs - 1)
                tab((p - s) + __builtin_ctz(tabs));
        if (stop) {
            p += __builtin_ctz(stop);
            goto done;
        }
        p += N;
    }
#endif
    for (; p < end; ++p) {
        const unsigned c = *p;
        if (c == '\n' || c == '\r' || c == 0) break;
        quoted |= c == '"';
        if (c == '\t' && !quoted) tab(p - s);
    }
#if defined(__SSE2__)
done:
#endif
    if (quoted)
        count = -1;
    else
        tab(p - s);
    return p;
}

// Adds to pool the values of more that it lacks, in their order, and gives
// each value of more its number in pool.
std::vector<quint32> Renumber(std::vector<QString>& pool, const std::vector<QString>& more)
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

} // namespace

// Gives each distinct value of a header field a number, in order of first
// appearance.
template <typename TEnc> class TTraceReader::TInterner
{
    using T = typename TEnc::TUnit;

public:
    explicit TInterner(std::vector<QString>& pool) : FPool(pool) {}

    quint32 Id(const T* line, const TFieldSpan& span)
    {
        const std::basic_string_view<T> units = FieldUnits(line, span, FUnquoted);
        // Keys are the units' bytes: byte strings compare with memcmp.
        const std::string_view value(reinterpret_cast<const char*>(units.data()),
                                     units.size() * sizeof(T));
        // A small direct-mapped cache keyed by a cheap hash of the ends spares
        // the full hash for the few values that make up most of a trace.
        TSlot& slot = FCache[CheapHash(value) & (CacheSize - 1)];
        if (slot.Key && *slot.Key == value) return slot.Id;
        auto it = FIndex.find(value);
        if (it == FIndex.end()) {
            it = FIndex.emplace(std::string(value), quint32(FPool.size())).first;
            FPool.push_back(TEnc::ToString(units.data(), qint64(units.size())));
        }
        slot = {&it->first, it->second};
        return it->second;
    }

private:
    static constexpr size_t CacheSize = 256;
    struct TSlot
    {
        const std::string* Key = nullptr; // stable: node-based map
        quint32 Id = 0;
    };
    static size_t CheapHash(std::string_view v)
    {
        if (v.empty()) return 0;
        return v.size() * 31 + size_t(uchar(v.front())) * 7 + size_t(uchar(v.back())) * 3 +
               size_t(uchar(v[v.size() / 2]));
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

QString TTraceReader::ReadLines(const TProgressFn& progress, TScanMode mode)
{
    const TTextStore& text = FLog.FText;
    switch (text.Encoding()) {
    case teAnsi:
        return ReadText<TAnsiText>(text.Bytes(), text.Size(), progress, mode);
    case teUtf8:
        return ReadText<TUtf8Text>(text.Bytes(), text.Size(), progress, mode);
    case teUtf16:
        break;
    }
    return ReadText<TUtf16Text>(text.Units(), text.Size(), progress, mode);
}

// One forward pass over a range of lines, and what it leaves behind.
struct TTraceReader::TScan
{
    TScan(qint64 from, qint64 to, TPodBuffer<TOrvoEvent>& events, std::vector<QString>& types,
          std::vector<QString>& methods)
        : From(from), To(to), Events(&events), Types(&types), Methods(&methods)
    {
    }

    qint64 From = 0; // a line start
    qint64 To = 0;
    TPodBuffer<TOrvoEvent>* Events = nullptr;
    std::vector<QString>* Types = nullptr;
    std::vector<QString>* Methods = nullptr;
    qint64 Lines = 0;
    qint64 End = 0;       // where the text read ends
    bool Stopped = false; // a NUL or a format error ended the text at End
    QString Error;
    bool AwaitingBody = false; // the last event has had no body line yet
    // Lines before the range's first header belong to the event before the
    // range: what they would do to it.
    TOrvoEvent Lead;
    bool HadLead = false;
};

// Reads the text in one pass, or, when it is large and two cores are there,
// as two halves at once that are then joined into exactly what one pass
// gives: the second half's first lines go to the first half's last event,
// its values are numbered after the first half's, and its progress reports
// follow the first half's.
template <typename TEnc>
QString TTraceReader::ReadText(const typename TEnc::TUnit* text, qint64 size,
                               const TProgressFn& progress, TScanMode mode)
{
    using T = typename TEnc::TUnit;
    TScan a(0, size, FLog.FEvents, FLog.FTypes, FLog.FMethods);
    qint64 split = -1;
    const bool wanted =
        mode == smTwoHalves || (mode == smAuto && size * qint64(sizeof(T)) >= (qint64(32) << 20) &&
                                std::thread::hardware_concurrency() >= 2);
    if (wanted && size > 1) {
        // Right after an LF a line always begins.
        const T* lf = std::find(text + size / 2, text + size, T('\n'));
        if (lf + 1 < text + size) split = lf + 1 - text;
    }
    // Room for more events than a trace of ordinary events holds, in huge
    // pages: filling it page by page would cost a fault every hundred events.
    // Room never touched costs nothing, and a file of tiny events grows it.
    FLog.FEvents.ReserveHuge(qMin<qint64>(size * qint64(sizeof(T)) / 48 + 1024, qint64(1) << 27));
    if (split < 0) {
        Read<TEnc>(text, a, progress);
        FLog.FTextEnd = a.End;
        FLog.FEvents.Squeeze();
        return a.Error;
    }
    TPodBuffer<TOrvoEvent> events;
    std::vector<QString> types, methods;
    TScan b(split, size, events, types, methods);
    a.To = split;
    events.ReserveHuge(
        qMin<qint64>((size - split) * qint64(sizeof(T)) / 48 + 1024, qint64(1) << 26));
    std::exception_ptr failure;
    std::thread second([&] {
        try {
            Read<TEnc>(text, b, nullptr);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        Read<TEnc>(text, a, progress);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (failure) std::rethrow_exception(failure);
    if (a.Stopped) {
        FLog.FTextEnd = a.End;
        FLog.FEvents.Squeeze();
        return a.Error;
    }
    Join(a, b);
    if (progress) {
        // The second half's reports, numbered on from the first half's lines.
        for (qint64 i = (a.Lines + 9999) / 10000 * 10000; i < a.Lines + b.Lines; i += 10000)
            progress(i + 1);
    }
    FLog.FTextEnd = b.End;
    FLog.FEvents.Squeeze();
    return b.Error;
}

void TTraceReader::Join(TScan& a, TScan& b)
{
    TPodBuffer<TOrvoEvent>& events = FLog.FEvents;
    if (b.HadLead && events.Size() > 0) {
        TOrvoEvent& last = events[events.Size() - 1];
        if (a.AwaitingBody) last.Level = b.Lead.Level;
        last.IsTable = last.IsTable || b.Lead.IsTable;
        last.CrLfOnly = last.CrLfOnly && b.Lead.CrLfOnly;
    }
    // Values first met in the second half are numbered after the first
    // half's, in their order.
    const std::vector<quint32> typeIds = Renumber(FLog.FTypes, *b.Types);
    const std::vector<quint32> methodIds = Renumber(FLog.FMethods, *b.Methods);
    // The second half's events move over piece by piece, each piece's old
    // pages given back at once, so that they are never held twice.
    TPodBuffer<TOrvoEvent>& more = *b.Events;
    constexpr qint64 Piece = (qint64(4) << 20) / qint64(sizeof(TOrvoEvent));
    for (qint64 at = 0; at < more.Size(); at += Piece) {
        const qint64 n = qMin(Piece, more.Size() - at);
        TOrvoEvent* out = events.Grow(n);
        for (qint64 i = 0; i < n; ++i) {
            out[i] = more[at + i];
            out[i].TypeId = typeIds[out[i].TypeId];
            out[i].MethodId = methodIds[out[i].MethodId];
        }
        events.Commit(n);
        more.Release(at, n);
    }
    more = TPodBuffer<TOrvoEvent>();
}

QString TTraceReader::ReadOn(qint64 from, qint64 to)
{
    const TTextStore& text = FLog.FText;
    // The last event's header may be read differently now: no split header is kept.
    for (TEventLog::TFieldCache& c : FLog.FFieldCache)
        c = TEventLog::TFieldCache();
    switch (text.Encoding()) {
    case teAnsi:
        return ReadOnText<TAnsiText>(text.Bytes(), from, to);
    case teUtf8:
        return ReadOnText<TUtf8Text>(text.Bytes(), from, to);
    case teUtf16:
        break;
    }
    return ReadOnText<TUtf16Text>(text.Units(), from, to);
}

template <typename TEnc>
QString TTraceReader::ReadOnText(const typename TEnc::TUnit* text, qint64 from, qint64 to)
{
    TPodBuffer<TOrvoEvent>& events = FLog.FEvents;
    // Events from the resumed line on are read again.
    qint64 kept = events.Size();
    while (kept > 0 && events[kept - 1].HeaderPos >= from)
        --kept;
    // A header line read without its line end may have been cut: a value
    // first met in it goes, unless an event before it has it too.
    for (qint64 i = kept; i < events.Size(); ++i) {
        if (events[i].HeaderEnd != 0) continue;
        const auto drop = [&](std::vector<QString>& pool, quint32 TOrvoEvent::*id) {
            const quint32 v = events[i].*id;
            if (v + 1 != pool.size()) return;
            for (qint64 j = i - 1; j >= 0; --j)
                if (events[j].*id == v) return;
            pool.pop_back();
        };
        drop(FLog.FTypes, &TOrvoEvent::TypeId);
        drop(FLog.FMethods, &TOrvoEvent::MethodId);
    }
    // A mark on the event read again stays on it.
    const bool marked = kept < events.Size() && events[kept].Selected;
    const qint64 markedAt = kept < events.Size() ? events[kept].HeaderPos : -1;
    events.Truncate(kept);
    std::vector<QString> types, methods;
    TScan scan(from, to, events, types, methods);
    Read<TEnc>(text, scan, nullptr);
    // Values met now are numbered on from those known, as one pass would.
    const std::vector<quint32> typeIds = Renumber(FLog.FTypes, types);
    const std::vector<quint32> methodIds = Renumber(FLog.FMethods, methods);
    for (qint64 i = kept; i < events.Size(); ++i) {
        events[i].TypeId = typeIds[events[i].TypeId];
        events[i].MethodId = methodIds[events[i].MethodId];
    }
    if (kept < events.Size() && events[kept].HeaderPos == markedAt) events[kept].Selected = marked;
    FLog.FTextEnd = scan.End;
    return scan.Error;
}

template <typename TEnc>
void TTraceReader::Read(const typename TEnc::TUnit* text, TScan& scan, const TProgressFn& progress)
{
    using T = typename TEnc::TUnit;
    TInterner<TEnc> types(*scan.Types), methods(*scan.Methods);
    TPodBuffer<TOrvoEvent>& events = *scan.Events;
    // A range after the first starts inside an event of the range before.
    TOrvoEvent* current = scan.From > 0 ? &scan.Lead : nullptr;
    bool firstBody = current != nullptr;
    const T* const end = text + scan.To;
    qint64 pos = scan.From;
    qint64 line = 0;
    qint64 untilProgress = 0; // lines left before the next progress report
    TFieldSpan f[10];         // a header's fields: all ten are written before they are read
    while (pos < scan.To) {
        const T* const s = text + pos;
        bool maybeTable = false;
        int fields = 0; // of a header candidate; -1: split it by the full rules
        bool candidate = scan.To - pos > 24 && s[23] == '\t';
        const T* const stop =
            candidate ? ScanHeader(s, end, f, fields) : FindLineEnd(s, end, maybeTable);
        const qint64 len = stop - s;
        if (candidate && !TEnc::IsHeader(s, len)) {
            candidate = false; // a short line, or a UTF-8 one whose 24th unit is elsewhere
            FindLineEnd(s, end, maybeTable);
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
        if (untilProgress == 0) {
            if (progress) progress(line + 1);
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
    scan.AwaitingBody = firstBody && current != &scan.Lead;
}

// Sorts the distinct spellings once: in order of first appearance, stably by
// the collation, so that of the spellings that compare equal (letter case
// ignored) the first met comes first and names the group.
void TTraceReader::BuildTypeList()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const std::vector<QString>& types = FLog.FTypes;
    std::vector<QString> texts;
    texts.reserve(types.size());
    for (const QString& t : types)
        texts.push_back(t.isEmpty() ? EmptyTypeText : t);
    std::vector<quint32> order(types.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    std::function<int(quint32, quint32)> compare;
    std::vector<QCollatorSortKey> keys;
    // Sort keys are much faster to compare, but only ICU's fold letter case;
    // the C locale's are the plain text.
    if (collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("A"))) == 0) {
        keys.reserve(texts.size());
        for (const QString& t : texts)
            keys.push_back(collator.sortKey(t));
        compare = [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]); };
    } else {
        compare = [&](quint32 a, quint32 b) { return collator.compare(texts[a], texts[b]); };
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](quint32 a, quint32 b) { return compare(a, b) < 0; });
    QStringList& list = FLog.FTypeList;
    list.clear();
    FLog.FTypeGroup.assign(types.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
        const quint32 i = order[k];
        if (k == 0 || compare(order[k - 1], i) != 0) list.append(texts[i]);
        FLog.FTypeGroup[i] = int(list.size() - 1);
    }
}
