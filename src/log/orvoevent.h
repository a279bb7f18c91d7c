// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// One trace event. Lean on purpose: a multi-gigabyte trace holds tens of
// millions of these, so the texts stay in the file and the event keeps only
// where its header line lies; its text runs from the end of that line to
// the next event's header. Read the texts through TEventLog.
struct TOrvoEvent
{
    qint64 HeaderPos = 0;     // start of the header line in the stored text (units)
    quint32 HeaderLenLow = 0; // header line length without its line end: low 32 bits,
    qint32 ArgLen = 0;
    qint32 MsgLen = 0;
    qint32 Level = 1;
    quint32 TypeId = 0;   // exact spelling of EvtType, interned
    quint32 MethodId = 0; // exact spelling of Method, interned
    bool IsTable = false;
    quint8 HeaderLenHigh = 0; // ... and the 8 above them
    quint8 HeaderEnd : 2 = 0; // units of the header's line end: 0 (end of text), 1 or 2
    // Every body line ends in CR LF in the file, so the stored units are the
    // text's units one for one (in a one-unit-per-character encoding).
    bool CrLfOnly : 1 = true;

    qint64 HeaderLen() const { return qint64(HeaderLenLow) | (qint64(HeaderLenHigh) << 32); }
    // Where the body lines begin.
    qint64 TextPos() const { return HeaderPos + HeaderLen() + HeaderEnd; }
};
