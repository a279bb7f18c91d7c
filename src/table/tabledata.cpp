#include "tabledata.h"

namespace {

// The run that holds a row: the index of its four numbers.
size_t RunOf(const std::vector<quint32>& runs, qsizetype row)
{
    size_t lo = 0, hi = runs.size() / 4; // the run lies in [lo, hi)
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (qsizetype(runs[mid * 4]) <= row)
            lo = mid;
        else
            hi = mid;
    }
    return lo * 4;
}

} // namespace

TTableData TTableData::FromRows(int colCount, const TTableRows& rows)
{
    TTableData table;
    table.ColCount = qMax(1, colCount);
    for (const auto& row : rows) {
        size_t cells = qMin(row.size(), size_t(table.ColCount));
        while (cells > 0 && row[cells - 1].Text.isEmpty() && row[cells - 1].Marker == cmNone)
            --cells;
        table.RowRuns.insert(table.RowRuns.end(),
                             {quint32(table.Rows), quint32(table.CellEnds.size()), quint32(cells),
                              quint32(row.empty() ? cmNone : row[0].Marker)});
        ++table.Rows;
        for (size_t c = 0; c < cells; ++c) {
            table.Texts += row[c].Text;
            table.CellEnds.push_back(quint32(table.Texts.size()));
        }
    }
    return table;
}

void TTableData::AddEmptyRow()
{
    RowRuns.insert(RowRuns.end(), {quint32(Rows), quint32(CellEnds.size()), 0, cmNone});
    ++Rows;
}

qsizetype TTableData::CellCount(qsizetype row) const
{
    if (row < 0 || row >= Rows) return 0;
    return qMin(qsizetype(RowRuns[RunOf(RowRuns, row) + 2]), qsizetype(ColCount));
}

QStringView TTableData::Text(qsizetype col, qsizetype row) const
{
    if (col < 0 || col >= CellCount(row)) return {};
    const size_t run = RunOf(RowRuns, row);
    const size_t cell =
        RowRuns[run + 1] + size_t(row - RowRuns[run]) * RowRuns[run + 2] + size_t(col);
    const qsizetype begin = cell == 0 ? 0 : CellEnds[cell - 1];
    return QStringView(Texts).mid(begin, qsizetype(CellEnds[cell]) - begin);
}

TCellMarker TTableData::Marker(qsizetype col, qsizetype row) const
{
    if (col < 0 || col >= CellCount(row)) return cmNone;
    return TCellMarker(RowRuns[RunOf(RowRuns, row) + 3]);
}
