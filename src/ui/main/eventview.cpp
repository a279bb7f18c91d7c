// SPDX-License-Identifier: GPL-3.0-or-later

#include "eventview.h"

// Keeps the picked events of a log, as a tree or a flat list, behind a tree model, together with
// marks kept by log position. Rebuild picks every event that passes the type groups, the thread
// filter and the optional only-set, and publishes them all inside one model reset. Append then
// adds only events read since Seen last stored the log's last event. It returns false when that
// event moved, shrank away, lost its pick or changed level; otherwise it announces the new rows a
// parent at a time through NextGrowth and Publish. FIdentity grows with every change of picks, so
// hits kept for an older view no longer count as known.
TEventView::TEventView(const QFont& baseFont)
    : FModel(std::make_unique<TLogTreeModel>(FTree, &FMarks, baseFont))
{
}

void TEventView::Clear()
{
    ++FIdentity;
    // Rows refer to events: they go first.
    FModel->Reset([&] { FTree.Reset(nullptr, FViewStyle == vsTree); });
    FLog = nullptr;
    FSeen = 0;
    FLastHeaderPos = -1;
    FLastPicked = false;
    FGrown = -1;
}

bool TEventView::Picks(const TOrvoEvent& e, const std::vector<bool>& groups) const
{
    if (FOnly) {
        // FOnly is indexed by log position, taken from the event's address within the log.
        const size_t i = size_t(&e - FLog->begin());
        if (i >= FOnly->size() || !(*FOnly)[i]) return false;
    }
    // groups is empty when every type is wanted; FAllEvents short-circuits before it is indexed.
    return (FAllEvents || groups[size_t(FLog->TypeGroup(e))]) &&
           (FWho.IsAll() || FWho.Picks(*FLog, e));
}

void TEventView::SetOnly(const std::vector<quint8>* only)
{
    FOnly = only;
    FTree.SetNarrowed(only != nullptr);
    FModel->SetDimmed(only);
}

bool TEventView::FilterTakes(const TOrvoEvent& e) const
{
    if (!FAllEvents) {
        // The cached groups are worked out again whenever the log's type list changes size, as it
        // can when new types are read.
        if (FGroups.size() != size_t(FLog->TypeList().size()))
            FGroups = FLog->GroupsMatching(FChecked);
        if (!FGroups[size_t(FLog->TypeGroup(e))]) return false;
    }
    return FWho.IsAll() || FWho.Picks(*FLog, e);
}

void TEventView::Seen()
{
    FSeen = FLog ? FLog->Count() : 0;
    if (FSeen == 0) {
        FLastHeaderPos = -1;
        FLastPicked = false;
        return;
    }
    const TOrvoEvent& last = (*FLog)[FSeen - 1];
    FLastHeaderPos = last.HeaderPos;
    FLastHeaderLen = last.HeaderLen() + last.HeaderEnd;
    FLastTextEnd = FLog->TextLength();
    FLastLevel = last.Level;
    // Append uses this to tell whether the last event already has a row.
    FLastPicked = !Picked().empty() && Picked().back() == quint32(FSeen - 1);
}

void TEventView::Rebuild(TEventLog* log, bool allEvents, const QStringList& checkedTypes,
                         const TThreadFilter& who)
{
    Clear();
    ++FIdentity;
    FLog = log;
    if (log != FMarksOf) {
        FMarks.Clear();
        FMarksOf = log;
    }
    FAllEvents = allEvents;
    FChecked = allEvents ? QStringList() : checkedTypes;
    FWho = who;
    FGroups.clear();
    FModel->Reset([&] {
        FTree.Reset(FLog, FViewStyle == vsTree);
        if (!FLog) return;
        const std::vector<bool> groups =
            allEvents ? std::vector<bool>() : FLog->GroupsMatching(FChecked);
        for (qsizetype i = 0; i < FLog->Count(); ++i)
            if (Picks((*FLog)[i], groups)) FTree.Add(quint32(i));
        FTree.PublishAll();
    });
    Seen();
}

