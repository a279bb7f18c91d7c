// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "shownrows.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <array>
#include <memory>
#include <vector>

class QHeaderView;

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

    // Letters below this are Latin, Greek and Cyrillic.
    static constexpr char16_t FirstOtherScript = 0x0500;
    // Whether a text plainly fits a width: its letters' advances, a pixel
    // more each for rounding and kerning, add up to no more than the width.
    // Most cells' texts do, and are drawn without shaping them once more to
    // elide them; letters of other scripts and control characters are left
    // to be measured.
    bool PlainlyFits(const QString& text, const QFont& font, int width) const;

private:
    // The advances of those letters in a font, for the few fonts the cells use.
    static constexpr quint16 Unknown = 0xFFFF;
    struct TFontAdvances
    {
        explicit TFontAdvances(const QFont& font) : Font(font), Metrics(font) { Of.fill(Unknown); }
        QFont Font;
        QFontMetrics Metrics;
        std::array<quint16, FirstOtherScript> Of;
    };
    TFontAdvances& Advances(const QFont& font) const;
    mutable std::vector<std::unique_ptr<TFontAdvances>> FAdvances;
};

// The event tree's view: fixed 18-pixel rows, marks drawn across the row, a
// blended selection (aqua while focused), silver column lines, solid teal
// tree lines and classic plus/minus boxes, each cell's drawing clipped to it.
//
// The rows it shows and the open rows are a TShownRows: rows in blocks, each
// with its depth and whether a later sibling follows, so that painting a row
// walks no ancestors (whether it has children is the model's quick answer).
// It talks to its model through TTreeSource (a model without it shows no
// rows) and nothing walks the tree by recursion.
class TLogTreeView : public QAbstractItemView
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 18;
    static constexpr int Indentation = 18;
    // A row this deep or deeper is never opened: its indentation alone is
    // 36,000 pixels.
    static constexpr int MaxOpenDepth = 2000;

    explicit TLogTreeView(QWidget* parent = nullptr);
    ~TLogTreeView() override;

    void setModel(QAbstractItemModel* model) override;
    QHeaderView* header() const { return FHeader; }

    // Expands every row (an invalid index), or a row and everything below
    // it, keeping the focused row in sight. Rows at MaxOpenDepth stay
    // closed: false when some were left so.
    bool ExpandFully(const QModelIndex& index);
    // Collapses every row; a focused row that this hides gives way to its
    // nearest shown ancestor. Columns stay.
    void CollapseFully();
    // Levels above the row: 0 for a top-level row.
    int Depth(const QModelIndex& index) const;
    // Colours of the row highlight with and without the keyboard focus.
    static QColor FocusedHighlight();
    QColor UnfocusedHighlight() const;

    // The rows shown, top to bottom.
    const TShownRows& Rows() const { return FRows; }
    void SetRowBlockLimit(size_t rows) { FRows.SetBlockLimit(rows); }
    int ShownCount() const { return int(FRows.Count()); }
    QModelIndex ShownRow(int row, int column = 0) const;
    quint32 ShownNode(int row) const { return FRows.Node(size_t(row)); }
    // The position of a row among those shown, or -1 when it is hidden.
    int ShownPosition(const QModelIndex& index) const;
    // The positions of the first and last rows in sight (first > last when
    // none, or while rows removed are not laid out again).
    std::pair<int, int> RowsInSight() const;
    // Draws the row at a position among those shown again.
    void UpdateShownRow(int row);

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
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    quint32 NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(quint32 node, int column = 0) const;
    int TreeColumn() const;
    // The rows shown changed from the shown row from on (all by default).
    void RowsChanged(int from = 0);
    void LayOutNow();
    void KeepCurrentShown();
    void UpdateRow(const QModelIndex& index);
    // The expander's area of a row at a viewport point, or -1.
    int DecorationAt(const QPoint& point) const;
    bool ToggleAt(const QPoint& point);
    int RowAt(int y) const;
    // The room the tree column gives a row's lines and expander.
    int Indent(int depth) const;
    // lines: whether the row's ancestor at each level has a later sibling.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, size_t row,
                 const std::vector<bool>& lines) const;
    void drawBranches(QPainter* painter, const QRect& rect, const TShownRow& row,
                      const std::vector<bool>& lines) const;

    QHeaderView* FHeader;
    const TTreeSource* FSource = nullptr;
    TShownRows FRows;
    bool FRootDecorated = true;
    bool FStale = false; // rows went away: lay out again
    bool FInGeometries = false;
};
