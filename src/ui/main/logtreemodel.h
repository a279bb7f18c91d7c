// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventmarks.h"
#include "eventtree.h"
#include "treesource.h"

class TCallClock;

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <functional>
#include <optional>
#include <vector>

// The event tree's columns, in model order.
enum TLogColumn {
    lcEvtTime,
    lcMethod,
    lcClassName,
    lcEvtType,
    lcThreadID,
    lcEvtNum,
    lcSessionID,
    lcDuration,
    lcCount
};

// The lazy model behind the event tree. It keeps no rows: the tree's shape
// (TEventTree) answers every question by position. It only remembers which
// rows' children were asked for (created), since the walks that pass only
// existing rows go by that; an index stays valid while rows are appended.
class TLogTreeModel : public QAbstractItemModel, public TTreeSource
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = lcCount;

    // The marks are read to paint a marked row (none: no row is).
    TLogTreeModel(const TEventTree& tree, const TEventMarks* marks, QFont baseFont,
                  QObject* parent = nullptr);
    const TEventTree& Tree() const { return FTree; }
    // The events' call durations, by log position (none: the column stays empty).
    void SetClock(const TCallClock* clock);
    // Events drawn dimmed: those whose entry is 2 (ancestors of find all's
    // hits when the tree shows only those); null for none.
    void SetDimmed(const std::vector<quint8>* dimmed) { FDimmed = dimmed; }
    const TCallClock* Clock() const { return FClock; }
    // Calls that take this long or longer stand out.
    static constexpr qint64 LongCallMs = 1000;
    static QColor LongCallColour() { return QColor(255, 222, 173); }

    // The tree changes inside these, told as a reset or as rows inserted.
    void Reset(const std::function<void()>& change);
    void Insert(const QModelIndex& parent, int first, int count,
                const std::function<void()>& change);

    TOrvoEvent* EventAt(const QModelIndex& index) const;
    // The pick position of a row, or TEventTree::None.
    quint32 PickAt(const QModelIndex& index) const;
    // The row of a pick position, by the tree's rule; invalid when no row
    // shows it. With createChildren its parents' children count as created;
    // without, it is found only when they were.
    QModelIndex IndexOfPick(quint32 pick, bool createChildren) const;
    // The same for a log position.
    QModelIndex IndexOf(qsizetype logPos, bool createChildren) const;
    // The row of a pick that a row shows (TEventTree::IsShown), creating nothing.
    QModelIndex IndexOfNode(quint32 pick, int column = 0) const override;
    // Whether the row's children have been created (and are not none).
    bool ChildrenExist(const QModelIndex& index) const;
    // Rows in tree order. With createChildren the walk creates children as it
    // passes (without expanding anything); otherwise it passes only rows that
    // exist already.
    QModelIndex NextRow(const QModelIndex& index, bool createChildren) const;
    QModelIndex PrevRow(const QModelIndex& index, bool createChildren) const;
    QModelIndex LastRow(bool createChildren) const;
    // Repaints the rows of one event (after its mark or its text changed).
    void RowChanged(const QModelIndex& index);

    static QColor MarkColour() { return QColor(192, 252, 103); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row's children are shown: they count as created.
    void MarkCreated(quint32 pick) const;

    // The view's questions, by pick position.
    quint32 NodeCount() const override { return quint32(FTree.Picks().size()); }
    quint32 RootCount() const override { return FTree.RootCount(); }
    quint32 Root(quint32 row) const override { return FTree.Root(row); }
    void Roots(quint32 first, quint32 count, quint32* out) const override
    {
        FTree.Roots(first, count, out);
    }
    bool HasChildren(quint32 pick) const override { return FTree.HasChildren(pick); }
    quint32 ChildCount(quint32 pick) const override { return FTree.ChildCount(pick); }
    quint32 Child(quint32 pick, quint32 row) const override { return FTree.Child(pick, row); }
    quint32 Parent(quint32 pick) const override { return FTree.Parent(pick); }
    quint32 Row(quint32 pick) const override { return FTree.Row(pick); }
    quint32 NextSibling(quint32 pick, quint32 row) const override
    {
        return FTree.NextSibling(pick, row);
    }
    int Depth(quint32 pick) const override { return qMax(0, FTree.Depth(pick)); }
    quint32 NodeAt(const QModelIndex& index) const override { return PickAt(index); }
    int TreeColumn() const override { return lcMethod; }
    void ChildrenShown(quint32 pick) const override { MarkCreated(pick); }

private:
    std::optional<qint64> Duration(const TOrvoEvent& event) const;
    bool Created(quint32 pick) const { return pick < FCreated.size() && FCreated[pick]; }
    // The row itself when it has no (existing) children, else its last
    // child's last descendant.
    QModelIndex LastDescendant(QModelIndex i, bool createChildren) const;
    // A cell's text, font and colour, and background (false: the tree's own).
    QString LogVTGetText(const TOrvoEvent& event, int column) const;
    // Qt::FontRole or Qt::ForegroundRole.
    QVariant LogVTPaintText(const TOrvoEvent& event, quint32 logPos, int column, int role) const;
    QColor LevelColour(const TOrvoEvent& event) const;
    QFont CellFont(const TOrvoEvent& event, int column) const;
    bool LogVTBeforeCellPaint(const TOrvoEvent& event, bool marked, int column,
                              QColor& background) const;

    const TEventTree& FTree;
    const TEventMarks* FMarks;
    QFont FBaseFont;
    QFont FBoldFont, FMethodFont; // made once: a font made per cell is looked up per cell
    const TCallClock* FClock = nullptr;
    const std::vector<quint8>* FDimmed = nullptr;
    mutable std::vector<bool> FCreated; // by pick position; grown on demand
};
