// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "linescan.h"

#include <functional>

// Reads the lines of a whole text into empty lists: in one pass, or, when it
// is large and two cores are there (or mode asks for it), as two halves at
// once that are then joined into exactly what one pass gives. Sets textEnd
// to where the text read ends. halted tells in whether a stop (see
// TProgressFn) was asked for before, and out whether one ended the read
// before the end. Returns the format error's message, or an empty string.
//
// check, when given, checks the units [from, to) of the text and throws when
// they are bad: the whole text is checked before any line is read, each half
// by the core that then reads it.
using TCheckFn = std::function<void(qint64 from, qint64 to)>;
QString ReadAllLines(const TTextStore& text, TLogLists into, const TProgressFn& progress,
                     TScanMode mode, qint64& textEnd, bool& halted, const TCheckFn& check = {});

// What one pass over a range of lines gives: where the text read ends, the
// lines read, whether a NUL or a format error ended it there, and the
// error's message.
struct TRangeRead
{
    qint64 End = 0;
    qint64 Lines = 0;
    bool Stopped = false;
    QString Error;
};

// Reads the lines of the units [from, to), from a line start, into empty
// lists, giving exactly what one pass over them gives. When they are at
// least halvesFrom units long, as two halves at once, joined as above; the
// second half is read into spare, which is left empty and keeps its room
// for the next call.
TRangeRead ReadRange(const TTextStore& text, qint64 from, qint64 to, TLogLists into,
                     qint64 halvesFrom, TPodBuffer<TOrvoEvent>& spare);
