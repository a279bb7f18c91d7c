#pragma once

#include <QString>
#include <QStringView>
#include <vector>

// Row-kind marker of a grid cell; the kind of a row is its column-0 marker.
enum TCellMarker : quint8 { cmNone = 0xFF, cmTitle = 0, cmHeader = 1 };

struct TTableCell
{
    QString Text;
    TCellMarker Marker = cmNone;
};

// What the data grid shows for an event: Rows[0] is the spacer row. A row
// holds its cells up to the last one written (at most ColCount); the cells
// beyond are empty. Padding every row to the widest header could cost
// gigabytes for a small message.
struct TTableData
{
    int ColCount = 1;
    std::vector<std::vector<TTableCell>> Rows;
};

// Reads the data blocks ("BusinessLog: Data from ... begin" / "Table header" /
// "_|_" lines / "... end") of an event's message into grid rows.
TTableData ReadTableData(QStringView msg);

// Splits the remainder of a header or data line into items ("_|_" and "^"
// separate, quoted items keep separators).
std::vector<QString> SplitItems(QStringView text);
