// SPDX-License-Identifier: GPL-3.0-or-later

#include "resulttablemodel.h"

TResultTableModel::TResultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Resetting the model around the swap makes attached views drop every index and row count they
// cached.
void TResultTableModel::SetResultSet(TResultSet resultSet)
{
    beginResetModel();
    FResultSet = std::move(resultSet);
    endResetModel();
}

// The new rows are numbered after the current ones: with 100 rows, appending 50 inserts rows 100
// to 149. The insertion signals bracket the move, so views see the count change only between them.
void TResultTableModel::AppendRows(TResultSet rows)
{
    if (rows.RowCount() == 0) return;
    const auto first = int(FResultSet.RowCount());
    beginInsertRows({}, first, first + int(rows.RowCount()) - 1);
    FResultSet.Append(std::move(rows));
    endInsertRows();
}

// A flat table: only the invisible root has rows.
int TResultTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FResultSet.RowCount());
}

int TResultTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FResultSet.Columns.size());
}

// Only the display and edit roles carry data. A NULL gives an invalid QVariant, so the cell shows
// empty; anything else gives the set's text.
QVariant TResultTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (FResultSet.IsNull(index.row(), index.column())) return {};
    // Text, never the view's locale formatting of numbers and dates.
    return FResultSet.Text(index.row(), index.column());
}

// Horizontal sections show the field names; vertical headers and any other role use the base
// class's defaults.
QVariant TResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < FResultSet.Columns.size())
        return FResultSet.Columns[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Cells can be selected but not edited.
Qt::ItemFlags TResultTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
