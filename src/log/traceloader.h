// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventlog.h"
#include "tracereading.h"

#include <QByteArray>
#include <QString>

struct TLoadResult
{
    TEventLog Log; // the events read (those before an error included), completed
    QString Error; // empty when the whole file was read
    // The last line, without its line end, failed as a header: a writer is
    // still at it, so it is no error (yet). The events before it are read.
    bool Unfinished = false;
    // The progress function asked to stop: the events before the next header
    // are read, whole, the rest of the file not.
    bool Halted = false;
};

// The messages of a file that cannot be opened (the system's reason
// given), and of one cut short while it was read.
QString OpenErrorText(const QString& path, const QString& reason);
QString ChangedText(const QString& path);

// Whether a line ends among the units [from, to) of a text.
bool LineEndIn(const TTextStore& text, qint64 from, qint64 to);

// Reads a trace file into events, where its text lies.
TLoadResult LoadTraceFile(const QString& path, const TProgressFn& progress = {},
                          TScanMode mode = smAuto);
// The same for bytes already in memory (tests, fuzzing).
TLoadResult LoadTraceData(const QByteArray& bytes, const TProgressFn& progress = {},
                          TScanMode mode = smAuto);
