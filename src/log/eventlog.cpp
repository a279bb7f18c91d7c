// SPDX-License-Identifier: GPL-3.0-or-later

#include "eventlog.h"

#include "textdecoder.h"
#include "textsearch.h"

#include <QCollator>
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace TraceFormat;

namespace {

#if defined(__SSE2__)
// What the UTF-8 bytes of the lanes marked 1 in one add to their count as
// UTF-16 units: continuation bytes (10xxxxxx) nothing, 4-byte leads one
// more. Summed by absolute differences (no population count instruction
// in the base x86-64 set).
inline qint64 Utf8ExtraUnits(__m128i v, __m128i one)
{
    const __m128i cont = _mm_and_si128(
        _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80))),
        one);
    const __m128i four = _mm_and_si128(
        _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xF8))), _mm_set1_epi8(char(0xF0))),
        one);
    const __m128i zero = _mm_setzero_si128();
    const __m128i sums = _mm_sub_epi64(_mm_sad_epu8(four, zero), _mm_sad_epu8(cont, zero));
    return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}
#endif

// Moves s over whole characters of an event's stored text, counting the
// text's units in t: a line end (CR, LF or CR LF) is two units, a UTF-8
// sequence one or, above U+FFFF, two. While to the limit: characters that
// begin before it (whole false) or end at or before it (whole true).
template <typename T, bool Utf8>
void Walk(const T*& s, const T* end, qint64& t, qint64 limit, bool whole)
{
    while (s < end) {
#if defined(__SSE2__)
        // A block without line ends: its units at once, when it lies well
        // before the limit.
        constexpr int Lanes = 16 / int(sizeof(T));
        if (end - s >= Lanes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            unsigned breaks;
            qint64 units = Lanes;
            if constexpr (sizeof(T) == 1) {
                breaks = unsigned(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
                if constexpr (Utf8) units = 16 + Utf8ExtraUnits(v, _mm_set1_epi8(1));
            } else {
                breaks = unsigned(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\r')),
                                                   _mm_cmpeq_epi16(v, _mm_set1_epi16('\n')))));
            }
            if (!breaks && t + units < limit) {
                s += Lanes;
                t += units;
                continue;
            }
            // The units before the first line end at once: a line's last
            // block would else go one unit at a time. The text is valid
            // UTF-8, and no sequence holds a CR or LF byte, so a sequence
            // never straddles the line end.
            const int before = breaks ? __builtin_ctz(breaks) / int(sizeof(T)) : 0;
            if (before > 0) {
                units = before;
                if constexpr (Utf8) {
                    alignas(16) static constexpr char Ones[32] = {1, 1, 1, 1, 1, 1, 1, 1,
                                                                  1, 1, 1, 1, 1, 1, 1, 1};
                    units += Utf8ExtraUnits(
                        v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Ones + 16 - before)));
                }
                if (t + units < limit) {
                    s += before;
                    t += units;
                }
            }
        }
#endif
        const unsigned c = s[0];
        qint64 k = 1, w = 1;
        if (c == '\r') {
            k = s + 1 < end && s[1] == '\n' ? 2 : 1;
            w = 2;
        } else if (c == '\n') {
            w = 2;
        } else if constexpr (Utf8) {
            if (TextDecoder::IsUtf8Continuation(uchar(c))) {
                ++s; // the rest of a sequence counted with its lead
                continue;
            }
            k = qMin<qint64>(TextDecoder::Utf8SequenceBytes(uchar(c)), end - s);
            w = TextDecoder::Utf8SequenceUnits(uchar(c));
        }
        if (whole ? t + w > limit : t >= limit) return;
        s += k;
        t += w;
    }
}

// Breaks of a TEventText, as kept in FBreaks.
enum { bkCr = 0, bkLf = 1, bkSeparator = 2 };
// Stored units between two anchors of a TEventText, at least.
constexpr qint64 KAnchorGap = 4096;

// The text never holds a NUL (one ends the file's text), except where a file
// cut short under the mapping now reads as zeros: what was lost shows as
// nothing rather than as NULs.
QString UpToNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    return text;
}

} // namespace

qint64 TEventLog::TextEnd(const TOrvoEvent& e) const
{
    const qint64 i = Index(e);
    return i + 1 < FEvents.Size() ? FEvents[i + 1].HeaderPos : FTextEnd;
}

QString TEventLog::Text(const TOrvoEvent& e) const
{
    const qint64 pos = e.TextPos();
    const QString stored = UpToNul(FText.Decode(pos, TextEnd(e) - pos));
    return e.CrLfOnly ? stored : TextDecoder::WithCrLf(stored);
}

