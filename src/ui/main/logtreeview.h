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

    explicit TLogTreeView(QWidget* parent = nullptr);

    // Expands a row and everything below it, creating rows as needed.
    void ExpandFully(const QModelIndex& index);
    // Colours of the row highlight with and without the keyboard focus.
    static QColor FocusedHighlight();
    QColor UnfocusedHighlight() const;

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
    int Depth(const QModelIndex& index) const;
    bool HasNextSibling(const QModelIndex& index) const;
};
