// SPDX-License-Identifier: GPL-3.0-or-later

#include "loggridheader.h"

#include "loggriddelegate.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>

TLogGridHeader::TLogGridHeader(QTableView& grid) : QHeaderView(Qt::Horizontal, &grid), FGrid(grid)
{
    // Sections can only be resized, not clicked or moved. A minimum of 0 lets columns shrink to
    // nothing, and the height is fixed at FRowHeight.
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setMinimumSectionSize(0);
    setFixedHeight(FRowHeight);
}

void TLogGridHeader::SetRowHeight(int height)
{
    FRowHeight = height;
    // The grid still has to lay out its viewport again for the new height, which
    // TLogGrid::SetSpacerHeight does after calling this.
    setFixedHeight(height);
    updateGeometry();
}

QSize TLogGridHeader::sizeHint() const
{
    // length() is the summed size of all sections.
    return QSize(length(), FRowHeight);
}

void TLogGridHeader::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // The damaged area is filled with the grid's base colour first, so the space past the last
    // column matches the table. With no model or no rows, nothing else is drawn.
    painter.fillRect(event->rect(), FGrid.palette().color(QPalette::Base));
    const QAbstractItemModel* model = FGrid.model();
    if (!model || model->rowCount() == 0) return;

    QStyleOptionViewItem option;
    const auto gridColor = QColor::fromRgba(static_cast<QRgb>(
        FGrid.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &FGrid)));
    const auto rowKind = model->index(0, 0).data(TLogGridModel::MarkerRole).value<TCellMarker>();
    const QItemSelectionModel* selection = FGrid.selectionModel();
    const int first = logicalIndexAt(event->rect().left());
    if (first < 0) return;
    const int last = logicalIndexAt(event->rect().right());
    // A damaged area that reaches past the last section gives -1 for its right edge, so drawing
    // runs to the last column.
    const int end = last < 0 ? count() - 1 : last;
    for (int col = first; col <= end; ++col) {
        if (isSectionHidden(col)) continue;
        const QRect section(sectionViewportPosition(col), 0, sectionSize(col), height());
        if (section.width() <= 0) continue;
        const QModelIndex index = model->index(0, col);
        // The selection comes from the grid's selection model, so a select-all shows in the spacer
        // cells. The focus frame is never drawn here.
        const TLogGridDelegate::TCellState state{selection && selection->isSelected(index), false};
        // Like the table's cells, the cell leaves its right and bottom pixel
        // to the grid lines.
        TLogGridDelegate::DrawCell(painter, section.adjusted(0, 0, -1, -1), 0, rowKind,
                                   index.data().toString(), state, FGrid.font());
        painter.setPen(gridColor);
        // Right and bottom lines in the style's grid-line colour match the lines QTableView draws
        // between its cells.
        painter.drawLine(section.topRight(), section.bottomRight());
        painter.drawLine(section.bottomLeft(), section.bottomRight());
    }
}
