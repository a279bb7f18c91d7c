// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <deque>
#include <vector>

class QHeaderView;
class TEventTree;
class TLogTreeModel;

// Draws one cell's text the tree's way: 4 pixels in from the edges, in the
// font and colour the model gives, never the style's selection colours.
class TLogTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The event tree's view: fixed 18-pixel rows, marks drawn across the row, a
// blended selection (aqua while focused), silver column lines, solid teal
// tree lines and classic plus/minus boxes.
//
// It keeps the rows it shows as one flat array of pick positions in the
// order shown, and the open rows as a bit per pick: rows added at the end
// cost what they add, opening or closing a row what it shows or hides, and
// nothing walks the tree by recursion. It shows a TLogTreeModel and asks
// its tree (TEventTree) directly; any other model shows no rows.
class TLogTreeView : public QAbstractItemView
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 18;
    static constexpr int Indentation = 18;
    // A row this deep or deeper is never opened: its indentation alone is
    // 36,000 pixels, and each painted row walks its ancestors for the lines.
    static constexpr int MaxOpenDepth = 2000;

    explicit TLogTreeView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QHeaderView* header() const { return FHeader; }

    // Expands every row (an invalid index), or a row and everything below
    // it. Rows at MaxOpenDepth stay closed: false when some were left so.
    bool ExpandFully(const QModelIndex& index);
    // Collapses every row; focus, selection and columns stay.
    void CollapseFully();
    // Levels above the row: 0 for a top-level row.
    int Depth(const QModelIndex& index) const;
    // Colours of the row highlight with and without the keyboard focus.
    static QColor FocusedHighlight();
    QColor UnfocusedHighlight() const;

    // The rows shown, top to bottom.
    int ShownCount() const { return int(FRows.size()); }
    QModelIndex ShownRow(int row, int column = 0) const;
    // The position of a row among those shown, or -1 when it is hidden.
    int ShownPosition(const QModelIndex& index) const;

    void expand(const QModelIndex& index);
    void collapse(const QModelIndex& index);
    bool isExpanded(const QModelIndex& index) const;
    void expandAll() { ExpandFully({}); }
    void collapseAll() { CollapseFully(); }
    void setRootIsDecorated(bool show);
    bool rootIsDecorated() const { return FRootDecorated; }
    int indentation() const { return Indentation; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    void resizeColumnToContents(int column);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    int sizeHintForColumn(int column) const override;
    void keyboardSearch(const QString&) override {}
    void reset() override;
    void doItemsLayout() override;

signals:
    // A row at MaxOpenDepth was asked to open (and stays closed).
    void TooDeepToOpen();
    void expanded(const QModelIndex& index);
    void collapsed(const QModelIndex& index);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    const TEventTree* Tree() const;
    quint32 PickOf(const QModelIndex& index) const;
    QModelIndex IndexOf(quint32 pick, int column = 0) const;
    int DepthOf(quint32 pick) const;
    bool Open(quint32 pick) const { return pick < FOpen.size() && FOpen[pick]; }
    void SetOpen(quint32 pick, bool open);
    // Where a pick's row is shown, or -1.
    int Find(quint32 pick) const;
    // The first row shown after a shown row and all it shows below it.
    size_t SubtreeEnd(size_t row) const;
    // The row and what it shows below it, in order, as the open bits say.
    template <typename TRows> void AppendShown(quint32 pick, TRows& out) const;
    // Opens a row and the rows below it as far as the limit; false when
    // the limit held some back.
    bool OpenSubtree(quint32 pick);
    // Shows the rows below a shown row again, as the open bits say.
    void Reshow(size_t row);
    void Relayout();
    void RowsChanged();
    void UpdateRow(const QModelIndex& index);
    // The expander's area of a row at a viewport point, or -1.
    int DecorationAt(const QPoint& point) const;
    bool ToggleAt(const QPoint& point);
    int RowAt(int y) const;
    // The room the tree column gives a row's lines and expander.
    int Indent(quint32 pick) const;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, size_t row) const;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
    bool HasNextSibling(const QModelIndex& index) const;

    QHeaderView* FHeader;
    TLogTreeModel* FModel = nullptr;
    std::vector<quint32> FRows; // pick positions, as shown
    std::vector<bool> FOpen;    // by pick position
    mutable size_t FHint = 0;   // the row Find found last
    bool FRootDecorated = true;
    bool FStale = false; // rows went away: lay out again
    bool FInGeometries = false;
};
