// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "random.h"
#include "tablegenerator.h"
#include "textbuilder.h"

#include <QDate>
#include <array>
#include <string>
#include <vector>

// Makes realistic trace events one at a time: a header line with a 23-
// character time stamp, levels and types as the server writes them, call
// trees built from the nesting marker of the first body line (the calls of
// a few threads interleaved, their times nested), SQL and
// Russian text, data blocks in about 2% of the messages, and ArgLen/MsgLen
// that match the body as the reader counts it.
class TEventGenerator
{
public:
    // wideChars: the target encoding can hold characters outside
    // Windows-1251 (used for a few surrogate pairs). shortEvents: bodies of
    // one to three short lines (about 200 bytes per event with the header),
    // as a server that traces every call writes them.
    TEventGenerator(quint64 seed, bool wideChars, bool shortEvents = false);

    // Appends the next event (header line and body) to out.
    void Next(TTextBuilder& out);

private:
    enum TKind { ekProc, ekSql, ekCall, ekClient, ekTran, ekError, ekAudit };

    void AdvanceTree();
    void AdvanceTime();
    TKind PickKind(std::u16string_view& type);
    std::u16string_view PickLevel(TKind kind);
    void AppendHeader(TTextBuilder& out, TKind kind, std::u16string_view type,
                      std::u16string_view method);
    void AppendTime(TTextBuilder& out) const;
    void AppendMarker(TTextBuilder& line);
    void BuildBody(TKind kind, std::u16string_view method);
    void BuildProc(std::u16string_view proc);
    void BuildSql();
    void BuildCall(std::u16string_view method);
    void BuildClient();
    void BuildTran();
    void BuildError();
    void BuildAudit();
    void BuildShort(TKind kind, std::u16string_view method);
    void AppendSelect(TTextBuilder& msg);
    // The first body line carries the marker, in Arg or, without one, in Msg.
    TTextBuilder& FirstLineTarget(bool hasArgs);

    TRandom FRandom;
    TTableGenerator FTables;
    bool FWideChars;
    bool FShort;
    TTextBuilder FArg;
    TTextBuilder FMsg;
    QDate FDate;
    qint64 FMsOfDay = 0;
    qint64 FEvtNum = 0;
    qint64 FFirstEvtNum = 0;
    // One thread's call in progress.
    struct TThreadSlot
    {
        int Depth = 0; // 0 before the thread's first event
        std::u16string_view Thread;
        std::u16string_view Session;
    };

    int FDepth = 1;
    std::array<TThreadSlot, 4> FSlots;
    quint32 FSlot = 0;
    std::vector<std::u16string> FThreads;
    std::vector<std::u16string> FSessions;
    std::u16string_view FThread;
    std::u16string_view FSession;
};
