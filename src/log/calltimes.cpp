#include "calltimes.h"

#include "eventlog.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <thread>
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

// What one event's header gives the clock; Time is NoTime when it has none.
struct TCallTimes::THeaderTimes
{
    static constexpr qint64 NoTime = std::numeric_limits<qint64>::min();
    qint64 Time = NoTime;
    quint32 Thread = 0; // an id of the reader's own threads
    bool Warning = false;
};

// Reads headers one after another: the time, whether it warns, the thread
// (by the stored units of field 5, given ids of its own).
template <typename T> class TCallTimes::THeaderReader
{
public:
    THeaderReader(const TEventLog& log, TThreadIds& threads) : FLog(log), FThreads(threads) {}

    // Asks for a header line's first bytes ahead of its reading: the lines
    // lie apart in the file, so the processor does not fetch them by itself.
    void Prefetch(const TOrvoEvent& e) const
    {
        const char* line = reinterpret_cast<const char*>(FLog.HeaderUnits<T>(e));
        __builtin_prefetch(line);
        __builtin_prefetch(line + 64);
    }

    THeaderTimes Read(const TOrvoEvent& e)
    {
        THeaderTimes out;
        const T* line = FLog.HeaderUnits<T>(e);
        if (!SixFields(line, e.HeaderLen(), FSpans)) return out;
        const std::optional<qint64> time = FSpans[0].Quoted
                                               ? QuotedTime(line + FSpans[0].Start, FSpans[0].Len)
                                               : FTimes.Read(line + FSpans[0].Start, FSpans[0].Len);
        if (time) out.Time = *time;
        const T* level = line + FSpans[1].Start;
        out.Warning = SameAscii(level, FSpans[1].Len, "SEVERE") ||
                      SameAscii(level, FSpans[1].Len, "WARNING") || IsErrorType(e);
        out.Thread = FThreads.Id(line + FSpans[5].Start, FSpans[5].Len * qint64(sizeof(T)));
        return out;
    }

private:
    bool IsErrorType(const TOrvoEvent& e)
    {
        if (e.TypeId >= FErrorType.size()) FErrorType.resize(size_t(e.TypeId) + 1, -1);
        signed char& known = FErrorType[e.TypeId];
        if (known < 0) known = FLog.EvtType(e).contains(u"Error") ? 1 : 0;
        return known > 0;
    }

    const TEventLog& FLog;
    TThreadIds& FThreads;
    TFieldSpan FSpans[6];
    TTimeReader<T> FTimes;
    std::vector<signed char> FErrorType; // by TypeId: -1 not yet known
};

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

void TCallTimes::Add(const TOrvoEvent& e, const THeaderTimes& h, quint32 thread)
{
    FClock.Add(h.Time == THeaderTimes::NoTime ? std::nullopt : std::optional<qint64>(h.Time),
               thread, e.Level, h.Warning);
}

// The clock takes events in file order, one at a time. In rounds, a second
// core reads the headers of a round's later part while this one reads and
// adds its earlier part; then the later part is added from what was read.
template <typename T> void TCallTimes::Read(const TEventLog& log, qsizetype from)
{
    constexpr qsizetype Ahead = 8;
    THeaderReader<T> reader(log, FThreadIds);
    const qsizetype count = log.Count();
    qsizetype i = from;
    if (count - from >= FParallelFrom) {
        std::vector<THeaderTimes> later;
        std::vector<quint32> ids;
        while (i < count) {
            const qsizetype end = std::min(count, i + FRound);
            // Reading a header costs about three times adding it.
            const qsizetype split = i + (end - i) * 2 / 5;
            later.resize(size_t(end - split));
            TThreadIds own;
            std::thread worker([&] {
                THeaderReader<T> second(log, own);
                for (qsizetype k = split; k < end; ++k) {
                    if (k + Ahead < end) second.Prefetch(log[k + Ahead]);
                    later[size_t(k - split)] = second.Read(log[k]);
                }
            });
            for (; i < split; ++i) {
                if (i + Ahead < split) reader.Prefetch(log[i + Ahead]);
                const THeaderTimes h = reader.Read(log[i]);
                Add(log[i], h, h.Thread);
            }
            worker.join();
            ids.clear();
            for (const std::string& key : own.Keys())
                ids.push_back(FThreadIds.Id(key.data(), qint64(key.size())));
            for (; i < end; ++i) {
                const THeaderTimes& h = later[size_t(i - split)];
                Add(log[i], h, ids[h.Thread]);
            }
        }
    }
    for (; i < count; ++i) {
        if (i + Ahead < count) reader.Prefetch(log[i + Ahead]);
        const THeaderTimes h = reader.Read(log[i]);
        Add(log[i], h, h.Thread);
    }
}

quint32 TThreadIds::Id(const void* units, qint64 bytes)
{
    // A server runs a few dozen threads at most: a recent one is found in
    // the slot its first bytes choose, the map is asked when it is new or
    // was pushed out.
    const std::string_view key(static_cast<const char*>(units), size_t(bytes));
    // Its first 8 bytes and its length tell most keys apart without a compare.
    quint64 head = 0;
    std::memcpy(&head, key.data(), std::min<size_t>(8, key.size()));
    head ^= quint64(key.size()) << 56;
    TRecent& slot = FRecent[(head * 0x9E3779B97F4A7C15ull) >> 58];
    if (slot.Used && slot.Head == head && slot.Key.size() == key.size() &&
        (key.size() <= 8 || slot.Key == key))
        return slot.Id;
    const auto [it, added] = FIds.try_emplace(std::string(key), quint32(FKeys.size()));
    if (added) FKeys.push_back(it->first);
    slot = {it->first, head, it->second, true};
    return it->second;
}
