// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "orvoevent.h"
#include "podbuffer.h"
#include "textstore.h"
#include "tracereading.h"

#include <QString>
#include <atomic>
#include <vector>

// The lists a read fills: the events, and the distinct exact spellings of
// EvtType and Method that the events number (TOrvoEvent::TypeId, MethodId).
struct TLogLists
{
    TPodBuffer<TOrvoEvent>* Events = nullptr;
    std::vector<QString>* Types = nullptr;
    std::vector<QString>* Methods = nullptr;
};

// One forward pass over a range of a trace's lines, where the text lies: line
// ends and NULs are found in the stored units many at a time, a header is
// split as it is passed, and types and methods are numbered in order of first
// appearance. Nothing of the text is copied.
struct TLineScan
{
    TLineScan(qint64 from, qint64 to, TLogLists into) : From(from), To(to), Into(into) {}

    // Reads the lines of [From, To), appending events to Into.
    void Run(const TTextStore& text, const TProgressFn& progress);

    qint64 From = 0; // a line start
    qint64 To = 0;
    TLogLists Into;
    // Asks the pass to stop, as a progress function that returns false does
    // (which also sets it): looked at where progress is reported, so that
    // passes on other threads stop with the one that reports.
    std::atomic<bool>* Halt = nullptr;
    // What the pass leaves behind:
    qint64 Lines = 0;
    qint64 End = 0;       // where the text read ends
    bool Stopped = false; // a NUL, a format error or a stop ended the text at End
    QString Error;
    bool HaltAsked = false;    // a stop was asked for
    bool Halted = false;       // and the pass ended for it, before a header at End
    bool AwaitingBody = false; // the last event has had no body line yet
    // Lines before the range's first header belong to the event before the
    // range: what they would do to it.
    TOrvoEvent Lead;
    bool HadLead = false;
};

// Passes use AVX2 where the processor has it, SSE2 otherwise. Off keeps
// every pass on SSE2, so that the tests can check both.
void UseWideVectors(bool on);
bool WideVectorsInUse();

// Adds to pool the values of more that it lacks, in their order, and gives
// each value of more its number in pool.
std::vector<quint32> MergeValues(std::vector<QString>& pool, const std::vector<QString>& more);
