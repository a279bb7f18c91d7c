// SPDX-License-Identifier: GPL-3.0-or-later

#include "traceformat.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TraceFormat {

namespace {

#if defined(__SSE2__)
// Characters per vector, and bit masks of TABs and quotes in one vector
// (one bit per character).
template <typename T> constexpr int Lanes = 16 / int(sizeof(T));

inline void Marks(const uchar* s, unsigned& tabs, unsigned& quotes)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    tabs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
    quotes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
}

inline void Marks(const char16_t* s, unsigned& tabs, unsigned& quotes)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Packing the 16-bit compare results to bytes keeps one bit per unit.
    const __m128i t = _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\t'));
    const __m128i q = _mm_cmpeq_epi16(v, _mm_set1_epi16(u'"'));
    tabs = unsigned(_mm_movemask_epi8(_mm_packs_epi16(t, _mm_setzero_si128())));
    quotes = unsigned(_mm_movemask_epi8(_mm_packs_epi16(q, _mm_setzero_si128())));
}
#endif

// The common header: no quote anywhere, so fields are just the runs between
// TABs. Returns -1 when the line holds a quote and needs the full rules. The
// TAB that ends field maxFields - 1 starts one more: the count is then known
// to pass maxFields, and the rest of the line is not read.
template <typename T> int SplitPlain(const T* s, qint64 len, TFieldSpan* spans, int maxFields)
{
    TPlainCut cut{spans, maxFields};
    qint64 i = 0;
#if defined(__SSE2__)
    for (; i + Lanes<T> <= len; i += Lanes<T>) {
        unsigned tabs, quotes;
        Marks(s + i, tabs, quotes);
        if (quotes) return -1;
        cut.Tabs(tabs, i);
        if (cut.Count >= maxFields) return maxFields + 1;
    }
#endif
    for (; i < len; ++i) {
        if (s[i] == '"') return -1;
        if (s[i] == '\t') {
            cut.Tab(i);
            if (cut.Count >= maxFields) return maxFields + 1;
        }
    }
    return cut.End(len);
}

// The whole rule, quotes and all.
template <typename T> int SplitByRules(const T* s, qint64 len, TFieldSpan* spans, int maxFields)
{
    int count = 0;
    auto add = [&](qint64 start, qint64 n, bool quoted) {
        if (count < maxFields) spans[count] = {start, n, quoted};
        ++count;
    };
    qint64 i = 0;
    while (count <= maxFields) {
        if (i < len && s[i] == '"') {
            // Quoted: up to the next single quote; a doubled quote is data.
            qint64 j = i + 1;
            while (j < len) {
                if (s[j] == '"') {
                    if (j + 1 < len && s[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            add(i + 1, j - (i + 1), true);
            if (j >= len) return count; // never closed: swallowed the rest
            i = j + 1;
            if (i >= len) return count;
            if (s[i] != '\t') {
                // What follows the closing quote up to the next TAB is a field too.
                qint64 k = i;
                while (k < len && s[k] != '\t')
                    ++k;
                add(i, k - i, false);
                if (k >= len) return count;
                i = k;
            }
            i += 1; // past the TAB
            continue;
        }
        qint64 k = i;
        while (k < len && s[k] != '\t')
            ++k;
        add(i, k - i, false);
        if (k >= len) return count;
        i = k + 1; // a TAB at the very end leaves an empty last field
    }
    return count;
}

} // namespace

template <typename T> int SplitFields(const T* s, qint64 len, TFieldSpan* spans, int maxFields)
{
    const int plain = SplitPlain(s, len, spans, maxFields);
    if (plain >= 0) return plain;
    return std::min(SplitByRules(s, len, spans, maxFields), maxFields + 1);
}

int SplitFields(QStringView line, TFieldSpan* spans, int maxFields)
{
    return SplitFields(reinterpret_cast<const char16_t*>(line.utf16()), line.size(), spans,
                       maxFields);
}

// A quoted field's raw units with each doubled quote read as one.
template <typename T>
std::basic_string_view<T> Undoubled(std::basic_string_view<T> raw, std::basic_string<T>& buffer)
{
    if (raw.find(T('"')) == raw.npos) return raw;
    buffer.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        buffer.push_back(raw[i]);
        if (raw[i] == T('"') && i + 1 < raw.size() && raw[i + 1] == T('"')) ++i;
    }
    return buffer;
}

QString FieldValue(QStringView line, const TFieldSpan& span)
{
    const QStringView raw = line.mid(span.Start, span.Len);
    if (!span.Quoted) return raw.toString();
    return Unquote(raw);
}

QString Unquote(QStringView raw)
{
    std::u16string buffer;
    const std::u16string_view v =
        FieldUnits(reinterpret_cast<const char16_t*>(raw.utf16()), {0, raw.size(), true}, buffer);
    return QString(reinterpret_cast<const QChar*>(v.data()), qsizetype(v.size()));
}

template <typename T> qint32 ReadInt(const T* text, qint64 n, qint32 def)
{
    qint64 i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n) return def;
    quint64 v = 0;
    for (; i < n; ++i) {
        const unsigned c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return def;
        v = v * (hex ? 16 : 10) + d;
        if (v > 0xFFFFFFFFull) return def;
    }
    if (hex) {
        // A hexadecimal value is a 32-bit pattern: $FFFFFFFF is -1.
        const qint32 pattern = qint32(quint32(v));
        return negative ? qint32(0u - quint32(pattern)) : pattern;
    }
    if (negative) return v <= 0x80000000ull ? qint32(-qint64(v)) : def;
    return v <= 0x7FFFFFFFull ? qint32(v) : def;
}

qint32 ReadInt(QStringView text, qint32 def)
{
    return ReadInt(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), def);
}

