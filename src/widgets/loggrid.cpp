// SPDX-License-Identifier: GPL-3.0-or-later

#include "loggrid.h"

#include "latinkey.h"
#include "loggriddelegate.h"
#include "loggridheader.h"
#include "windowkeys.h"

#include "tabtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>

namespace {

const QColor KCream(255, 251, 240);

} // namespace

TLogGrid::TLogGrid(QWidget* parent)
    : QTableView(parent), FModel(new TLogGridModel(this)), FHeader(new TLogGridHeader(*this))
{
    setModel(FModel);
    setHorizontalHeader(FHeader);
    setItemDelegate(new TLogGridDelegate(this));
    FHeader->setDefaultSectionSize(KDefaultColWidth);
    FHeader->setSectionResizeMode(QHeaderView::Interactive);
    // Column widths change by dragging only; a double click fits nothing.
    disconnect(FHeader, &QHeaderView::sectionHandleDoubleClicked, this, nullptr);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    // With a minimum of 0 and Fixed mode, rows stay at KDefaultRowHeight and cannot be dragged to
    // another height. Only the spacer row, which the header draws, has a different height.
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(KDefaultRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    // Selection, cursor and scrolling are driven here, not by the view.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    // With tab navigation on, Tab and Backtab arrive in keyPressEvent, where MoveByKey handles
    // them, instead of moving focus to the next widget.
    setTabKeyNavigation(true);
    setAutoScroll(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Per-item scrolling makes each scroll-bar step one row or column, which is the unit the edge
    // scrolling in mouseMoveEvent moves by.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerItem);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, KCream);
    setPalette(pal);
    QFont gridFont(QStringLiteral("MS Sans Serif"));
    gridFont.setPixelSize(11);
    setFont(gridFont);

    // A reset rebuilds the column widths and the cursor. Removing rows or columns only pulls the
    // anchor and the cursor back inside the table.
    connect(FModel, &QAbstractItemModel::modelReset, this, &TLogGrid::AfterReset);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, &TLogGrid::ClampCursor);
    connect(FModel, &QAbstractItemModel::columnsRemoved, this, &TLogGrid::ClampCursor);
    // This runs once by hand so that the model's starting contents get the same widths, hidden
    // spacer row and cursor as any later reset.
    AfterReset();
}

void TLogGrid::SetTable(TTableData table)
{
    FModel->SetTable(std::move(table));
}

void TLogGrid::ClearTableGrid()
{
    FModel->SetTable({});
}

QString TLogGrid::CellText(int col, int row) const
{
    return FModel->Text(col, row);
}

TCellMarker TLogGrid::CellMarker(int col, int row) const
{
    return FModel->Marker(col, row);
}

int TLogGrid::RowCount() const
{
    return FModel->RowCount();
}

int TLogGrid::ColCount() const
{
    return FModel->ColCount();
}

void TLogGrid::SetSpacerHeight(int height)
{
    // updateGeometries lays out the viewport again under the header, so the first table row starts
    // right below the new spacer height.
    FHeader->SetRowHeight(height);
    updateGeometries();
}

int TLogGrid::SpacerHeight() const
{
    return FHeader->RowHeight();
}

// The rectangle spans the anchor and the current cell, with its corners put in order: anchor (3,
// 5) and cursor (1, 2) give columns 1 to 3 and rows 2 to 5. Without a valid current cell the
// anchor serves as both corners, which is one cell.
QRect TLogGrid::Selection() const
{
    const QModelIndex current = currentIndex();
    const QPoint cursor = current.isValid() ? QPoint(current.column(), current.row()) : FAnchor;
    return QRect(QPoint(qMin(FAnchor.x(), cursor.x()), qMin(FAnchor.y(), cursor.y())),
                 QPoint(qMax(FAnchor.x(), cursor.x()), qMax(FAnchor.y(), cursor.y())));
}

QString TLogGrid::SelectionText() const
{
    const QRect sel = Selection();
    // Sized first, so that even a hundred thousand rows are one allocation.
    qsizetype size = TTabText::Separators(sel.height(), sel.width());
    for (int row = sel.top(); row <= sel.bottom(); ++row)
        for (int col = sel.left(); col <= sel.right(); ++col)
            size += FModel->Text(col, row).size();
    TTabText text;
    text.Reserve(size);
    // Cells are added row by row and left to right, in the same order the sizing pass counted
    // them, with EndRow after every row including the last.
    for (int row = sel.top(); row <= sel.bottom(); ++row) {
        for (int col = sel.left(); col <= sel.right(); ++col)
            text.AddCell(FModel->Text(col, row));
        text.EndRow();
    }
    return text.Take();
}

void TLogGrid::CopyGridSelection() const
{
    QGuiApplication::clipboard()->setText(SelectionText());
}

void TLogGrid::SelectAllGrid()
{
    // The anchor (0, 0) puts the spacer row inside the selection, which clicks and keys never
    // reach, so the header then paints those cells as selected.
    FAnchor = QPoint(0, 0);
    // Auto-scroll is off, so moving the cursor does not scroll.
    selectionModel()->setCurrentIndex(FModel->index(RowCount() - 1, ColCount() - 1),
                                      QItemSelectionModel::NoUpdate);
    ApplySelection();
}

void TLogGrid::keyboardSearch(const QString&)
{
    // Typing does not move the cursor in this grid.
}

void TLogGrid::keyPressEvent(QKeyEvent* event)
{
    // The grid's own Ctrl shortcuts are checked first. Any other Copy match is ignored so that it
    // passes to the parent widget, navigation keys come next, and only what is left goes to
    // QTableView.
    if (LogGridKeyDown(*event)) {
        event->accept();
        return;
    }
    // Qt's own copy of the current cell would overwrite the grid's.
    if (event->matches(QKeySequence::Copy)) {
        event->ignore();
        return;
    }
    if (MoveByKey(*event)) return;
    QTableView::keyPressEvent(event);
}

// Ctrl+C and Ctrl+A with exactly Ctrl held (no other modifier key and no
// mouse button). Returns whether it acted.
bool TLogGrid::LogGridKeyDown(const QKeyEvent& event)
{
    // While a mouse button is held, as during a drag, both shortcuts fall through to the other key
    // handling.
    if (!Exactly(event, Qt::ControlModifier) || QGuiApplication::mouseButtons() != Qt::NoButton)
        return false;
    // LatinKey keeps Ctrl+C and Ctrl+A on the same physical keys under a non-Latin layout.
    const Qt::Key key = LatinKey(event);
    if (key == Qt::Key_C) {
        CopyGridSelection();
        return true;
    }
    if (key == Qt::Key_A) {
        SelectAllGrid();
        return true;
    }
    return false;
}

// Cursor keys and Tab; Shift extends the selection from its anchor.
bool TLogGrid::MoveByKey(QKeyEvent& event)
{
    if (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) {
        // Alt with Tab is not handled here and goes on to QTableView.
        if (event.modifiers() & Qt::AltModifier) return false;
        // Shift+Tab may arrive as Backtab or as Tab with Shift, and either moves backwards. Tab
        // never extends the selection: the anchor follows the cursor.
        const bool back = event.key() == Qt::Key_Backtab || (event.modifiers() & Qt::ShiftModifier);
        MoveCursorTo(TabTarget(back), false);
        scrollTo(currentIndex());
        event.accept();
        return true;
    }
    const auto action = NavigationAction(event.key());
    if (!action) return false;
    // moveCursor is used only to find the target cell. MoveCursorTo then sets the selection from
    // the anchor.
    const QModelIndex next = moveCursor(*action, event.modifiers());
    // A target in the spacer row, or no target at all, leaves the cursor where it is. The key is
    // still accepted, so the base class does not move the cursor either.
    if (next.isValid() && next.row() > 0) {
        MoveCursorTo(next, event.modifiers() & Qt::ShiftModifier);
        scrollTo(next);
    }
    event.accept();
    return true;
}

// Tab runs along the rows below the spacer row and wraps at either end.
QModelIndex TLogGrid::TabTarget(bool back) const
{
    const QModelIndex current = currentIndex();
    int col = current.column();
    int row = current.row();
    // Going backwards from (0, 1) gives column -1, so the last column, and row 0, which is below
    // 1, so the last row: the cursor wraps to the last cell. Going forwards in a 3-column, 5-row
    // grid from (2, 4) wraps to (0, 1).
    if (back) {
        if (--col < 0) {
            col = ColCount() - 1;
            if (--row < 1) row = RowCount() - 1;
        }
    } else if (++col >= ColCount()) {
        col = 0;
        if (++row >= RowCount()) row = 1;
    }
    return FModel->index(row, col);
}

// Keys with no action return nullopt, so MoveByKey passes them on.
std::optional<QAbstractItemView::CursorAction> TLogGrid::NavigationAction(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return MoveUp;
    case Qt::Key_Down:
        return MoveDown;
    case Qt::Key_Left:
        return MoveLeft;
    case Qt::Key_Right:
        return MoveRight;
    case Qt::Key_Home:
        return MoveHome;
    case Qt::Key_End:
        return MoveEnd;
    case Qt::Key_PageUp:
        return MovePageUp;
    case Qt::Key_PageDown:
        return MovePageDown;
    default:
        return std::nullopt;
    }
}

