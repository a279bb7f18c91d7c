// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "loggridmodel.h"

#include <QStyledItemDelegate>

// Draws the cells of the data-table grid by their row kind (the column-0
// marker of their row): font colour and weight, background, text at +2,+2
// left unclipped, and a navy frame around the focused cell.
class TLogGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct TCellState
    {
        bool Selected = false;
        bool Focused = false;
    };

    explicit TLogGridDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Draws one cell of the given row into rect; font is the grid's font,
    // whose colour and weight follow the row kind.
    static void DrawCell(QPainter& painter, const QRect& rect, int row, TCellMarker rowKind,
                         const QString& text, TCellState state, const QFont& font);
    // The font of a row kind's text.
    static QFont RowFont(const QFont& font, TCellMarker rowKind);
};
