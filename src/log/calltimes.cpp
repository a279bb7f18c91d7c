#include "calltimes.h"

#include "eventlog.h"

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

} // namespace

void TCallTimes::ReadOn(const TEventLog& log)
{
    const qsizetype from = FClock.Count();
    if (from > log.Count()) Clear(); // another log, or the same one read anew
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
        const int n = SplitFields(line, e.HeaderLen(), spans, 6);
        if (n < 6) {
            FClock.Add(std::nullopt, 0, e.Level);
            continue;
        }
        const std::optional<qint64> time =
            spans[0].Quoted ? QuotedTime(line + spans[0].Start, spans[0].Len)
                            : ParseEventTime(line + spans[0].Start, spans[0].Len);
        const bool warning = SameAscii(line + spans[1].Start, spans[1].Len, "SEVERE") ||
                             SameAscii(line + spans[1].Start, spans[1].Len, "WARNING") ||
                             IsErrorType(log, e);
        const quint32 thread = ThreadId(line + spans[5].Start, spans[5].Len * qint64(sizeof(T)));
        FClock.Add(time, thread, e.Level, warning);
    }
}

quint32 TCallTimes::ThreadId(const void* units, qint64 bytes)
{
    // A thread's events come in runs: the last one is tried first.
    const std::string_view key(static_cast<const char*>(units), size_t(bytes));
    if (!FThreads.empty() && key == FLastThread) return FLastThreadId;
    FLastThread.assign(key);
    const auto [it, added] = FThreads.try_emplace(FLastThread, quint32(FThreads.size()));
    FLastThreadId = it->second;
    return FLastThreadId;
}

bool TCallTimes::IsErrorType(const TEventLog& log, const TOrvoEvent& e)
{
    if (e.TypeId >= FErrorType.size()) FErrorType.resize(size_t(e.TypeId) + 1, -1);
    signed char& known = FErrorType[e.TypeId];
    if (known < 0) known = log.EvtType(e).contains(u"Error") ? 1 : 0;
    return known > 0;
}
