// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzzes the data-block reader on a message given as UTF-8 (invalid bytes
// become U+FFFD; NUL, CR and LF pass through). Besides the sanitizers, it
// checks the grid's shape (a spacer row and at least one more, no row wider
// than the grid) and compares every cell with the plain twin of the rules.

#include "../tests/log/plainblocks.h"
#include "datablock.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString msg = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TTableData table = ReadTableData(msg);
    Check(table.ColCount >= 1 && table.RowCount() >= 2);
    Check(table.RowRuns.size() % 4 == 0 && !table.RowRuns.empty() && table.RowRuns[0] == 0);
    // Rows hold their cells up to the last one written, never past the width,
    // and their texts lie in order within the table's text.
    for (qsizetype r = 0; r < table.RowCount(); ++r)
        Check(table.CellCount(r) >= 0 && table.CellCount(r) <= table.ColCount);
    Check(table.CellCount(0) == 0);
    quint32 previous = 0;
    for (const quint32 end : table.CellEnds) {
        Check(end >= previous);
        previous = end;
    }
    Check(qsizetype(previous) == table.Texts.size());
    // The twin is slow on purpose: only messages of a sane size.
    if (size > 20000) return 0;
    const PlainBlocks::TPlainGrid twin = PlainBlocks::ReadBlocks(msg);
    Check(table.ColCount == twin.ColCount && table.RowCount() == twin.Rows.size());
    for (qsizetype r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount; ++c) {
            const PlainBlocks::TPlainCell& cell = twin.Rows[r][c];
            const TCellMarker marker = cell.Marker == PlainBlocks::pmTitle    ? cmTitle
                                       : cell.Marker == PlainBlocks::pmHeader ? cmHeader
                                                                              : cmNone;
            Check(table.Text(c, r) == cell.Text && table.Marker(c, r) == marker);
        }
    }
    return 0;
}
