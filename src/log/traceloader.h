#pragma once

#include "eventlog.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Called for every line index i that is a multiple of 10000, with i + 1;
// while a file is still being read, with 0 after each piece of it.
using TProgressFn = std::function<void(qint64 lineNumber)>;

struct TLoadResult
{
    TEventLog Log; // the events read (those before an error included), completed
    QString Error; // empty when the whole file was read
    // The last line, without its line end, failed as a header: a writer is
    // still at it, so it is no error (yet). The events before it are read.
    bool Unfinished = false;
};

// Whether a line ends among the units [from, to) of a text.
bool LineEndIn(const TTextStore& text, qint64 from, qint64 to);

// The format error's message, shown exactly.
inline const QString FormatErrorText = QStringLiteral("Неверный формат файла.");

// How the lines are read: one pass, or two halves at once on two cores that
// give exactly what one pass does (the default for large texts), or one pass
// while another core checks a UTF-8 text (the default for large UTF-8 texts).
// Tests force the last two on small texts.
enum TScanMode { smAuto, smOnePass, smTwoHalves, smCheckAside };

// Reads a trace file into events, where its text lies.
TLoadResult LoadTraceFile(const QString& path, const TProgressFn& progress = {},
                          TScanMode mode = smAuto);
// The same for bytes already in memory (tests, fuzzing).
TLoadResult LoadTraceData(const QByteArray& bytes, const TProgressFn& progress = {},
                          TScanMode mode = smAuto);
