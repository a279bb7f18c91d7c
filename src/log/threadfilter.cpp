#include "threadfilter.h"

#include "eventlog.h"

using namespace TraceFormat;

namespace {

constexpr int FieldOf[wfCount] = {hfThreadID, hfSessionID};

// The key of one field, a view into the line where the value is stored as
// it reads, else built in spare.
template <typename T>
std::string_view KeyIn(const T* line, qint64 len, TWhoField field, std::string& spare)
{
    TFieldSpan spans[hfCount];
    const int f = FieldOf[field];
    if (SplitFields(line, len, spans, hfCount) <= f) return {};
    const T* s = line + spans[f].Start;
    qint64 n = spans[f].Len;
    for (qint64 i = 0; i < n; ++i)
        if (s[i] == 0) n = i; // the decoded value ends there too
    const auto bytes = [](const T* p, qint64 units) {
        return std::string_view(reinterpret_cast<const char*>(p), size_t(units) * sizeof(T));
    };
    if (!spans[f].Quoted) return bytes(s, n);
    spare.clear();
    for (qint64 i = 0; i < n; ++i) {
        spare.append(bytes(s + i, 1));
        if (s[i] == '"' && i + 1 < n && s[i + 1] == '"') ++i;
    }
    return spare;
}

std::string_view KeyOf(const TEventLog& log, const TOrvoEvent& e, TWhoField field,
                       std::string& spare)
{
    if (log.IsWide()) return KeyIn(log.HeaderUnits<char16_t>(e), e.HeaderLen(), field, spare);
    return KeyIn(log.HeaderUnits<uchar>(e), e.HeaderLen(), field, spare);
}

} // namespace

std::string WhoKey(const TEventLog& log, const TOrvoEvent& e, TWhoField field)
{
    std::string spare;
    return std::string(KeyOf(log, e, field, spare));
}

bool TThreadFilter::Picks(const TEventLog& log, const TOrvoEvent& e) const
{
    std::string spare;
    for (int f = 0; f < wfCount; ++f)
        if (FKeys[f] && !FKeys[f]->contains(KeyOf(log, e, TWhoField(f), spare))) return false;
    return true;
}

void TWhoValues::ReadOn(const TEventLog& log)
{
    if (log.Count() < FSeen) Clear(); // another log
    std::string spare;
    for (; FSeen < log.Count(); ++FSeen)
        for (int f = 0; f < wfCount; ++f) {
            const std::string_view key = KeyOf(log, log[FSeen], TWhoField(f), spare);
            if (FIndex[f].find(key) != FIndex[f].end()) continue;
            FIndex[f].emplace(std::string(key), FValues[f].size());
            FValues[f].push_back({std::string(key), FSeen});
        }
}

QString TWhoValues::Text(const TEventLog& log, const TValue& v, TWhoField f)
{
    const TOrvoEvent& e = log[v.First];
    return f == wfThread ? log.ThreadID(e) : log.SessionID(e);
}
