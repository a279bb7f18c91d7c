// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>

// Cells copied as text, the one rule for every grid: a TAB between the
// cells of a row and CR LF after every row, the last one and a single cell
// included; texts go unchanged, an empty cell is an empty field.
class TTabText
{
public:
    // Room for this many UTF-16 units, when the caller can tell.
    void Reserve(qsizetype units) { FText.reserve(units); }
    void AddCell(QStringView text)
    {
        if (FCells++ > 0) FText.append(u'\t');
        FText.append(text);
    }
    void EndRow()
    {
        FText.append(u"\r\n");
        FCells = 0;
    }
    QString Take() { return std::move(FText); }
    // What the rule adds for a block of rows by columns besides the texts.
    static qsizetype Separators(qsizetype rows, qsizetype columns) { return rows * (columns + 1); }

private:
    QString FText;
    qsizetype FCells = 0;
};
