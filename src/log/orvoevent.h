// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// One trace event. Lean on purpose: a multi-gigabyte trace holds tens of
// millions of these, so the texts stay in the file and the event keeps only
// where its header line lies; its text runs from the end of that line to
// the next event's header. Read the texts through TEventLog.
struct TOrvoEvent
{
    // The start of the header line in the stored text (units) and the flags
    // share eight bytes: 32 bytes an event. All are 64-bit fields, so that
    // every compiler packs them alike.
    qint64 HeaderPos : 48 = 0;
    quint64 HeaderLenHigh : 8 = 0; // header line length above its low 32 bits
    quint64 HeaderEnd : 2 = 0;     // units of the header's line end: 0 (end of text), 1 or 2
    quint64 IsTable : 1 = 0;
    // Every body line ends in CR LF in the file, so the stored units are the
    // text's units one for one (in a one-unit-per-character encoding).
    quint64 CrLfOnly : 1 = 1;
    quint32 HeaderLenLow = 0; // header line length without its line end: low 32 bits
    qint32 ArgLen = 0;
    qint32 MsgLen = 0;
    qint32 Level = 1;
    quint32 TypeId = 0;   // exact spelling of EvtType, interned
    quint32 MethodId = 0; // exact spelling of Method, interned

    qint64 HeaderLen() const { return qint64(HeaderLenLow) | (qint64(HeaderLenHigh) << 32); }
    // Where the body lines begin.
    qint64 TextPos() const { return HeaderPos + HeaderLen() + HeaderEnd; }
};
static_assert(sizeof(TOrvoEvent) == 32);
