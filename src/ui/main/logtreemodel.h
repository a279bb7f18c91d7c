#pragma once

#include "orvoevent.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <unordered_map>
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
    lcCount
};

// What the event tree asks about rows (answered by the event view).
class TLogVTHandler
{
public:
    virtual ~TLogVTHandler() = default;
    // A row's event and whether it has children. A top-level row is given
    // by its index (event == nullptr); a child row already carries its event.
    virtual TOrvoEvent* LogVTInitNode(TOrvoEvent* event, qsizetype row,
                                      bool& hasChildren) const = 0;
    // The children of a row marked as having some, in order.
    virtual void LogVTInitChildren(const TOrvoEvent* event,
                                   std::vector<TOrvoEvent*>& children) const = 0;
    virtual QString LogVTGetText(const TOrvoEvent* event, int column) const = 0;
    // Font and text colour of one cell.
    virtual void LogVTPaintText(const TOrvoEvent* event, int column, QFont& font,
                                QColor& colour) const = 0;
    // Background of one cell; false keeps the tree's own.
    virtual bool LogVTBeforeCellPaint(const TOrvoEvent* event, int column,
                                      QColor& background) const = 0;
};

// The lazy model behind the event tree. Top-level rows are only counted; a
// row's children are created the first time anything asks for them, and
// then stay until the next reset. Per created child it keeps 20 bytes.
// Rows are only ever appended between resets (top-level rows at the end,
// children after a parent's last), and an index stays valid across that.
class TLogTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = lcCount;

    TLogTreeModel(const TLogVTHandler& handler, QFont baseFont, QObject* parent = nullptr);

    // Drops every row and sets the number of top-level rows.
    void Reset(qsizetype rootCount);
    void Clear() { Reset(0); }
    // Adds top-level rows at the end.
    void AppendRoots(qsizetype count);
    // Adds children after the last child of a row whose children exist.
    void AppendChildren(const QModelIndex& parent, const std::vector<TOrvoEvent*>& children);
    // The events moved: the created children follow them.
    void Rebase(const TOrvoEvent* from, TOrvoEvent* to);

    TOrvoEvent* EventAt(const QModelIndex& index) const;
    // Whether the row's children have been created (and are not none).
    bool ChildrenExist(const QModelIndex& index) const;
    // Whether the row's children were asked for, even if it had none then.
    bool ChildrenAskedFor(const QModelIndex& index) const;
    // The row showing an event: rows and children follow the events' order.
    // With createChildren the search creates what it passes through,
    // otherwise it finds only rows that exist.
    QModelIndex IndexOf(const TOrvoEvent* e, bool createChildren) const;
    // Rows in tree order. With createChildren the walk creates children as it
    // passes (without expanding anything); otherwise it passes only rows that
    // exist already.
    QModelIndex NextRow(const QModelIndex& index, bool createChildren) const;
    QModelIndex PrevRow(const QModelIndex& index, bool createChildren) const;
    QModelIndex LastRow(bool createChildren) const;
    // Repaints the rows of one event (after its mark changed).
    void RowChanged(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static constexpr quint32 NotCreated = 0xFFFFFFFF;
    // In TKids::Count: the children lie in pieces (FPieces), as some were
    // appended after other rows had created theirs.
    static constexpr quint32 Pieced = 0x80000000;
    struct TKids
    {
        quint32 Start = NotCreated; // into FChildEvents
        quint32 Count = 0;          // with the Pieced bit
        quint32 Size() const { return Count & ~Pieced; }
    };
    // Children from Row on lie at Start on in FChildEvents.
    struct TPiece
    {
        quint32 Row;
        quint32 Start;
    };

    // Node ids, fixed for a node's life: top-level row r is 2r; the child at
    // k in FChildEvents is 2k + 1. An index carries its parent's node id + 1
    // (0 for top-level rows).
    quint64 NodeId(const QModelIndex& index) const;
    TOrvoEvent* NodeEvent(quint64 id) const;
    bool NodeHasChildren(quint64 id) const;
    TKids& KidsSlot(quint64 id) const;
    const TKids& Kids(quint64 id) const; // creates them when needed
    // Where a parent's child row lies in FChildEvents, and back.
    quint64 ChildAt(quint64 parentId, const TKids& kids, quint32 row) const;
    quint32 RowOfChild(quint64 parentId, const TKids& kids, quint64 k) const;
    QModelIndex IndexOfNode(quint64 id, int column = 0) const;
    // The row itself when it has no (existing) children, else its last
    // child's last descendant.
    QModelIndex LastDescendant(QModelIndex i, bool createChildren) const;

    const TLogVTHandler& FHandler;
    QFont FBaseFont;
    qsizetype FRootCount = 0;
    mutable std::vector<TKids> FRootKids;
    mutable std::vector<TOrvoEvent*> FChildEvents;
    // Each child's parent: a top-level row r as r, the child at k as k | Pieced.
    mutable std::vector<quint32> FChildParent;
    mutable std::vector<TKids> FChildKids;
    // Only the parents that were given children after others created theirs.
    std::unordered_map<quint64, std::vector<TPiece>> FPieces;
};