// Arg is the first ArgLen characters of Text; Msg the MsgLen characters after
// it. Both are clamped to the text: a start at or before the first character
// counts as the first (without shortening), one past the end or a negative
// length gives nothing.
std::pair<qint64, qint64> TEventLog::ArgRange(const TOrvoEvent& e, qint64 textLen)
{
    return {0, qBound(qint64(0), qint64(e.ArgLen), textLen)};
}

std::pair<qint64, qint64> TEventLog::MsgRange(const TOrvoEvent& e, qint64 textLen)
{
    const qint64 start = qMax<qint64>(0, e.ArgLen); // 0-based
    if (start >= textLen || e.MsgLen < 0) return {0, 0};
    return {start, qMin<qint64>(e.MsgLen, textLen - start)};
}

QString TEventLog::Arg(const TOrvoEvent& e) const
{
    if (Direct(e)) {
        const auto [pos, len] = ArgRange(e, TextEnd(e) - e.TextPos());
        return UpToNul(FText.Decode(e.TextPos() + pos, len));
    }
    const QString text = Text(e);
    const auto [pos, len] = ArgRange(e, text.size());
    return text.mid(pos, len);
}

QString TEventLog::Msg(const TOrvoEvent& e) const
{
    if (Direct(e)) {
        const auto [pos, len] = MsgRange(e, TextEnd(e) - e.TextPos());
        return UpToNul(FText.Decode(e.TextPos() + pos, len));
    }
    const QString text = Text(e);
    const auto [pos, len] = MsgRange(e, text.size());
    return text.mid(pos, len);
}

TEventText TEventLog::TextOf(const TOrvoEvent& e) const
{
    TEventText t;
    t.FText = FText;
    t.FBegin = e.TextPos();
    t.FEnd = qMax(t.FBegin, TextEnd(e));
    t.FConvert = !e.CrLfOnly;
    t.FDirect = e.CrLfOnly && FText.Encoding() != teUtf8;
    switch (FText.Encoding()) {
    case teAnsi:
        t.Scan<uchar, false>(FText.Bytes());
        break;
    case teUtf8:
        t.Scan<uchar, true>(FText.Bytes());
        break;
    case teUtf16:
        t.Scan<char16_t, false>(FText.Units());
        break;
    }
    t.FArg = ArgRange(e, t.FSize);
    t.FMsg = MsgRange(e, t.FSize);
    return t;
}

// One pass over the stored units: the text's length, its breaks, anchors
// to read on from, and where a NUL ends it. Runs of units that are neither
// a line end, a NUL nor (a lead of) U+2028 pass a vector at a time.
template <typename T, bool Utf8> void TEventText::Scan(const T* text)
{
    const T* s = text + FBegin;
    const T* end = text + FEnd;
    const T* anchored = s;
    qint64 t = 0;
    bool lineEnded = false; // the last character was a line end
    FAnchors.emplace_back(0, FBegin);
    while (s < end) {
#if defined(__SSE2__)
        constexpr int Lanes = 16 / int(sizeof(T));
        if (end - s >= Lanes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            unsigned special;
            if constexpr (sizeof(T) == 1) {
                __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
                m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
                if constexpr (Utf8)
                    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xE2))));
                special = unsigned(_mm_movemask_epi8(m));
            } else {
                __m128i m = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\r')),
                                         _mm_cmpeq_epi16(v, _mm_set1_epi16('\n')));
                m = _mm_or_si128(m, _mm_cmpeq_epi16(v, _mm_setzero_si128()));
                m = _mm_or_si128(m, _mm_cmpeq_epi16(v, _mm_set1_epi16(short(0x2028))));
                special = unsigned(_mm_movemask_epi8(m));
            }
            const int plain = special ? __builtin_ctz(special) / int(sizeof(T)) : Lanes;
            if (plain > 0) {
                qint64 units = plain;
                if constexpr (Utf8) {
                    // Summed over the plain lanes (ASCII needs none of it).
                    if (unsigned(_mm_movemask_epi8(v)) & ((1u << plain) - 1)) {
                        const __m128i lanes = _mm_cmplt_epi8(
                            _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                            _mm_set1_epi8(char(plain)));
                        units += Utf8ExtraUnits(v, _mm_and_si128(lanes, _mm_set1_epi8(1)));
                    }
                }
                s += plain;
                t += units;
                lineEnded = false;
                if (!FDirect && s - anchored >= KAnchorGap && s < end &&
                    (!Utf8 || !TextDecoder::IsUtf8Continuation(uchar(*s)))) {
                    FAnchors.emplace_back(t, s - text);
                    anchored = s;
                }
                continue;
            }
        }
