#include "calltimes.h"

#include "eventlog.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace TraceFormat;

namespace {

template <typename T> bool SameAscii(const T* s, qint64 len, std::string_view word)
{
    if (len != qint64(word.size())) return false;
    for (qint64 i = 0; i < len; ++i)
        if (unsigned(s[i]) != unsigned(uchar(word[size_t(i)]))) return false;
    return true;
}

// A quoted field 0: its value, each doubled quote read as one. Only ASCII
// can make a time, so the units are taken one for one.
template <typename T> std::optional<qint64> QuotedTime(const T* s, qint64 len)
{
    std::u16string value;
    for (qint64 i = 0; i < len && value.size() < 40; ++i) {
        value.push_back(char16_t(s[i]));
        if (s[i] == '"') ++i;
    }
    return ParseEventTime(value.data(), qint64(value.size()));
}

#if defined(__SSE2__)
// Bits for the units of a block of 16 bytes that equal c.
template <typename T> unsigned Matches(const T* at, char c)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if constexpr (sizeof(T) == 1)
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
    // Two bits a unit: keep the low one.
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(c)))) & 0x5555u;
}
#endif

// The first six fields of a header line. Field 0 of a header is its first
// 23 characters unless quoted, and the fields up to the thread rarely are:
// those are cut at the TABs found 16 bytes at a time, and a line with a
// quote among them is split by the format's whole rule.
template <typename T> bool SixFields(const T* line, qint64 len, TFieldSpan* spans)
{
#if defined(__SSE2__)
    constexpr qint64 Lanes = 16 / qint64(sizeof(T));
    if (line[0] != '"') {
        spans[0] = {0, 23, false};
        qint64 start = 24;
        int f = 1;
        for (qint64 block = 24; f < 6 && block + Lanes <= len; block += Lanes) {
            unsigned tabs = Matches(line + block, '\t');
            if (Matches(line + block, '"')) break;
            while (tabs && f < 6) {
                const qint64 end = block + std::countr_zero(tabs) / qint64(sizeof(T));
                tabs &= tabs - 1;
                spans[f++] = {start, end - start, false};
                start = end + 1;
            }
        }
        if (f == 6) return true;
    }
#endif
    return SplitFields(line, len, spans, 6) >= 6;
}

} // namespace

void TCallTimes::ReadOn(const TEventLog& log)
{
    const qsizetype from = FClock.Count();
    if (from > log.Count()) Clear(); // another log, or the same one read anew
    // The last event read may have grown since: its level is read from its
    // first body line, which may not have been written then.
    else if (from > 0)
        FClock.DropLast();
    if (log.IsWide())
        Read<char16_t>(log, FClock.Count());
    else
        Read<uchar>(log, FClock.Count());
    FClock.Settle();
}

template <typename T> void TCallTimes::Read(const TEventLog& log, qsizetype from)
{
    TFieldSpan spans[6];
    for (qsizetype i = from; i < log.Count(); ++i) {
        const TOrvoEvent& e = log[i];
        const T* line = log.HeaderUnits<T>(e);
        if (!SixFields(line, e.HeaderLen(), spans)) {
            FClock.Add(std::nullopt, 0, e.Level);
            continue;
        }
        const std::optional<qint64> time =
            spans[0].Quoted ? QuotedTime(line + spans[0].Start, spans[0].Len)
                            : ParseEventTime(line + spans[0].Start, spans[0].Len);
        const T* level = line + spans[1].Start;
        const bool warning = SameAscii(level, spans[1].Len, "SEVERE") ||
                             SameAscii(level, spans[1].Len, "WARNING") || IsErrorType(log, e);
        const quint32 thread = ThreadId(line + spans[5].Start, spans[5].Len * qint64(sizeof(T)));
        FClock.Add(time, thread, e.Level, warning);
    }
}

quint32 TCallTimes::ThreadId(const void* units, qint64 bytes)
{
    // A server runs a few dozen threads at most: the recent ones are looked
    // at first, the map only when the thread is new or long unseen.
    const std::string_view key(static_cast<const char*>(units), size_t(bytes));
    // Its first 8 bytes and its length tell most keys apart without a compare.
    quint64 head = 0;
    std::memcpy(&head, key.data(), std::min<size_t>(8, key.size()));
    head ^= quint64(key.size()) << 56;
    for (size_t i = 0; i < FRecentUsed; ++i)
        if (FRecent[i].Head == head && (key.size() <= 8 || FRecent[i].Key == key))
            return FRecent[i].Id;
    const auto [it, added] = FThreads.try_emplace(std::string(key), quint32(FThreads.size()));
    FRecent[FRecentNext] = {it->first, head, it->second};
    FRecentNext = (FRecentNext + 1) % FRecent.size();
    FRecentUsed = std::max(FRecentUsed, FRecentNext == 0 ? FRecent.size() : FRecentNext);
    return it->second;
}

bool TCallTimes::IsErrorType(const TEventLog& log, const TOrvoEvent& e)
{
    if (e.TypeId >= FErrorType.size()) FErrorType.resize(size_t(e.TypeId) + 1, -1);
    signed char& known = FErrorType[e.TypeId];
    if (known < 0) known = log.EvtType(e).contains(u"Error") ? 1 : 0;
    return known > 0;
}
