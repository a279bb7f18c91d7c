// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventlog.h"
#include "linescan.h"
#include "tracereading.h"

// The way into a log for the code that reads it: sets and takes its text,
// and hands its lists to the line readers (linescan.h, twohalves.h,
// readon.h) and to the type list (typelist.h).
class TTraceReader
{
public:
    explicit TTraceReader(TEventLog& log) : FLog(log) {}

    // Where the text comes from.
    static void SetText(TEventLog& log, TTextStore text) { log.FText = std::move(text); }
    static const TTextStore& TextOf(const TEventLog& log) { return log.FText; }
    // The lists a read fills, and where the text read ends.
    static TLogLists ListsOf(TEventLog& log) { return {&log.FEvents, &log.FTypes, &log.FMethods}; }
    static void SetTextEnd(TEventLog& log, qint64 end) { log.FTextEnd = end; }
    // The log's text, moved out: set it again before the log is read.
    static TTextStore TakeText(TEventLog& log) { return std::move(log.FText); }
    // An empty event list to read into, with the room it has.
    static void SetEvents(TEventLog& log, TPodBuffer<TOrvoEvent> events)
    {
        events.Truncate(0);
        log.FEvents = std::move(events);
    }

    // Reads the lines of the log's text into events; returns the format
    // error's message, or an empty string. halted: see ReadAllLines.
    QString ReadLines(const TProgressFn& progress, TScanMode mode, bool& halted,
                      const std::function<void(qint64, qint64)>& check = {});
    // Reads on from a line start, from, up to to, in a log already read up to
    // there (see ReadOn in readon.h). Returns the format error's message, or
    // an empty string.
    QString ReadOn(qint64 from, qint64 to);
    // Adds a piece that a streamed load read (streamload.h) at the log's end:
    // its values numbered on from those known, as one pass would; the type
    // list rebuilt when it gained a type. Returns the piece's emptied event
    // list, its room kept for the next piece (TStreamLoad::GiveBack).
    TPodBuffer<TOrvoEvent> Join(struct TLoadPiece& piece);
    // Builds the type list and maps every event's type onto it.
    void BuildTypeList();

private:
    TLogLists Lists() { return ListsOf(FLog); }

    TEventLog& FLog;
};
