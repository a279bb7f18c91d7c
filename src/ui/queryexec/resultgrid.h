// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

// The query window's grid: read-only cells, a rectangular block selected by
// Shift+click, Shift+arrows or Ctrl+A, and Ctrl+C copying that block as the
// main window's data grid does (TAB between cells, CR LF after every row).
// A NULL is drawn as a grey "NULL", so that it can be told from an empty
// text, and copied as empty text.
class TResultGrid : public QTableView
{
    Q_OBJECT

public:
    // The widest a column is made to fit its values, in characters.
    static constexpr int MaxFitChars = 40;

    explicit TResultGrid(QWidget* parent = nullptr);

    // The selected block (or else the current cell) as TTabText makes it;
    // NULL cells give empty text.
    QString SelectionText() const;
    void CopySelection() const;
    // Sizes each column to its title and its widest value among the rows
    // there are, up to MaxFitChars characters; the user can still resize.
    void FitColumns();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Draws a NULL cell as a grey "NULL".
class TResultGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static const QString NullText;
    static const QColor NullColor;

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