#endif
        const unsigned c = s[0];
        if (c == 0) {
            end = s; // what follows a NUL is no text
            break;
        }
        if (c == '\r' || c == '\n') {
            if (FDirect) {
                FBreaks.push_back(t << 2 | (c == '\r' ? bkCr : bkLf));
                ++t;
                ++s;
            } else {
                // Written CR LF, whichever it was.
                FBreaks.push_back(t << 2 | bkCr);
                FBreaks.push_back((t + 1) << 2 | bkLf);
                t += 2;
                s += c == '\r' && s + 1 < end && s[1] == '\n' ? 2 : 1;
            }
            lineEnded = true;
        } else {
            lineEnded = false;
            if constexpr (Utf8) {
                if (TextDecoder::IsUtf8Continuation(uchar(c))) { // a stray one, as Walk counts it
                    ++s;
                    continue;
                }
                const qint64 k = qMin<qint64>(TextDecoder::Utf8SequenceBytes(uchar(c)), end - s);
                if (c == 0xE2 && k == 3 && s[1] == 0x80 && s[2] == 0xA8) {
                    FBreaks.push_back(t << 2 | bkSeparator);
                    FSeparators = true;
                }
                s += k;
                t += TextDecoder::Utf8SequenceUnits(uchar(c));
            } else {
                if (sizeof(T) == 2 && c == 0x2028) {
                    FBreaks.push_back(t << 2 | bkSeparator);
                    FSeparators = true;
                }
                ++s;
                ++t;
            }
        }
        if (!FDirect && s - anchored >= KAnchorGap && s < end) {
            FAnchors.emplace_back(t, s - text);
            anchored = s;
        }
    }
    FEnd = end - text;
    FSize = t;
    if (FConvert && t > 0 && !lineEnded) {
        FClosed = true;
        FBreaks.push_back(t << 2 | bkCr);
        FBreaks.push_back((t + 1) << 2 | bkLf);
        FSize += 2;
    }
}

char16_t TEventText::BreakUnit(qsizetype i) const
{
    switch (FBreaks[size_t(i)] & 3) {
    case bkCr:
        return u'\r';
    case bkLf:
        return u'\n';
    }
    return char16_t(0x2028);
}

QString TEventText::StoredText(qint64 pos, qint64 len) const
{
    const QString text = FText.Decode(pos, len);
    return FConvert ? TextDecoder::LineEndsAsCrLf(text) : text;
}

QString TEventText::Mid(qint64 from, qint64 len) const
{
    from = qBound<qint64>(0, from, FSize);
    len = qBound<qint64>(0, len, FSize - from);
    if (len == 0) return {};
    if (FDirect) return FText.Decode(FBegin + from, len);
    QString out;
    switch (FText.Encoding()) {
    case teAnsi:
        out = MidOf<uchar, false>(FText.Bytes(), from, len);
        break;
    case teUtf8:
        out = MidOf<uchar, true>(FText.Bytes(), from, len);
        break;
    case teUtf16:
        out = MidOf<char16_t, false>(FText.Units(), from, len);
        break;
    }
    // Only a file changed under the mapping could make them differ.
    if (out.size() != len) out.resize(len, QChar(0xFFFD));
    return out;
}

// From the nearest anchor to the piece: whole characters are decoded, and
// one of two units (a line end, a pair) cut by either end gives its half.
template <typename T, bool Utf8>
QString TEventText::MidOf(const T* text, qint64 from, qint64 len) const
{
    const qint64 stored = FSize - (FClosed ? 2 : 0);
    const qint64 to = from + len;
    QString out;
    out.reserve(len);
    if (from < stored) {
        const auto anchor =
            std::upper_bound(FAnchors.begin(), FAnchors.end(), from,
                             [](qint64 at, const auto& a) { return at < a.first; }) -
            1;
        const T* s = text + anchor->second;
        const T* const end = text + FEnd;
        qint64 t = anchor->first;
        const qint64 upTo = qMin(to, stored);
        // The character at s, whole, and the units of it within [from, upTo).
        const auto half = [&] {
            const T* c = s;
            const qint64 at = t;
            Walk<T, Utf8>(s, end, t, at + 1, false);
            const QString whole = StoredText(c - text, s - c);
            const qint64 first = qMax(from, at);
            return QStringView(whole).mid(first - at, qMin(upTo, t) - first).toString();
        };
        Walk<T, Utf8>(s, end, t, from, true);
        if (t < from && s < end) out.append(half());
        if (t < upTo && s < end) {
            const T* start = s;
            Walk<T, Utf8>(s, end, t, upTo, true);
            out.append(StoredText(start - text, s - start));
            if (t < upTo && s < end) out.append(half());
        }
    }
    if (to > stored) {
        const qint64 first = qMax(from, stored);
        out.append(QStringView(u"\r\n").mid(first - stored, to - first));
    }
    return out;
}

