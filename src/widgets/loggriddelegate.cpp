// SPDX-License-Identifier: GPL-3.0-or-later

#include "loggriddelegate.h"

#include "syscolors.h"

#include <QPainter>

namespace {

const QColor KNavy(0, 0, 128);

QColor Background(int row, TCellMarker rowKind, bool selected)
{
    // Selection wins over row kind, so a selected title cell takes the caption colour. Row 0 is
    // the spacer row that the header draws.
    if (selected) return SysGradientActiveCaption();
    if (row == 0) return SysBtnFace();
    if (rowKind == cmTitle) return Sys3DLight();
    return Qt::white;
}

} // namespace

TLogGridDelegate::TLogGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TLogGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    // The row kind is the column-0 marker of the cell's row, so every cell in a row is styled like
    // its first cell.
    const QModelIndex first = index.siblingAtColumn(0);
    const auto rowKind = first.data(TLogGridModel::MarkerRole).value<TCellMarker>();
    const TCellState state{(option.state & QStyle::State_Selected) != 0,
                           (option.state & QStyle::State_HasFocus) != 0};
    DrawCell(*painter, option.rect, index.row(), rowKind, index.data().toString(), state,
             option.font);
}

QFont TLogGridDelegate::RowFont(const QFont& font, TCellMarker rowKind)
{
    QFont f = font;
    // Other kinds get setBold(false), so even a bold grid font draws them at normal weight.
    f.setBold(rowKind == cmTitle || rowKind == cmHeader);
    return f;
}

void TLogGridDelegate::DrawCell(QPainter& painter, const QRect& rect, int row, TCellMarker rowKind,
                                const QString& text, TCellState state, const QFont& font)
{
    // save and restore keep the font, pen and brush set here from leaking into the next cell drawn
    // with the same painter.
    painter.save();
    painter.fillRect(rect, Background(row, rowKind, state.Selected));
    if (!text.isEmpty()) {
        const QFont f = RowFont(font, rowKind);
        painter.setFont(f);
        painter.setPen(rowKind == cmTitle ? QColor(Qt::black) : KNavy);
        // The baseline sits 2 pixels plus the ascent below the top. Drawing at a point does not
        // clip, so long text runs over the next cell.
        painter.drawText(rect.left() + 2, rect.top() + 2 + QFontMetrics(f).ascent(), text);
    }
    if (state.Focused) {
        painter.setPen(KNavy);
        painter.setBrush(Qt::NoBrush);
        // The frame is inset one pixel at the right and bottom so that it stays inside rect.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}
