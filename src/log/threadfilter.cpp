// SPDX-License-Identifier: GPL-3.0-or-later

#include "threadfilter.h"

#include "eventlog.h"

using namespace TraceFormat;

namespace {

// Index into TraceFormat's header fields for each TWhoField, in the enum's order (thread, then
// session).
constexpr int FieldOf[wfCount] = {hfThreadID, hfSessionID};

// The key of one field: who is one thread (or session).
template <typename T>
std::string_view KeyIn(const T* line, qint64 len, TWhoField field, std::basic_string<T>& spare)
{
    TFieldSpan spans[hfCount];
    const int f = FieldOf[field];
    // With fewer than f + 1 fields the key is an empty view, so every event missing the field
    // shares one key.
    if (SplitFields(line, len, spans, hfCount) <= f) return {};
    return FieldKey(line, spans[f], spare);
}

// A spare buffer of either unit, for the quoted values of one pass.
struct TSpare
{
    std::basic_string<uchar> Bytes;
    std::u16string Units;
};

std::string_view KeyOf(const TEventLog& log, const TOrvoEvent& e, TWhoField field, TSpare& spare)
{
    // The returned view may point into the spare buffer of the matching width, so it is valid only
    // until the next call with the same spare.
    if (log.IsWide()) return KeyIn(log.HeaderUnits<char16_t>(e), e.HeaderLen(), field, spare.Units);
    return KeyIn(log.HeaderUnits<uchar>(e), e.HeaderLen(), field, spare.Bytes);
}

} // namespace

std::string WhoKey(const TEventLog& log, const TOrvoEvent& e, TWhoField field)
{
    TSpare spare;
    // Copied because the view may point into `spare`, which dies on return.
    return std::string(KeyOf(log, e, field, spare));
}

bool TThreadFilter::Picks(const TEventLog& log, const TOrvoEvent& e) const
{
    // One spare serves both fields; each key is used up before the next call overwrites it.
    TSpare spare;
    for (int f = 0; f < wfCount; ++f)
        if (FKeys[f] && !FKeys[f]->contains(KeyOf(log, e, TWhoField(f), spare))) return false;
    return true;
}

void TWhoValues::ReadOn(const TEventLog& log)
{
    // A log shorter than the events already seen is taken for another log: all values are dropped
    // and counting starts again from event 0.
    if (log.Count() < FSeen) Clear(); // another log
    TSpare spare;
    for (; FSeen < log.Count(); ++FSeen)
        for (int f = 0; f < wfCount; ++f) {
            const std::string_view key = KeyOf(log, log[FSeen], TWhoField(f), spare);
            // Only a key's first event is kept, so FValues stays in order of first appearance.
            if (FIndex[f].find(key) != FIndex[f].end()) continue;
            // The index is FValues' size before the push, which is the new entry's position.
            FIndex[f].emplace(std::string(key), FValues[f].size());
            FValues[f].push_back({std::string(key), FSeen});
        }
}

QString TWhoValues::Text(const TEventLog& log, const TValue& v, TWhoField f)
{
    const TOrvoEvent& e = log[v.First];
    return f == wfThread ? log.ThreadID(e) : log.SessionID(e);
}
