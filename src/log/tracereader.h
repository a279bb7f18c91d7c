#pragma once

#include "eventlog.h"
#include "traceformat.h"
#include "traceloader.h"

#include <string>
#include <string_view>
#include <unordered_map>

// Turns decoded text (every line ending in CR LF) into events, then
// completes them and builds the type list. One forward pass over the lines.
class TTraceReader
{
public:
    explicit TTraceReader(TEventLog& log) : FLog(log) {}

    // Where the decoder writes the log's text.
    static TTextStore& TextOf(TEventLog& log) { return log.FText; }

    // Reads the lines of the log's text into events; returns the format
    // error's message, or an empty string.
    QString ReadLines(const TProgressFn& progress);
    // Builds the type list and maps every event's type onto it.
    void BuildTypeList();

private:
    template <typename T> class TInterner;
    template <typename T> QString Read(const T* text, qint64 size, const TProgressFn& progress);

    TEventLog& FLog;
};
