// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>
#include <vector>

// Row-kind marker of a table cell; the kind of a row is its column-0 marker.
enum TCellMarker : quint8 { cmNone = 0xFF, cmTitle = 0, cmHeader = 1 };

// The cells of a data grid, held compactly so that a block of millions of
// values costs little more than its text: every cell's text back to back in
// Texts, each cell's end in CellEnds, and the rows as runs of rows of one
// width whose cells follow each other, four numbers a run in RowRuns (its
// first row, its first cell, its width, the marker its rows' cells carry).
// Row 0 is the spacer row. A row holds its cells up to the last one written
// (at most ColCount); the cells beyond are empty and unmarked.
struct TTableData
{
    int ColCount = 1;
    qsizetype Rows = 0;
    QString Texts;
    std::vector<quint32> CellEnds;
    std::vector<quint32> RowRuns;

    // Appends an empty row.
    void AddEmptyRow();

    qsizetype RowCount() const { return Rows; }
    qsizetype CellCount(qsizetype row) const;
    QStringView Text(qsizetype col, qsizetype row) const;
    TCellMarker Marker(qsizetype col, qsizetype row) const;
};
