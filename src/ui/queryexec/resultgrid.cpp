// SPDX-License-Identifier: GPL-3.0-or-later

#include "resultgrid.h"

#include "tabtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

// FitColumns measures this same text in italics to size a column that holds NULLs, so the drawn
// word and the measured width stay in step.
const QString TResultGridDelegate::NullText = QStringLiteral("NULL");
const QColor TResultGridDelegate::NullColor = QColor(128, 128, 128);

void TResultGridDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only a cell whose display value is an invalid QVariant, a NULL, is redrawn; any other cell
    // keeps what the base call set up.
    if (index.data(Qt::DisplayRole).isValid()) return;
    // The base call found no text for a NULL, so without this feature flag the style would draw no
    // text at all.
    option->features |= QStyleOptionViewItem::HasDisplay;
    option->text = NullText;
    option->palette.setColor(QPalette::Text, NullColor);
    // The italic here matches the italic font FitColumns measures NullText with.
    option->font.setItalic(true);
}

TResultGrid::TResultGrid(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new TResultGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Selected cells are single items and join into one block, which SelectionText takes by its
    // bounding rectangle.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
}

QString TResultGrid::SelectionText() const
{
    const QAbstractItemModel* m = model();
    const QItemSelection selection = selectionModel()->selection();
    const QModelIndex current = currentIndex();
    // With no model, or neither a selection nor a current cell, the result is an empty string.
    if (!m || (selection.isEmpty() && !current.isValid())) return {};
    // One contiguous block, its bounding rectangle in any case; without a
    // selection, the current cell.
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    // For example, ranges of rows 2–3 in column 1 and rows 3–4 in columns 1–2 give rows 2 to 4 and
    // columns 1 to 2.
    for (const QItemSelectionRange& r : selection) {
        top = std::min(top, r.top());
        left = std::min(left, r.left());
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right());
    }
    // An empty selection leaves top at INT_MAX and bottom at -1, so the current cell becomes the
    // block.
    if (selection.isEmpty()) {
        top = bottom = current.row();
        left = right = current.column();
    }
    TTabText text;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column)
            text.AddCell(m->index(row, column).data().toString()); // NULL: empty
        text.EndRow();
    }
    return text.Take();
}

void TResultGrid::CopySelection() const
{
    QGuiApplication::clipboard()->setText(SelectionText());
}

void TResultGrid::keyPressEvent(QKeyEvent* event)
{
    // Qt's own copy takes the current cell only, and nothing of a NULL.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        // Accepted, so the key goes no further up to the window.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TResultGrid::FitColumns()
{
    const QAbstractItemModel* m = model();
    if (!m) return;
    const QFontMetrics cell(font());
    QFont nullFont = font();
    nullFont.setItalic(true);
    const int nullWidth = QFontMetrics(nullFont).horizontalAdvance(TResultGridDelegate::NullText);
    // The limit is counted in widths of '0': a 7 px digit gives 7 × 40 = 280 px.
    const int limit = cell.horizontalAdvance(QLatin1Char('0')) * MaxFitChars;
    // The delegate's margins on both sides, and a little air.
    const int padding =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    QHeaderView* titles = horizontalHeader();
    const int rows = m->rowCount();
    for (int column = 0; column < m->columnCount(); ++column) {
        int values = 0;
        for (int row = 0; row < rows; ++row) {
            const QVariant v = m->index(row, column).data();
            values =
                std::max(values, v.isValid() ? cell.horizontalAdvance(v.toString()) : nullWidth);
            // No wider value can widen the column past the limit, so the scan of that column stops
            // early, which saves time on long results.
            if (values >= limit) break;
        }
        const int title = QFontMetrics(titles->font())
                              .horizontalAdvance(m->headerData(column, Qt::Horizontal).toString()) +
                          2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titles) +
                          padding;
        // The title always fits: a 60 px title, 500 px values and a 280 px limit give 280 +
        // padding. A model with no rows gets the title's width.
        setColumnWidth(column, std::max(title, std::min(values, limit) + padding));
    }
}
