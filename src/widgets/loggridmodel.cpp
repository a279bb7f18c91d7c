#include "loggridmodel.h"

namespace {
constexpr qsizetype KMinRows = 2;
}

TGridTable TGridTable::FromRows(int colCount, const TGridRows& rows)
{
    TGridTable table;
    table.ColCount = qMax(1, colCount);
    for (const auto& row : rows) {
        table.RowStarts.push_back(quint32(table.CellEnds.size()));
        table.RowMarkers.push_back(row.empty() ? gmNone : row[0].Marker);
        // A row keeps its cells up to the last one with a text or a marker.
        size_t cells = qMin(row.size(), size_t(table.ColCount));
        while (cells > 0 && row[cells - 1].Text.isEmpty() && row[cells - 1].Marker == gmNone)
            --cells;
        for (size_t c = 0; c < cells; ++c) {
            table.Texts += row[c].Text;
            table.CellEnds.push_back(quint32(table.Texts.size()));
        }
    }
    return table;
}

qsizetype TGridTable::CellCount(qsizetype row) const
{
    const size_t r = size_t(row);
    const size_t end = r + 1 < RowStarts.size() ? RowStarts[r + 1] : CellEnds.size();
    return qMin(qsizetype(end - RowStarts[r]), qsizetype(ColCount));
}

QStringView TGridTable::Text(qsizetype col, qsizetype row) const
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= CellCount(row)) return {};
    const size_t cell = RowStarts[size_t(row)] + size_t(col);
    const qsizetype begin = cell == 0 ? 0 : CellEnds[cell - 1];
    return QStringView(Texts).mid(begin, qsizetype(CellEnds[cell]) - begin);
}

TGridMarker TGridTable::Marker(qsizetype col, qsizetype row) const
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= CellCount(row)) return gmNone;
    return TGridMarker(RowMarkers[size_t(row)]);
}

TLogGridModel::TLogGridModel(QObject* parent) : QAbstractTableModel(parent)
{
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
    if (role == MarkerRole) return static_cast<int>(Marker(index.column(), index.row()));
    return QVariant();
}

Qt::ItemFlags TLogGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TLogGridModel::SetTable(TGridTable table)
{
    beginResetModel();
    FTable = std::move(table);
    FTable.ColCount = qMax(1, FTable.ColCount);
    while (FTable.RowCount() < KMinRows) {
        FTable.RowStarts.push_back(quint32(FTable.CellEnds.size()));
        FTable.RowMarkers.push_back(gmNone);
    }
    endResetModel();
}
