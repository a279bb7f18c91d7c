#include "traceformat.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TraceFormat {

namespace {

// The common header: no quote anywhere, so fields are just the runs between
// TABs. Returns -1 when the line holds a quote and needs the full rules.
int SplitPlain(const char16_t* s, qint64 len, TFieldSpan* spans, int maxFields)
{
    int count = 0;
    qint64 start = 0;
    auto tab = [&](qint64 at) {
        if (count < maxFields) spans[count] = {start, at - start, false};
        ++count;
        start = at + 1;
    };
    qint64 i = 0;
#if defined(__SSE2__)
    const __m128i tabs = _mm_set1_epi16(u'\t');
    const __m128i quotes = _mm_set1_epi16(u'"');
    for (; i + 8 <= len; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, quotes))) return -1;
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, tabs)));
        while (mask) {
            tab(i + (__builtin_ctz(mask) >> 1));
            if (count > maxFields) return count;
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the unit
        }
    }
#endif
    for (; i < len; ++i) {
        if (s[i] == u'"') return -1;
        if (s[i] == u'\t') {
            tab(i);
            if (count > maxFields) return count;
        }
    }
    tab(len);
    return count;
}

} // namespace

int SplitFields(QStringView line, TFieldSpan* spans, int maxFields)
{
    const int plain = SplitPlain(reinterpret_cast<const char16_t*>(line.utf16()), line.size(),
                                 spans, maxFields);
    if (plain >= 0) return plain;
    const qint64 len = line.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(line.utf16());
    int count = 0;
    auto add = [&](qint64 start, qint64 n, bool quoted) {
        if (count < maxFields) spans[count] = {start, n, quoted};
        ++count;
    };
    qint64 i = 0;
    while (count <= maxFields) {
        if (i < len && s[i] == u'"') {
            // Quoted: up to the next single quote; a doubled quote is data.
            qint64 j = i + 1;
            while (j < len) {
                if (s[j] == u'"') {
                    if (j + 1 < len && s[j + 1] == u'"') {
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
            if (s[i] != u'\t') {
                // What follows the closing quote up to the next TAB is a field too.
                qint64 k = i;
                while (k < len && s[k] != u'\t') ++k;
                add(i, k - i, false);
                if (k >= len) return count;
                i = k;
            }
            i += 1; // past the TAB
            continue;
        }
        qint64 k = i;
        while (k < len && s[k] != u'\t') ++k;
        add(i, k - i, false);
        if (k >= len) return count;
        i = k + 1; // a TAB at the very end leaves an empty last field
    }
    return count;
}

QString FieldValue(QStringView line, const TFieldSpan& span)
{
    const QStringView raw = line.mid(span.Start, span.Len);
    if (!span.Quoted || !raw.contains(u'"')) return raw.toString();
    QString v;
    v.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        v.append(raw[i]);
        if (raw[i] == u'"' && i + 1 < raw.size() && raw[i + 1] == u'"') ++i;
    }
    return v;
}

qint32 ReadInt(QStringView text, qint32 def)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n) return def;
    quint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return def;
        v = v * (hex ? 16 : 10) + quint64(d);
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

qint32 ReadNestLevel(QStringView line)
{
    static constexpr char16_t Marker[] = u"@nestlevel=";
    constexpr int MarkerLen = 11;
    int matched = 0;
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (; i < n && matched < MarkerLen; ++i) {
        char16_t c = line[i].unicode();
        if (c == u' ') continue;
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c == Marker[matched])
            ++matched;
        else
            matched = c == u'@' ? 1 : 0; // '@' only starts the marker
    }
    if (matched < MarkerLen) return 1;
    QString value;
    for (; i < n; ++i) {
        char16_t c = line[i].unicode();
        if (c == u' ') continue;
        if (c == u'@') return ReadInt(value, 1);
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        value.append(QChar(c));
    }
    return 1; // no closing '@'
}

} // namespace TraceFormat
