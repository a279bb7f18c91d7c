// SPDX-License-Identifier: GPL-3.0-or-later

#include "calltimes.h"

#include "eventlog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

using namespace TraceFormat;

namespace {

template <typename T> bool SameAscii(const T* s, qint64 len, std::string_view word)
{
    if (len != qint64(word.size())) return false;
    for (qint64 i = 0; i < len; ++i)
        if (unsigned(s[i]) != unsigned(uchar(word[size_t(i)]))) return false;
    return true;
}

// The thread of a header read with ids of its own, by the ids of the whole
// (none: identity). A header that named no thread counts as thread 0.
quint32 ThreadOf(const TCallTimes::THeaderTimes& h, const std::vector<quint32>* ids = nullptr)
{
    if (h.Thread == TCallTimes::THeaderTimes::NoThread) return 0;
    return ids ? (*ids)[h.Thread] : h.Thread;
}

} // namespace

// Reads headers one after another: the time, whether it warns, the thread
// (by its FieldKey, given ids of its own).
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
        if (SplitFields(line, e.HeaderLen(), FSpans, 6) < 6) return out;
        const std::basic_string_view<T> stamp = FieldUnits(line, FSpans[hfEvtTime], FBuffer);
        if (const std::optional<qint64> time = FTimes.Read(stamp.data(), qint64(stamp.size())))
            out.Time = *time;
        const std::basic_string_view<T> level = FieldUnits(line, FSpans[hfEvtLevel], FBuffer);
        out.Warning = SameAscii(level.data(), qint64(level.size()), "SEVERE") ||
                      SameAscii(level.data(), qint64(level.size()), "WARNING") || IsErrorType(e);
        const std::string_view thread = FieldKey(line, FSpans[hfThreadID], FBuffer);
        out.Thread = FThreads.Id(thread.data(), qint64(thread.size()));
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
    std::basic_string<T> FBuffer; // a quoted field's value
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
        Read<char16_t>(log, FClock.Count(), log.Count());
    else
        Read<uchar>(log, FClock.Count(), log.Count());
    FClock.Settle();
}

TCallTimes::TReadAhead TCallTimes::ReadAhead(const TEventLog& piece)
{
    TReadAhead out;
    out.Headers.resize(size_t(piece.Count()));
    TThreadIds own;
    const auto read = [&](auto unit) {
        THeaderReader<decltype(unit)> reader(piece, own);
        for (qsizetype i = 0; i < piece.Count(); ++i)
            out.Headers[size_t(i)] = reader.Read(piece[i]);
    };
    if (piece.IsWide())
        read(char16_t());
    else
        read(uchar());
    out.ThreadKeys = own.Keys();
    return out;
}

void TCallTimes::ReadOn(const TEventLog& log, const TReadAhead& ahead)
{
    const qsizetype first = log.Count() - qsizetype(ahead.Headers.size());
    const qsizetype from = FClock.Count();
    if (first < 0 || from > first) return ReadOn(log); // not the events read ahead
    if (from > 0) FClock.DropLast();                   // as ReadOn does: the last one read again
    if (log.IsWide())
        Read<char16_t>(log, FClock.Count(), first);
    else
        Read<uchar>(log, FClock.Count(), first);
    std::vector<quint32> ids;
    ids.reserve(ahead.ThreadKeys.size());
    for (const std::string& key : ahead.ThreadKeys)
        ids.push_back(FThreadIds.Id(key.data(), qint64(key.size())));
    for (qsizetype i = first; i < log.Count(); ++i) {
        const THeaderTimes& h = ahead.Headers[size_t(i - first)];
        Add(log[i], h, ThreadOf(h, &ids));
    }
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
template <typename T> void TCallTimes::Read(const TEventLog& log, qsizetype from, qsizetype to)
{
    constexpr qsizetype Ahead = 8;
    THeaderReader<T> reader(log, FThreadIds);
    const qsizetype count = to;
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
                Add(log[i], h, ThreadOf(h));
            }
            worker.join();
            ids.clear();
            for (const std::string& key : own.Keys())
                ids.push_back(FThreadIds.Id(key.data(), qint64(key.size())));
            for (; i < end; ++i) {
                const THeaderTimes& h = later[size_t(i - split)];
                Add(log[i], h, ThreadOf(h, &ids));
            }
        }
    }
    for (; i < count; ++i) {
        if (i + Ahead < count) reader.Prefetch(log[i + Ahead]);
        const THeaderTimes h = reader.Read(log[i]);
        Add(log[i], h, ThreadOf(h));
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