void TLogGrid::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and clicks off any cell or on the spacer row, are swallowed without reaching
    // QTableView, so they neither select nor start a drag.
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.row() == 0) return;
    FDragging = true;
    // Shift+click keeps the anchor and extends the selection to the clicked cell. A plain click
    // moves the anchor there.
    MoveCursorTo(index, event->modifiers() & Qt::ShiftModifier);
    scrollTo(index);
}

void TLogGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragging || !(event->buttons() & Qt::LeftButton)) return;
    const QRect area = viewport()->rect();
    QPoint pos = event->position().toPoint();
    // Dragging past an edge scrolls that way, a step per mouse move.
    if (pos.y() > area.bottom())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (pos.y() < area.top())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (pos.x() > area.right())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (pos.x() < area.left())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // After any scrolling, the pointer is pulled back inside the viewport, so a point 30 pixels
    // below it picks the row at the bottom edge.
    pos.setX(qBound(area.left(), pos.x(), area.right()));
    pos.setY(qBound(area.top(), pos.y(), area.bottom()));
    int row = rowAt(pos.y());
    int col = columnAt(pos.x());
    // rowAt and columnAt give -1 when the clamped point lies past the last row or column, as in a
    // table shorter or narrower than the viewport; the last one is then taken. qMax keeps the
    // cursor out of the spacer row.
    if (row < 0) row = RowCount() - 1;
    if (col < 0) col = ColCount() - 1;
    MoveCursorTo(FModel->index(qMax(1, row), col), true);
}

void TLogGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the release of the left button ends the drag that mousePressEvent started.
    if (event->button() == Qt::LeftButton) FDragging = false;
}

void TLogGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // No editing: a double click is just another click.
    mousePressEvent(event);
}

void TLogGrid::paintEvent(QPaintEvent* event)
{
    // Column 0 is widened before the base class draws, using the title rows inside the area being
    // painted.
    WidenTitleColumn(event->rect());
    QTableView::paintEvent(event);
}

void TLogGrid::MoveCursorTo(const QModelIndex& index, bool extend)
{
    // Without extend, the anchor moves with the cursor, which leaves a one-cell selection.
    if (!extend) FAnchor = QPoint(index.column(), index.row());
    // NoUpdate moves only the current index. ApplySelection rebuilds the selected range.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    ApplySelection();
}

void TLogGrid::ApplySelection()
{
    const QRect sel = Selection();
    // ClearAndSelect drops any previous range, so the view holds only this one rectangle.
    selectionModel()->select(QItemSelection(FModel->index(sel.top(), sel.left()),
                                            FModel->index(sel.bottom(), sel.right())),
                             QItemSelectionModel::ClearAndSelect);
    // The spacer row is drawn by the header, which the view does not repaint.
    FHeader->viewport()->update();
}

// A reset grid is a new grid: columns at default width, row 0 the spacer,
// the cursor on the first cell below it.
void TLogGrid::AfterReset()
{
    for (int col = 0; col < ColCount(); ++col)
        setColumnWidth(col, KDefaultColWidth);
    // Row 0 stays in the model but is hidden in the table, and the header paints it instead.
    setRowHidden(0, true);
    FAnchor = QPoint(0, 1);
    selectionModel()->setCurrentIndex(FModel->index(1, 0), QItemSelectionModel::NoUpdate);
    ApplySelection();
}

// The anchor and the cursor are clamped to the last row and column that remain, and the cursor row
// stays at least 1. Going from 10 rows to 4 takes a cursor in row 8 to row 3, and with no valid
// cursor it goes to (0, 1).
void TLogGrid::ClampCursor()
{
    const int lastRow = RowCount() - 1;
    const int lastCol = ColCount() - 1;
    FAnchor = QPoint(qMin(FAnchor.x(), lastCol), qMin(FAnchor.y(), lastRow));
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? qBound(1, current.row(), lastRow) : 1;
    const int col = current.isValid() ? qMin(current.column(), lastCol) : 0;
    selectionModel()->setCurrentIndex(FModel->index(row, col), QItemSelectionModel::NoUpdate);
    ApplySelection();
}

// A title row's name widens column 0 to fit, once the cell is drawn.
void TLogGrid::WidenTitleColumn(const QRect& area)
{
    const int left = columnViewportPosition(0);
    // There is nothing to do when column 0 is hidden or lies wholly outside the painted area.
    if (isColumnHidden(0) || left > area.right() || left + columnWidth(0) <= area.left()) return;
    const int first = rowAt(area.top());
    if (first < 0) return;
    const int found = rowAt(area.bottom());
    // A painted area that reaches below the last row gives -1 for its bottom, so the scan runs to
    // the last row. If there is no row at its top, there is nothing to scan.
    const int last = found < 0 ? RowCount() - 1 : found;
    const QFontMetrics metrics(TLogGridDelegate::RowFont(font(), cmTitle));
    int width = columnWidth(0);
    // Title text is measured in the bold row font plus 5 pixels, and the column only ever grows. A
    // 100-pixel column with a 140-pixel title becomes 145 pixels and stays that wide after the
    // title scrolls away.
    for (int row = first; row <= last; ++row) {
        if (FModel->Marker(0, row) == cmTitle)
            width = qMax(width, metrics.horizontalAdvance(FModel->Text(0, row)) + 5);
    }
    if (width > columnWidth(0)) setColumnWidth(0, width);
}
