#pragma once

#include "eventlog.h"
#include "traceformat.h"
#include "traceloader.h"

#include <string_view>
#include <unordered_map>

// Turns decoded text (every line ending in CR LF) into events, then
// completes them and builds the type list. One forward pass over the lines.
class TTraceReader
{
public:
    explicit TTraceReader(TEventLog& log) : FLog(log) {}

    // Where the decoder writes the log's text.
    static TTextBuffer& TextOf(TEventLog& log) { return log.FText; }

    // Reads the lines of the log's text into events; returns the format
    // error's message, or an empty string.
    QString ReadLines(const TProgressFn& progress);
    // Builds the type list and maps every event's type onto it.
    void BuildTypeList();

private:
    bool ReadHeader(qint64 pos, qint64 len);
    void FinishEvent(qint64 textEnd);
    quint32 Intern(std::vector<QString>& pool,
                   std::unordered_map<std::u16string_view, quint32>& index, quint32& last,
                   QStringView line, const TraceFormat::TFieldSpan& span);

    TEventLog& FLog;
    TOrvoEvent* FCurrent = nullptr;
    bool FFirstBody = false;
    std::unordered_map<std::u16string_view, quint32> FTypeIndex;
    std::unordered_map<std::u16string_view, quint32> FMethodIndex;
    quint32 FLastType = 0;
    quint32 FLastMethod = 0;
};