bool TEventView::Append()
{
    FGrown = -1;
    if (!FLog) return false;
    const TEventLog& log = *FLog;
    const qsizetype count = log.Count();
    // The log got shorter: marks past its new end are dropped and the view cannot be patched.
    if (count < FSeen) {
        FMarks.DropFrom(count);
        return false;
    }
    const std::vector<bool> groups =
        FAllEvents ? std::vector<bool>() : log.GroupsMatching(FChecked);
    qsizetype first = FSeen; // the first event new to the view
    QModelIndex grown;       // the row of the last event, read again
    if (FSeen > 0) {
        const TOrvoEvent& last = (*FLog)[FSeen - 1];
        if (last.HeaderPos != FLastHeaderPos) {
            // Another event now: the marks were on what was read before.
            FMarks.DropFrom(FSeen - 1);
            return false;
        }
        const bool picked = Picks(last, groups);
        // A row that must vanish or move to another level cannot be patched in place.
        if (FLastPicked && (!picked || (FViewStyle == vsTree && last.Level != FLastLevel)))
            return false;
        // For example, FSeen 10 and event 9 unpicked before but picked now gives first 9, so event
        // 9 is added with the new ones.
        if (!FLastPicked && picked) --first; // picked only now, it is simply new
        const qint64 end = FSeen < count ? log[FSeen].HeaderPos : log.TextLength();
        // A longer header or more text after it means the last row's text grew, so that row is
        // redrawn.
        if (last.HeaderLen() + last.HeaderEnd != FLastHeaderLen || end != FLastTextEnd) {
            FGrown = FSeen - 1;
            const quint32 pick = FTree.PickOf(FGrown);
            if (pick != TEventTree::None && FTree.IsShown(pick)) grown = FModel->IndexOfNode(pick);
        }
    }
    ++FIdentity;
    for (qsizetype i = first; i < count; ++i)
        if (Picks(log[i], groups)) FTree.Add(quint32(i));
    Seen();
    FModel->RowChanged(grown);
    // A parent at a time, each before its children.
    TEventTree::TGrowth g;
    while (FTree.NextGrowth(g)) {
        // The parent has no row, so no row is announced and the step is only recorded.
        if (!g.Shown) {
            FTree.Publish(g);
            continue;
        }
        const QModelIndex parent =
            g.Parent == TEventTree::None ? QModelIndex() : FModel->IndexOfNode(g.Parent);
        // Publish runs inside the insertion, so the model reports the new count while the rows go
        // in.
        FModel->Insert(parent, int(g.First), int(g.Count), [&] { FTree.Publish(g); });
    }
    return true;
}

qint64 TEventView::LogPosAt(const QModelIndex& index) const
{
    const quint32 pick = FModel->PickAt(index);
    return pick == TEventTree::None ? -1 : qint64(Picked()[pick]);
}

void TEventView::SetGoneFrom(qint64 units)
{
    if (!FLog) return;
    const TEventLog& log = *FLog;
    // The first event whose text ends past the units left: ends only grow.
    qsizetype lo = 0, hi = log.Count();
    // Example: header positions 0, 10 and 20, text length 30, units 15. mid 1 ends at 20, so hi
    // becomes 1; mid 0 ends at 10, so lo becomes 1. Events from 1 on are gone.
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        const qint64 end = mid + 1 < log.Count() ? log[mid + 1].HeaderPos : log.TextLength();
        if (end > units)
            hi = mid;
        else
            lo = mid + 1;
    }
    FTree.SetGoneFrom(lo);
}

qint64 TEventView::GoneFrom() const
{
    // The tree's default of the largest qint64 is clamped to the event count.
    return FLog ? qMin<qint64>(FTree.GoneFrom(), FLog->Count()) : 0;
}

bool TEventView::IsGone(const QModelIndex& index) const
{
    const quint32 pick = FModel->PickAt(index);
    return pick != TEventTree::None && FTree.IsGone(pick);
}

bool TEventView::ToggleMark(const QModelIndex& index)
{
    const qint64 logPos = LogPosAt(index);
    if (logPos < 0) return false;
    FMarks.Toggle(logPos);
    FModel->RowChanged(index);
    return true;
}

void TEventView::ClearRootMarks()
{
    // Only top-level rows lose their marks; marks on children stay.
    for (quint32 r = 0; r < FTree.RootCount(); ++r)
        FMarks.Set(Picked()[FTree.Root(r)], false);
}

QModelIndex TEventView::NextMarked(const QModelIndex& from, bool backward) const
{
    if (!from.isValid()) return {};
    QModelIndex i = from;
    // The start row is never tested; the result is invalid when no later marked row exists.
    do {
        i = backward ? FModel->PrevRow(i, false) : FModel->NextRow(i, false);
    } while (i.isValid() && !IsMarked(i));
    return i;
}
