#pragma once

#include "eventlog.h"
#include "traceformat.h"
#include "traceloader.h"

// Turns a log's stored text into events, then builds the type list. One
// forward pass over the lines, where the text lies: line ends and NULs are
// found in the stored units, and nothing of the text is copied.
class TTraceReader
{
public:
    explicit TTraceReader(TEventLog& log) : FLog(log) {}

    // Where the text comes from.
    static void SetText(TEventLog& log, TTextStore text) { log.FText = std::move(text); }
    static const TTextStore& TextOf(const TEventLog& log) { return log.FText; }
    // The log's text, moved out: set it again before the log is read.
    static TTextStore TakeText(TEventLog& log) { return std::move(log.FText); }

    // Reads the lines of the log's text into events; returns the format
    // error's message, or an empty string.
    QString ReadLines(const TProgressFn& progress, TScanMode mode = smAuto);
    // Reads on from a line start, from, up to to, in a log already read up to
    // there: from is the last event's header (or 0 when there is none), which
    // is read again with all after it, so that an event still being written
    // when the log was read comes out whole. The log ends exactly as a read
    // of the units [0, to) at once would leave it. Returns the format error's
    // message, or an empty string.
    QString ReadOn(qint64 from, qint64 to);
    // Builds the type list and maps every event's type onto it.
    void BuildTypeList();

private:
    template <typename TEnc> class TInterner;
    struct TScan;
    template <typename TEnc>
    QString ReadText(const typename TEnc::TUnit* text, qint64 size, const TProgressFn& progress,
                     TScanMode mode);
    template <typename TEnc>
    void Read(const typename TEnc::TUnit* text, TScan& scan, const TProgressFn& progress);
    void Join(TScan& a, TScan& b);
    template <typename TEnc>
    QString ReadOnText(const typename TEnc::TUnit* text, qint64 from, qint64 to);

    TEventLog& FLog;
};
