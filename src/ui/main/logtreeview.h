#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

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
class TLogTreeView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 18;
    // QTreeView lays out expanded rows recursively, about 300 bytes of stack
    // a level: a chain of 28,000 open levels overflows a main thread's 8 MB
    // (measured). No row this deep or deeper is ever expanded, which keeps
    // the layout within 1 MB of stack, sanitizer builds included.
    static constexpr int MaxOpenDepth = 2000;

    explicit TLogTreeView(QWidget* parent = nullptr);

    // Expands every row (an invalid index), or a row and everything below
    // it, in one layout. Rows at MaxOpenDepth stay closed: false when some
    // were left so.
    bool ExpandFully(const QModelIndex& index);
    // Collapses every row in one step.
    void CollapseFully();
    // Levels above the row: 0 for a top-level row.
    int Depth(const QModelIndex& index) const;
    // Colours of the row highlight with and without the keyboard focus.
    static QColor FocusedHighlight();
    QColor UnfocusedHighlight() const;

signals:
    // A row at MaxOpenDepth was asked to open (and stays closed).
    void TooDeepToOpen();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void keyboardSearch(const QString&) override {}
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool HasNextSibling(const QModelIndex& index) const;
};
