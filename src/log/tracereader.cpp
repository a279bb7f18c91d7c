#include "tracereader.h"

#include "textsearch.h"

#include <QCollator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace TraceFormat;

namespace {

const TAsciiFoldSearch TableMarker(u"BusinessLog: Data from", false);
const QString EmptyTypeText = QStringLiteral("<Empty>");

// Position of the next LF at or after p (one always follows: the decoder
// ends every line with CR LF). Also tells whether the line up to it may hold
// the table marker (it has the marker's first letter), so that the marker
// search costs nothing on most lines.
inline const uchar* FindLF(const uchar* p, const uchar* end, bool& maybeTable)
{
    maybeTable = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i b = _mm_set1_epi8('B');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const unsigned bs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, b)));
        if (mask) {
            const unsigned at = unsigned(__builtin_ctz(mask));
            maybeTable |= (bs & ((1u << at) - 1)) != 0;
            return p + at;
        }
        maybeTable |= bs != 0;
        p += 16;
    }
#endif
    for (; p < end && *p != '\n'; ++p) maybeTable |= *p == 'B';
    return p;
}

inline const char16_t* FindLF(const char16_t* p, const char16_t* end, bool& maybeTable)
{
    maybeTable = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i b = _mm_set1_epi16(u'B');
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, lf)));
        const unsigned bs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, b)));
        if (mask) {
            const unsigned at = unsigned(__builtin_ctz(mask));
            maybeTable |= (bs & ((1u << at) - 1)) != 0;
            return p + (at >> 1);
        }
        maybeTable |= bs != 0;
        p += 8;
    }
#endif
    for (; p < end && *p != u'\n'; ++p) maybeTable |= *p == u'B';
    return p;
}

bool HasMarker(const uchar* line, qint64 len) { return TableMarker.In(line, len); }
bool HasMarker(const char16_t* line, qint64 len) { return TableMarker.In(QStringView(line, len)); }

QString ToQString(const uchar* p, qint64 n) { return Cp1251::Decode(p, n); }
QString ToQString(const char16_t* p, qint64 n) { return QString(reinterpret_cast<const QChar*>(p), n); }

// Hash of a stored value looked up by a view of the text.
template <typename T>
struct TViewHash
{
    using is_transparent = void;
    size_t operator()(std::basic_string_view<T> v) const
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
    }
};

} // namespace

// Gives each distinct value of a header field a number, in order of first
// appearance.
template <typename T>
class TTraceReader::TInterner
{
public:
    explicit TInterner(std::vector<QString>& pool) : FPool(pool) {}

    quint32 Id(const T* line, const TFieldSpan& span)
    {
        std::basic_string<T> unquoted;
        std::basic_string_view<T> value(line + span.Start, size_t(span.Len));
        if (span.Quoted && value.find(T('"')) != value.npos) {
            for (size_t i = 0; i < value.size(); ++i) {
                unquoted.push_back(value[i]);
                if (value[i] == T('"') && i + 1 < value.size() && value[i + 1] == T('"')) ++i;
            }
            value = unquoted;
        }
        // A small direct-mapped cache keyed by a cheap hash of the ends spares
        // the full hash for the few values that make up most of a trace.
        TSlot& slot = FCache[CheapHash(value) & (CacheSize - 1)];
        if (slot.Key && *slot.Key == value) return slot.Id;
        auto it = FIndex.find(value);
        if (it == FIndex.end()) {
            it = FIndex.emplace(std::basic_string<T>(value), quint32(FPool.size())).first;
            FPool.push_back(ToQString(value.data(), qint64(value.size())));
        }
        slot = {&it->first, it->second};
        return it->second;
    }

private:
    static constexpr size_t CacheSize = 256;
    struct TSlot
    {
        const std::basic_string<T>* Key = nullptr; // stable: node-based map
        quint32 Id = 0;
    };
    static size_t CheapHash(std::basic_string_view<T> v)
    {
        if (v.empty()) return 0;
        return v.size() * 31 + size_t(v.front()) * 7 + size_t(v.back()) * 3 + size_t(v[v.size() / 2]);
    }

