#pragma once

#include <QtGlobal>

// One trace event. Lean on purpose: a multi-gigabyte trace holds tens of
// millions of these, so the texts live in the owning TEventLog's buffer and
// the event keeps only positions into it. Read the texts through TEventLog.
struct TOrvoEvent
{
    qint64 HeaderPos = 0;   // start of the header line in the log's text
    qint64 TextLen = 0;     // body lines, each followed by CR LF
    quint32 HeaderLen = 0;  // header line length, without its line end
    qint32 ArgLen = 0;
    qint32 MsgLen = 0;
    qint32 Level = 1;
    qint32 PickIndex = 0;
    quint32 TypeId = 0;     // exact spelling of EvtType, interned
    quint32 MethodId = 0;   // exact spelling of Method, interned
    bool IsTable = false;
    bool Selected = false;

    // Text begins right after the header line and its CR LF.
    qint64 TextPos() const { return HeaderPos + HeaderLen + 2; }
};