std::pair<qint64, qint64> TEventLog::StoredSpan(const TOrvoEvent& e, qint64 from, qint64 to,
                                                bool* exact) const
{
    const qint64 pos = e.TextPos();
    qint64 t = 0;
    const auto span = [&](const auto* text, auto walk) {
        const auto* s = text + pos;
        const auto* const end = text + TextEnd(e);
        walk(s, end, t, from, false);
        const auto* start = s;
        if (exact) *exact = t == from || s == end;
        walk(s, end, t, to, true);
        if (exact) *exact = *exact && (t == to || s == end);
        return std::pair<qint64, qint64>(start - text, s - start);
    };
    switch (FText.Encoding()) {
    case teAnsi:
        return span(FText.Bytes(), Walk<uchar, false>);
    case teUtf8:
        return span(FText.Bytes(), Walk<uchar, true>);
    case teUtf16:
        break;
    }
    return span(FText.Units(), Walk<char16_t, false>);
}

bool TEventLog::MsgContains(const TOrvoEvent& e, const TAsciiFoldSearch& search) const
{
    return PartContains(e, search, false);
}

bool TEventLog::ArgContains(const TOrvoEvent& e, const TAsciiFoldSearch& search) const
{
    return PartContains(e, search, true);
}

bool TEventLog::PartContains(const TOrvoEvent& e, const TAsciiFoldSearch& search, bool arg) const
{
    if (Direct(e)) {
        const qint64 textLen = TextEnd(e) - e.TextPos();
        const auto [pos, len] = arg ? ArgRange(e, textLen) : MsgRange(e, textLen);
        if (FText.IsWide()) return search.In(QStringView(FText.Units() + e.TextPos() + pos, len));
        return search.In(FText.Bytes() + e.TextPos() + pos, len);
    }
    if (!search.FitsStoredText()) return search.In(arg ? Arg(e) : Msg(e));
    const auto in = [&](qint64 pos, qint64 len) {
        switch (FText.Encoding()) {
        case teAnsi:
            return search.In(FText.Bytes() + pos, len);
        case teUtf8:
            return search.InUtf8(FText.Bytes() + pos, len);
        case teUtf16:
            break;
        }
        return search.In(QStringView(FText.Units() + pos, len));
    };
    // The part lies within the text: most events miss there already, without
    // counting which stored units make up the part.
    if (FText.Encoding() == teUtf8) {
        // Units counted only as far as the first occurrence in the part.
        const qint64 first =
            search.IndexInUtf8(FText.Bytes() + e.TextPos(), TextEnd(e) - e.TextPos());
        if (first < 0) return false;
        if (arg) return e.ArgLen > 0 && Utf8SpanHolds(e, 0, e.ArgLen, search, first);
        const qint64 start = qMax<qint64>(0, e.ArgLen);
        return e.MsgLen >= 0 && Utf8SpanHolds(e, start, start + e.MsgLen, search, first);
    }
    if (!in(e.TextPos(), TextEnd(e) - e.TextPos())) return false;
    const auto [pos, len] = StoredUnits(e, arg);
    return in(pos, len);
}

// The part's stored bytes are those StoredSpan gives; an occurrence that
// starts in them lies in them when it ends within them, and a later one
// ends later still.
bool TEventLog::Utf8SpanHolds(const TOrvoEvent& e, qint64 from, qint64 to,
                              const TAsciiFoldSearch& search, qint64 first) const
{
    const uchar* const text = FText.Bytes() + e.TextPos();
    const uchar* s = text;
    const uchar* const end = FText.Bytes() + TextEnd(e);
    qint64 t = 0;
    Walk<uchar, true>(s, end, t, from, false);
    // The text's first occurrence is the part's when the part starts before it.
    const qint64 at = text + first >= s ? text + first - s : search.IndexInUtf8(s, end - s);
    if (at < 0) return false;
    // The needle holds no line end and whole characters, so its end is a
    // character's end that no CR LF pair straddles.
    const uchar* const hitEnd = s + at + search.Utf8Size();
    Walk<uchar, true>(s, hitEnd, t, to, true);
    return s == hitEnd;
}