    std::vector<QString>& FPool;
    std::unordered_map<std::basic_string<T>, quint32, TViewHash<T>, std::equal_to<>> FIndex;
    TSlot FCache[CacheSize];
};

QString TTraceReader::ReadLines(const TProgressFn& progress)
{
    TTextStore& text = FLog.FText;
    const QString error = text.IsWide() ? Read(text.UnitData(), text.Size(), progress)
                                        : Read(text.ByteData(), text.Size(), progress);
    text.Squeeze();
    return error;
}

template <typename T>
QString TTraceReader::Read(const T* text, qint64 size, const TProgressFn& progress)
{
    TInterner<T> types(FLog.FTypes), methods(FLog.FMethods);
    TOrvoEvent* current = nullptr;
    bool firstBody = false;
    // The current event's text ends where the next header (or the text) begins.
    const auto finish = [&](qint64 end) {
        if (current) current->TextLen = qMax<qint64>(0, end - current->TextPos());
    };
    qint64 pos = 0;
    qint64 line = 0;
    qint64 untilProgress = 0; // lines left before the next progress report
    while (pos < size) {
        bool maybeTable;
        const T* lf = FindLF(text + pos, text + size, maybeTable);
        const qint64 next = (lf - text) + 1;
        const qint64 len = next - 2 - pos; // without CR LF
        const T* s = text + pos;
        if (IsHeaderLine(s, len)) {
            finish(pos);
            TFieldSpan f[10];
            if (SplitFields(s, len, f, 10) != 10) {
                // The lines after the bad header are never read: drop their text.
                FLog.FText.Truncate(pos);
                current = nullptr;
                return FormatErrorText;
            }
            TOrvoEvent e;
            e.HeaderPos = pos;
            e.HeaderLen = quint32(qMin<qint64>(len, 0xFFFFFFFF));
            e.ArgLen = f[8].Quoted ? ReadInt(FieldValue(ToQString(s, len), f[8]), 0)
                                   : ReadInt(s + f[8].Start, f[8].Len, 0);
            e.MsgLen = f[9].Quoted ? ReadInt(FieldValue(ToQString(s, len), f[9]), 0)
                                   : ReadInt(s + f[9].Start, f[9].Len, 0);
            e.TypeId = types.Id(s, f[hfEvtType]);
            e.MethodId = methods.Id(s, f[hfMethod]);
            *FLog.FEvents.Grow(1) = e;
            FLog.FEvents.Commit(1);
            current = &FLog.FEvents[FLog.FEvents.Size() - 1];
            firstBody = true;
        } else if (current) {
            if (firstBody) {
                firstBody = false;
                current->Level = ReadNestLevel(s, len);
            }
            if (maybeTable && !current->IsTable) current->IsTable = HasMarker(s, len);
        }
        if (untilProgress == 0) {
            if (progress) progress(line + 1);
            untilProgress = 10000;
        }
        --untilProgress;
        ++line;
        pos = next;
    }
    finish(pos);
    return {};
}

void TTraceReader::BuildTypeList()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto less = [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; };
    QStringList& list = FLog.FTypeList;
    list.clear();
    // Exact spellings in order of first appearance; the first of a group
    // (equal ignoring case) names it.
    std::vector<QString> spelled;
    spelled.reserve(FLog.FTypes.size());
    for (const QString& t : FLog.FTypes) {
        const QString text = t.isEmpty() ? EmptyTypeText : t;
        spelled.push_back(text);
        const auto it = std::lower_bound(list.begin(), list.end(), text, less);
        if (it == list.end() || collator.compare(*it, text) != 0) list.insert(it, text);
    }
    FLog.FTypeGroup.assign(spelled.size(), 0);
    for (size_t i = 0; i < spelled.size(); ++i) {
        const auto it = std::lower_bound(list.begin(), list.end(), spelled[i], less);
        FLog.FTypeGroup[i] = int(it - list.begin());
    }
}
