// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventlog.h"
#include "eventmarks.h"
#include "eventtree.h"
#include "logtreemodel.h"
#include "threadfilter.h"

#include <QFont>
#include <QStringList>
#include <memory>
#include <vector>

enum TViewStyle { vsTree, vsList };

// Which loaded events the event tree shows, with no widgets: it picks the
// events (all, or by type), keeps them in the tree's shape (TEventTree,
// which the model asks) and adds what a growing log gains. Also the walks
// between marks. The main window forwards to it; the search reads it.
class TEventView
{
public:
    // Cells are drawn in baseFont unless a column has its own.
    explicit TEventView(const QFont& baseFont);
    TEventView(const TEventView&) = delete;
    TEventView& operator=(const TEventView&) = delete;

    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle style) { FViewStyle = style; }

    // Drops every row, then the picks; the log is no longer referred to.
    void Clear();
    // Picks the log's events (all, or those whose type is one of the checked
    // texts, ignoring case; and of the threads and sessions chosen) and gives
    // the model its rows. The choice stays the view's filter until the next
    // rebuild.
    void Rebuild(TEventLog* log, bool allEvents, const QStringList& checkedTypes = {},
                 const TThreadFilter& who = {});
    bool AllEvents() const { return FAllEvents; }
    const TThreadFilter& Who() const { return FWho; }
    const QStringList& CheckedTypes() const { return FChecked; }
    // Types met only now that the filter takes too.
    void AddCheckedTypes(const QStringList& types) { FChecked += types; }

    // Adds what the log gained since the view last saw it (its last event
    // read again, whole) in place, picked by the view's filter: the rows
    // come as a fresh rebuild would show them, every index kept. The cost
    // follows the new events. False when that cannot be (the log lost
    // events, or the last event's level or type changed): nothing was told
    // to the model then, and the view must be rebuilt.
    bool Append();
    // Room for about so many events to be added in all (see TEventTree::Reserve).
    void Reserve(qint64 events) { FTree.Reserve(events); }
    // The log position of the event that the last Append read again with
    // more text or another header (the last one before it), or -1.
    qint64 GrownEvent() const { return FGrown; }

    const TEventLog* Log() const { return FLog; }
    // Log positions of the picked events (PickList), in file order.
    const std::vector<quint32>& Picked() const { return FTree.Picks(); }
    TOrvoEvent* PickedEvent(size_t pick) const { return &FTree.Event(quint32(pick)); }
    const TEventTree& Tree() const { return FTree; }
    TLogTreeModel& Model() const { return *FModel; }
    // Changes with every rebuild, append or clear: what was worked out for
    // one view (the search's hits) is valid while this stays the same.
    quint64 Identity() const { return FIdentity; }
    TOrvoEvent* EventAt(const QModelIndex& index) const { return FModel->EventAt(index); }
    // The log position of a row's event, or -1.
    qint64 LogPosAt(const QModelIndex& index) const;

    // The file was cut to so many units of text: events whose text reached
    // past that are gone. GoneFrom is the first one's log position.
    void SetGoneFrom(qint64 units);
    qint64 GoneFrom() const;
    bool IsGone(const QModelIndex& index) const;

    // Marks, by log position: a row's mark is its event's, so it outlives
    // the rows; a rebuild over another log drops them.
    const TEventMarks& Marks() const { return FMarks; }
    bool IsMarked(const QModelIndex& index) const { return FMarks.IsMarked(LogPosAt(index)); }
    void SetMarked(qint64 logPos, bool on) { FMarks.Set(logPos, on); }
    // The log is gone: its marks go, and the room its rows took.
    void ForgetLog()
    {
        Clear();
        FMarks.Clear();
        FTree.Release();
    }
    bool ToggleMark(const QModelIndex& index);
    // Unmarks every top-level row's event.
    void ClearRootMarks();
    // The nearest marked row after (or before) the row among rows that
    // exist, or an invalid index.
    QModelIndex NextMarked(const QModelIndex& from, bool backward) const;

    static QColor MarkColour() { return TLogTreeModel::MarkColour(); }

    // Find all's "only hits": per log position, 0 an event not shown, 1 a
    // hit, 2 an ancestor of a hit (shown dimmed); events past its end are
    // not shown. Null shows what the filter picks. Read at each rebuild and
    // append; the vector belongs to the caller.
    void SetOnly(const std::vector<quint8>* only);
    const std::vector<quint8>* Only() const { return FOnly; }
    // Whether the type, thread and session filter takes the event, "only
    // hits" aside.
    bool FilterTakes(const TOrvoEvent& e) const;

private:
    bool Picks(const TOrvoEvent& e, const std::vector<bool>& groups) const;
    // Notes how far the log was seen.
    void Seen();

    TViewStyle FViewStyle = vsTree;
    TEventLog* FLog = nullptr; // EventList, owned by the window
    bool FAllEvents = true;
    QStringList FChecked;
    TThreadFilter FWho;
    const std::vector<quint8>* FOnly = nullptr;
    mutable std::vector<bool> FGroups; // the type filter's groups, for FilterTakes
    // The log as last seen: its events and what its last one was.
    qsizetype FSeen = 0;
    qint64 FLastHeaderPos = -1, FLastHeaderLen = 0, FLastTextEnd = 0;
    qint32 FLastLevel = 0;
    bool FLastPicked = false;
    qint64 FGrown = -1;
    quint64 FIdentity = 1;
    TEventTree FTree;
    TEventMarks FMarks;
    const TEventLog* FMarksOf = nullptr; // the log the marks are on
    std::unique_ptr<TLogTreeModel> FModel;
};