template <typename T> qint32 ReadNestLevel(const T* line, qint64 n)
{
    static constexpr char Marker[] = "@nestlevel=";
    constexpr int MarkerLen = 11;
    int matched = 0;
    // Most first lines hold no '@' at all: find the first one fast.
    qint64 i = std::find(line, line + n, T('@')) - line;
    // The marker as servers write it, "@NestLevel=" and a few digits and "@",
    // where the first "@" is: no earlier marker can begin before that "@".
    static constexpr char Written[] = "@NestLevel=";
    if (n - i > MarkerLen + 1) {
        int k = 0;
        while (k < MarkerLen && line[i + k] == T(Written[k]))
            ++k;
        if (k == MarkerLen) {
            qint64 j = i + MarkerLen;
            qint32 v = 0;
            for (; j < n && j - (i + MarkerLen) < 9; ++j) {
                const unsigned d = unsigned(line[j]) - '0';
                if (d > 9) break;
                v = v * 10 + qint32(d);
            }
            if (j > i + MarkerLen && j < n && line[j] == T('@')) return v;
        }
    }
    for (; i < n && matched < MarkerLen; ++i) {
        unsigned c = line[i];
        if (c == ' ') continue;
        if (c >= 'A' && c <= 'Z') c += 32;
        if (c == unsigned(Marker[matched]))
            ++matched;
        else
            matched = c == '@' ? 1 : 0; // '@' only starts the marker
    }
    if (matched < MarkerLen) return 1;
    // The value, spaces removed and A-Z folded; a long one is no number.
    const qint64 valueStart = i;
    char16_t value[64];
    int len = 0;
    for (; i < n; ++i) {
        unsigned c = line[i];
        if (c == ' ') continue;
        if (c == '@') break;
        if (c >= 'A' && c <= 'Z') c += 32;
        if (len < 64) value[len] = char16_t(c);
        ++len;
    }
    if (i >= n) return 1; // no closing '@'
    if (len <= 64) return ReadInt(value, len, 1);
    // A long value (leading zeros, say): gather it whole.
    QString longValue;
    for (qint64 k = valueStart; k < i; ++k) {
        unsigned c = line[k];
        if (c == ' ') continue;
        if (c >= 'A' && c <= 'Z') c += 32;
        longValue.append(QChar(char16_t(c)));
    }
    return ReadInt(longValue, 1);
}

qint32 ReadNestLevel(QStringView line)
{
    return ReadNestLevel(reinterpret_cast<const char16_t*>(line.utf16()), line.size());
}

template std::u16string_view Undoubled(std::u16string_view, std::u16string&);
template std::basic_string_view<uchar> Undoubled(std::basic_string_view<uchar>,
                                                 std::basic_string<uchar>&);
template int SplitFields<char16_t>(const char16_t*, qint64, TFieldSpan*, int);
template int SplitFields<uchar>(const uchar*, qint64, TFieldSpan*, int);
template qint32 ReadInt<char16_t>(const char16_t*, qint64, qint32);
template qint32 ReadInt<uchar>(const uchar*, qint64, qint32);
template qint32 ReadNestLevel<char16_t>(const char16_t*, qint64);
template qint32 ReadNestLevel<uchar>(const uchar*, qint64);

} // namespace TraceFormat
