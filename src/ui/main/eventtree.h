// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventlog.h"

#include <limits>
#include <vector>

// The shape of the event tree: which picked events are top-level rows, a
// row's children and its parent. The rule: a row's children are the events
// one level deeper that follow it up to the next event of the row's own
// level (a shallower one does not end them), and a row has children only
// when the very next picked event is one level deeper. So the tree is not in
// file order: a child may lie after later top-level rows, and a row's parent
// is the nearest earlier picked event one level up.
//
// Events are held by position (in the log and in the pick list), never by
// pointer, so a log that grows moves nothing. Each level keeps the pick
// positions of its events, so every answer is a look-up or a binary search.
// Picks added after the last publication are not shown until published:
// the model announces them a parent at a time.
class TEventTree
{
public:
    static constexpr quint32 None = 0xFFFFFFFF;

    // Drops every pick; tree or list shape. The room stays for the next.
    void Reset(TEventLog* log, bool tree);
    // Drops every pick and gives the room back.
    void Release();
    // The picks are a whole tree's rows narrowed to some and their
    // ancestors: a row has children when an event one level deeper follows
    // before the next of its own level, not only when the very next pick
    // is one, so each row keeps the parent it had in the whole tree.
    void SetNarrowed(bool on) { FNarrowed = on; }
    // Room for about so many picks in all, shared among the levels as the
    // picks so far are: a trace read in pieces would else copy the lists
    // whenever they outgrow their room.
    void Reserve(qint64 picks);
    // Adds the event at a log position after every pick so far (unpublished).
    void Add(quint32 logPos);

    TEventLog* Log() const { return FLog; }
    // Log positions of the picked events, in file order.
    const std::vector<quint32>& Picks() const { return FPicks; }
    TOrvoEvent& Event(quint32 pick) const { return (*FLog)[qsizetype(FPicks[pick])]; }
    // The pick position of a log position, or None when it is not picked.
    quint32 PickOf(qsizetype logPos) const;

    // The published shape, by pick position.
    quint32 RootCount() const;
    quint32 Root(quint32 row) const;
    // Top-level rows first..first+count-1 into out, in order.
    void Roots(quint32 first, quint32 count, quint32* out) const;
    // LogVTInitNode's answer: whether the next picked event is one level deeper.
    bool HasChildren(quint32 pick) const;
    quint32 ChildCount(quint32 pick) const;
    quint32 Child(quint32 pick, quint32 row) const;
    // Child(pick, 0) of a row with children: the very next pick unless the
    // tree is narrowed, where a child may lie past picks left out.
    quint32 FirstChild(quint32 pick) const { return FNarrowed ? Child(pick, 0) : pick + 1; }
    // None for a top-level row.
    quint32 Parent(quint32 pick) const;
    // The row among its siblings.
    quint32 Row(quint32 pick) const;
    // The sibling after and before a row (given with its row), or None.
    quint32 NextSibling(quint32 pick, quint32 row) const;
    quint32 PrevSibling(quint32 pick, quint32 row) const;
    // Whether a row shows the event.
    bool IsShown(quint32 pick) const;
    // Levels above a shown row: 0 for a top-level row.
    int Depth(quint32 pick) const { return FTree ? LevelOf(pick) - 1 : 0; }

    // One step of publishing: Count rows added under Parent (None: at the
    // top level) from row First on. Shown tells whether the parent is a row.
    struct TGrowth
    {
        quint32 Parent = None;
        quint32 First = 0;
        quint32 Count = 0;
        bool Shown = false;
        quint32 Level = 0; // internal: which list grows
        quint32 To = 0;    // internal: its published count after the step
    };
    // The next step; false when everything is published.
    bool NextGrowth(TGrowth& growth) const;
    void Publish(const TGrowth& growth);
    void PublishAll();

    // Events from a log position on lost their text (the file was cut).
    void SetGoneFrom(qint64 logPos) { FGoneFrom = logPos; }
    qint64 GoneFrom() const { return FGoneFrom; }
    bool IsGone(quint32 pick) const { return qint64(FPicks[pick]) >= FGoneFrom; }

    // Memory the shape holds, in bytes.
    size_t Bytes() const;

private:
    qint32 LevelOf(quint32 pick) const { return Event(pick).Level; }
    // Level L's list is FLevels[L - 1]; nullptr when there is none.
    const std::vector<quint32>* List(qint64 level) const
    {
        return level >= 1 && level <= qint64(FLevels.size()) ? &FLevels[size_t(level - 1)]
                                                             : nullptr;
    }
    quint32 Published(qint64 level) const { return FShown[size_t(level - 1)]; }
    // The first index of a level's list at or after a pick position.
    quint32 Find(const std::vector<quint32>& list, quint32 pick) const;
    // Index in its level's list of a recorded pick, or None.
    quint32 IndexInLevel(quint32 pick) const;

    TEventLog* FLog = nullptr;
    bool FTree = true;
    bool FNarrowed = false;
    std::vector<quint32> FPicks;
    std::vector<std::vector<quint32>> FLevels;
    std::vector<std::vector<quint32>> FSpareLevels; // emptied lists, room kept
    std::vector<quint32> FShown;                    // published entries of each level's list
    size_t FGrowTop = 0;                            // levels from here on are all published
    mutable std::vector<quint32> FHints;            // each list's last answer
    quint32 FShownPicks = 0;                        // published picks (the list's rows)
    qint64 FGoneFrom = std::numeric_limits<qint64>::max();
};
