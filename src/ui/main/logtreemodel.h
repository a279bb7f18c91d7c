#pragma once

#include "orvoevent.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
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
// then stay until the next reset. Per created child it keeps 16 bytes.
class TLogTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = lcCount;

    TLogTreeModel(const TLogVTHandler& handler, QFont baseFont, QObject* parent = nullptr);

    // Drops every row and sets the number of top-level rows.
    void Reset(qsizetype rootCount);
    void Clear() { Reset(0); }

    TOrvoEvent* EventAt(const QModelIndex& index) const;
    // Whether the row's children have been created.
    bool ChildrenExist(const QModelIndex& index) const;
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
    struct TKids
    {
        quint32 Start = NotCreated; // into FChildEvents
        quint32 Count = 0;
    };

    // Node ids: top-level row r is r; child k of FChildEvents is root count + k.
    // An index carries its parent's node id + 1 (0 for top-level rows).
    quint64 NodeId(const QModelIndex& index) const;
    TOrvoEvent* NodeEvent(quint64 id) const;
    bool NodeHasChildren(quint64 id) const;
    const TKids& Kids(quint64 id) const; // creates them when needed
    QModelIndex IndexOfNode(quint64 id, int column = 0) const;
    // The row itself when it has no (existing) children, else its last
    // child's last descendant.
    QModelIndex LastDescendant(QModelIndex i, bool createChildren) const;

    const TLogVTHandler& FHandler;
    QFont FBaseFont;
    qsizetype FRootCount = 0;
    mutable std::vector<TKids> FRootKids;
    mutable std::vector<TOrvoEvent*> FChildEvents;
    mutable std::vector<quint32> FChildParent;
    mutable std::vector<TKids> FChildKids;
};
