#pragma once

#include "eventlog.h"
#include "tracereading.h"

#include <QByteArray>
#include <QString>

struct TLoadResult
{
    TEventLog Log; // the events read (those before an error included), completed
    QString Error; // empty when the whole file was read
};

// Reads a trace file into events, where its text lies.
TLoadResult LoadTraceFile(const QString& path, const TProgressFn& progress = {},
                          TScanMode mode = smAuto);
// The same for bytes already in memory (tests, fuzzing).
TLoadResult LoadTraceData(const QByteArray& bytes, const TProgressFn& progress = {},
                          TScanMode mode = smAuto);
