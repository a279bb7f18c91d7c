// SPDX-License-Identifier: GPL-3.0-or-later

#include "tabledata.h"

namespace {

// The run that holds a row: the index of its four numbers.
size_t RunOf(const std::vector<quint32>& runs, qsizetype row)
{
    // The runs' first rows must ascend from row 0, as appending rows in order keeps them; the
    // search finds the last run starting at or before the row. Example: runs starting at rows 0, 3
    // and 10 and row 5: mid 1 starts at 3, so lo = 1; mid 2 starts at 10, so hi = 2; the result is
    // 4.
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

void TTableData::AddEmptyRow()
{
    // An empty row is a run of its own, of width 0, so CellCount gives 0 for it and it owns no
    // entry in CellEnds.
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
    // The index is the run's first cell plus whole rows into the run times the width, plus the
    // column. Example: run {10, 40, 3, m}, row 12, column 1 gives 40 + 2 × 3 + 1 = 47.
    const size_t cell =
        RowRuns[run + 1] + size_t(row - RowRuns[run]) * RowRuns[run + 2] + size_t(col);
    // Each cell starts where the one before it ended; cell 0 starts at the start of Texts.
    const qsizetype begin = cell == 0 ? 0 : CellEnds[cell - 1];
    return QStringView(Texts).mid(begin, qsizetype(CellEnds[cell]) - begin);
}

TCellMarker TTableData::Marker(qsizetype col, qsizetype row) const
{
    if (col < 0 || col >= CellCount(row)) return cmNone;
    // The marker belongs to the run, so each written cell of each of its rows gives the same one.
    return TCellMarker(RowRuns[RunOf(RowRuns, row) + 3]);
}
