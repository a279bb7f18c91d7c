#include "loggriddelegate.h"

#include "syscolors.h"

#include <QPainter>

namespace {

const QColor KNavy(0, 0, 128);

QColor Background(int row, TGridMarker rowKind, bool selected)
{
    if (selected) return SysGradientActiveCaption();
    if (row == 0) return SysBtnFace();
    if (rowKind == gmTitle) return Sys3DLight();
    return Qt::white;
}

} // namespace

TLogGridDelegate::TLogGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TLogGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const QModelIndex first = index.siblingAtColumn(0);
    const auto rowKind = static_cast<TGridMarker>(first.data(TLogGridModel::MarkerRole).toInt());
    const TCellState state{(option.state & QStyle::State_Selected) != 0,
                           (option.state & QStyle::State_HasFocus) != 0};
    DrawCell(*painter, option.rect, index.row(), rowKind, index.data().toString(), state,
             option.font);
}

QFont TLogGridDelegate::RowFont(const QFont& font, TGridMarker rowKind)
{
    QFont f = font;
    f.setBold(rowKind == gmTitle || rowKind == gmHeader);
    return f;
}

void TLogGridDelegate::DrawCell(QPainter& painter, const QRect& rect, int row, TGridMarker rowKind,
                                const QString& text, TCellState state, const QFont& font)
{
    painter.save();
    painter.fillRect(rect, Background(row, rowKind, state.Selected));
    if (!text.isEmpty()) {
        const QFont f = RowFont(font, rowKind);
        painter.setFont(f);
        painter.setPen(rowKind == gmTitle ? QColor(Qt::black) : KNavy);
        painter.drawText(rect.left() + 2, rect.top() + 2 + QFontMetrics(f).ascent(), text);
    }
    if (state.Focused) {
        painter.setPen(KNavy);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}
