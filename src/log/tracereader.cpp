#include "tracereader.h"

#include "textsearch.h"
#include "traceformat.h"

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

} // namespace

QString TTraceReader::ReadLines(const TProgressFn& progress)
{
    const char16_t* const text = FLog.FText.Data();
    const qint64 size = FLog.FText.Size();
    qint64 pos = 0;
    qint64 line = 0;
    qint64 untilProgress = 0; // lines left before the next progress report
    QString error;
    FTypeIndex.clear();
    FMethodIndex.clear();
    while (pos < size) {
        bool maybeTable;
        const char16_t* lf = FindLF(text + pos, text + size, maybeTable);
        const qint64 next = (lf - text) + 1;
        const qint64 len = next - 2 - pos; // without CR LF
        if (IsHeaderLine(text + pos, len)) {
            if (FCurrent) FinishEvent(pos);
            if (!ReadHeader(pos, len)) {
                error = FormatErrorText;
                // The lines after the bad header are never read: drop their text.
                FLog.FText.Truncate(pos);
                break;
            }
        } else if (FCurrent) {
            if (FFirstBody) {
                FFirstBody = false;
                FCurrent->Level = ReadNestLevel(QStringView(text + pos, len));
            }
            if (maybeTable && !FCurrent->IsTable)
                FCurrent->IsTable = TableMarker.In(QStringView(text + pos, len));
        }
        if (untilProgress == 0) {
            if (progress) progress(line + 1);
            untilProgress = 10000;
        }
        --untilProgress;
        ++line;
        pos = next;
    }
    if (FCurrent) FinishEvent(pos);
    FCurrent = nullptr;
    FLog.FText.Squeeze();
    FTypeIndex.clear();
    FMethodIndex.clear();
    return error;
}

bool TTraceReader::ReadHeader(qint64 pos, qint64 len)
{
    const QStringView line(FLog.FText.Data() + pos, len);
    TFieldSpan f[10];
    if (SplitFields(line, f, 10) != 10) return false;
    // Pointers into the events stay valid only until the next append.
    TOrvoEvent e;
    e.HeaderPos = pos;
    e.HeaderLen = quint32(qMin<qint64>(len, 0xFFFFFFFF));
    e.ArgLen = f[8].Quoted ? ReadInt(FieldValue(line, f[8]), 0)
                           : ReadInt(line.mid(f[8].Start, f[8].Len), 0);
    e.MsgLen = f[9].Quoted ? ReadInt(FieldValue(line, f[9]), 0)
                           : ReadInt(line.mid(f[9].Start, f[9].Len), 0);
    e.TypeId = Intern(FLog.FTypes, FTypeIndex, FLastType, line, f[hfEvtType]);
    e.MethodId = Intern(FLog.FMethods, FMethodIndex, FLastMethod, line, f[hfMethod]);
    *FLog.FEvents.Grow(1) = e;
    FLog.FEvents.Commit(1);
    FCurrent = &FLog.FEvents[FLog.FEvents.Size() - 1];
    FFirstBody = true;
    return true;
}

quint32 TTraceReader::Intern(std::vector<QString>& pool,
                             std::unordered_map<std::u16string_view, quint32>& index,
                             quint32& last, QStringView line, const TFieldSpan& span)
{
    QString quoted;
    QStringView value = line.mid(span.Start, span.Len);
    if (span.Quoted) {
        quoted = FieldValue(line, span);
        value = quoted;
    }
    // Neighbouring events mostly repeat a value: try the last one first.
    if (!pool.empty() && pool[last] == value) return last;
    const std::u16string_view key(reinterpret_cast<const char16_t*>(value.utf16()),
                                  size_t(value.size()));
    const auto it = index.find(key);
    if (it != index.end()) {
        last = it->second;
        return last;
    }
    pool.push_back(value.toString());
    last = quint32(pool.size() - 1);
    const QString& stored = pool.back();
    index.emplace(std::u16string_view(reinterpret_cast<const char16_t*>(stored.utf16()),
                                      size_t(stored.size())),
                  last);
    return last;
}

void TTraceReader::FinishEvent(qint64 textEnd)
{
    TOrvoEvent& e = *FCurrent;
    e.TextLen = qMax<qint64>(0, textEnd - e.TextPos());
}

void TTraceReader::BuildTypeList()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList& list = FLog.FTypeList;
    list.clear();
    // Exact spellings in order of first appearance; the first of a group
    // (equal ignoring case) names it.
    std::vector<QString> spelled;
    spelled.reserve(FLog.FTypes.size());
    for (const QString& t : FLog.FTypes) {
        const QString text = t.isEmpty() ? EmptyTypeText : t;
        spelled.push_back(text);
        const auto it = std::lower_bound(list.begin(), list.end(), text,
                                         [&](const QString& a, const QString& b) {
                                             return collator.compare(a, b) < 0;
                                         });
        if (it == list.end() || collator.compare(*it, text) != 0) list.insert(it, text);
    }
    FLog.FTypeGroup.assign(spelled.size(), 0);
    for (size_t i = 0; i < spelled.size(); ++i) {
        const auto it = std::lower_bound(list.begin(), list.end(), spelled[i],
                                         [&](const QString& a, const QString& b) {
                                             return collator.compare(a, b) < 0;
                                         });
        FLog.FTypeGroup[i] = int(it - list.begin());
    }
}
