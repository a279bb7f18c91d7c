#include "resulttablemodel.h"

#include "dbvaluetext.h"

TResultTableModel::TResultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TResultTableModel::SetResultSet(TResultSet resultSet)
{
    beginResetModel();
    FResultSet = std::move(resultSet);
    endResetModel();
}

int TResultTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FResultSet.Rows.size());
}

int TResultTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FResultSet.Columns.size());
}

QVariant TResultTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant& value = FResultSet.Rows[index.row()].value(index.column());
    if (value.isNull()) return {};
    // Text, never the view's locale formatting of numbers and dates.
    return DbValueText(value);
}

QVariant TResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < FResultSet.Columns.size())
        return FResultSet.Columns[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TResultTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
