// SPDX-License-Identifier: GPL-3.0-or-later

#include "loggridmodel.h"

namespace {
// Serves a TTableData to views as a read-only table: SetTable swaps it in under a model reset and
// pads it, and the view callbacks read cells through Text and Marker, for top-level indexes only.
constexpr qsizetype KMinRows = 2;
}

TLogGridModel::TLogGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    // Pads even an empty model to one column and KMinRows rows.
    SetTable({});
}

int TLogGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int TLogGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColCount();
}

QVariant TLogGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
    if (role == Qt::DisplayRole) return Text(index.column(), index.row());
    if (role == MarkerRole) return QVariant::fromValue(Marker(index.column(), index.row()));
    return QVariant();
}

Qt::ItemFlags TLogGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TLogGridModel::SetTable(TTableData table)
{
    // The reset brackets the swap, so views drop their old indexes before the table changes.
    beginResetModel();
    FTable = std::move(table);
    FTable.ColCount = qMax(1, FTable.ColCount);
    while (FTable.RowCount() < KMinRows)
        FTable.AddEmptyRow();
    endResetModel();
}
