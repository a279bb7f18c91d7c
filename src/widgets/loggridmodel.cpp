#include "loggridmodel.h"

namespace {
constexpr int KMinRows = 2;
}

TLogGridModel::TLogGridModel(QObject* parent)
    : QAbstractTableModel(parent), FRows(KMinRows, std::vector<TGridCell>(1))
{
}

int TLogGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int TLogGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FColCount;
}

QVariant TLogGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
    const TGridCell& cell = Cell(index.column(), index.row());
    if (role == Qt::DisplayRole) return cell.Text;
    if (role == MarkerRole) return static_cast<int>(cell.Marker);
    return QVariant();
}

Qt::ItemFlags TLogGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TLogGridModel::SetRows(int colCount, TGridRows rows)
{
    beginResetModel();
    FColCount = qMax(1, colCount);
    FRows = std::move(rows);
    if (FRows.size() < KMinRows) FRows.resize(KMinRows);
    for (auto& row : FRows)
        if (row.size() > size_t(FColCount)) row.resize(size_t(FColCount));
    endResetModel();
}

void TLogGridModel::SetRowCount(int count)
{
    count = qMax(KMinRows, count);
    const int old = RowCount();
    if (count > old) {
        beginInsertRows(QModelIndex(), old, count - 1);
        FRows.resize(count);
        endInsertRows();
    } else if (count < old) {
        beginRemoveRows(QModelIndex(), count, old - 1);
        FRows.resize(count);
        endRemoveRows();
    }
}

void TLogGridModel::SetColCount(int count)
{
    count = qMax(1, count);
    const int old = FColCount;
    if (count > old)
        beginInsertColumns(QModelIndex(), old, count - 1);
    else if (count < old)
        beginRemoveColumns(QModelIndex(), count, old - 1);
    else
        return;
    FColCount = count;
    for (auto& row : FRows)
        if (row.size() > size_t(count)) row.resize(size_t(count));
    if (count > old)
        endInsertColumns();
    else
        endRemoveColumns();
}

void TLogGridModel::SetCell(int col, int row, const QString& text, TGridMarker marker)
{
    auto& cells = FRows[size_t(row)];
    if (cells.size() <= size_t(col)) cells.resize(size_t(col) + 1);
    TGridCell& cell = cells[size_t(col)];
    cell.Text = text;
    cell.Marker = marker;
    const QModelIndex changed = index(row, col);
    // A column-0 marker changes the look of the whole row.
    if (col == 0)
        emit dataChanged(changed, index(row, FColCount - 1));
    else
        emit dataChanged(changed, changed);
}
