// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Tables written out cell by cell, for tests that need a grid's content
// without a message to read it from.

#include "tabledata.h"

#include <QString>
#include <vector>

struct TTableCell
{
    QString Text;
    TCellMarker Marker = cmNone;
};

using TTableRows = std::vector<std::vector<TTableCell>>;

// Rows of cells as a table: a row keeps its cells up to the last one with a
// text or a marker, and none past colCount; its marker is its first cell's.
inline TTableData TableFromRows(int colCount, const TTableRows& rows)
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