std::pair<qint64, qint64> TEventLog::StoredUnits(const TOrvoEvent& e, bool arg) const
{
    if (arg) return e.ArgLen <= 0 ? std::pair<qint64, qint64>(0, 0) : StoredSpan(e, 0, e.ArgLen);
    const qint64 start = qMax<qint64>(0, e.ArgLen);
    return e.MsgLen < 0 ? std::pair<qint64, qint64>(0, 0) : StoredSpan(e, start, start + e.MsgLen);
}

std::pair<qint64, qint64> TEventLog::StoredPart(const TOrvoEvent& e, bool arg) const
{
    if (!e.CrLfOnly) return {-1, 0};
    if (Direct(e)) {
        const qint64 textLen = TextEnd(e) - e.TextPos();
        const auto [pos, len] = arg ? ArgRange(e, textLen) : MsgRange(e, textLen);
        return {e.TextPos() + pos, len};
    }
    // A length that cuts a CR LF pair or a surrogate pair: the stored units
    // wholly inside would drop the half that the part holds.
    if (arg ? e.ArgLen <= 0 : e.MsgLen < 0) return {0, 0};
    const qint64 from = arg ? 0 : qMax<qint64>(0, e.ArgLen);
    bool exact = false;
    const auto span = StoredSpan(e, from, from + (arg ? e.ArgLen : e.MsgLen), &exact);
    return exact ? span : std::pair<qint64, qint64>(-1, 0);
}

QString TEventLog::HeaderField(const TOrvoEvent& e, THeaderField f) const
{
    if (f == hfEvtType) return EvtType(e);
    if (f == hfMethod) return Method(e);
    std::array<TFieldSpan, 10> spans;
    if (FText.IsWide())
        SplitFields(FText.Units() + e.HeaderPos, e.HeaderLen(), spans.data(), 10);
    else
        SplitFields(FText.Bytes() + e.HeaderPos, e.HeaderLen(), spans.data(), 10);
    const TFieldSpan& span = spans[size_t(f)];
    QString value = UpToNul(FText.Decode(e.HeaderPos + span.Start, span.Len));
    if (span.Quoted) value = Unquote(value);
    if (f == hfEvtTime) value.truncate(19);
    return value;
}

TEventLog::TFieldCache& TEventLog::FieldsOf(const TOrvoEvent& e) const
{
    const qint64 i = Index(e);
    for (TFieldCache& c : FFieldCache)
        if (c.Index == i) return c;
    TFieldCache& c = FFieldCache[size_t(FFieldCacheNext)];
    FFieldCacheNext = (FFieldCacheNext + 1) % int(FFieldCache.size());
    c = TFieldCache();
    c.Index = i;
    if (FText.IsWide())
        SplitFields(FText.Units() + e.HeaderPos, e.HeaderLen(), c.Spans.data(), 10);
    else
        SplitFields(FText.Bytes() + e.HeaderPos, e.HeaderLen(), c.Spans.data(), 10);
    return c;
}

QString TEventLog::Field(const TOrvoEvent& e, THeaderField f) const
{
    if (f == hfEvtType) return EvtType(e);
    if (f == hfMethod) return Method(e);
    TFieldCache& c = FieldsOf(e);
    if (!(c.Decoded & (1u << f))) {
        const TFieldSpan& span = c.Spans[size_t(f)];
        QString value = UpToNul(FText.Decode(e.HeaderPos + span.Start, span.Len));
        if (span.Quoted) value = Unquote(value);
        if (f == hfEvtTime) value.truncate(19);
        c.Values[size_t(f)] = value;
        c.Decoded |= 1u << f;
    }
    return c.Values[size_t(f)];
}

QString TEventLog::TimeStamp(const TOrvoEvent& e) const
{
    const TFieldSpan& span = FieldsOf(e).Spans[hfEvtTime];
    const QString value = UpToNul(FText.Decode(e.HeaderPos + span.Start, span.Len));
    return span.Quoted ? Unquote(value) : value;
}

std::vector<bool> TEventLog::GroupsMatching(const QStringList& texts) const
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The list is sorted by the same collation: a binary search per text.
    const auto less = [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    };
    std::vector<bool> result(size_t(FTypeList.size()), false);
    for (const QString& t : texts) {
        const auto it = std::lower_bound(FTypeList.begin(), FTypeList.end(), t, less);
        if (it != FTypeList.end() && collator.compare(*it, t) == 0)
            result[size_t(it - FTypeList.begin())] = true;
    }
    return result;
}
