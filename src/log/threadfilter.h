// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TEventLog;
struct TOrvoEvent;

// The two header fields a trace can be narrowed to.
enum TWhoField { wfThread, wfSession, wfCount };

// A thread's or session's key (TraceFormat::FieldKey): its units'
// bytes, unquoted and cut at a NUL, so equal keys are equal field values and
// nothing is decoded to compare them. Empty when the field is missing.
std::string WhoKey(const TEventLog& log, const TOrvoEvent& e, TWhoField field);

struct TKeyHash
{
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using TKeySet = std::unordered_set<std::string, TKeyHash, std::equal_to<>>;

// Which threads and sessions the view shows: all of a field, or the events
// whose value is one of the named keys. Both must pass.
class TThreadFilter
{
public:
    bool IsAll() const { return !FKeys[wfThread] && !FKeys[wfSession]; }
    bool IsAll(TWhoField f) const { return !FKeys[f]; }
    const TKeySet* Keys(TWhoField f) const { return FKeys[f] ? &*FKeys[f] : nullptr; }
    void SetKeys(TWhoField f, TKeySet keys) { FKeys[f] = std::move(keys); }
    bool Picks(const TEventLog& log, const TOrvoEvent& e) const;

private:
    std::optional<TKeySet> FKeys[wfCount];
};

// The distinct threads and sessions of a log, in the order they first
// appear, each with the first event that has it (whose decoded field names
// it). Read on like the log: only new events are looked at.
class TWhoValues
{
public:
    struct TValue
    {
        std::string Key;
        qsizetype First = 0;
    };

    void ReadOn(const TEventLog& log);
    void Clear() { *this = TWhoValues(); }
    const std::vector<TValue>& Values(TWhoField f) const { return FValues[f]; }
    // The field's decoded value, as the tree's column shows it.
    static QString Text(const TEventLog& log, const TValue& v, TWhoField f);

private:
    qsizetype FSeen = 0;
    std::vector<TValue> FValues[wfCount];
    std::unordered_map<std::string, size_t, TKeyHash, std::equal_to<>> FIndex[wfCount];
};
