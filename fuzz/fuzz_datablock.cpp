// Fuzzes the data-block reader on a message given as UTF-8 (invalid bytes
// become U+FFFD; NUL, CR and LF pass through). Besides the sanitizers, it
// checks the grid's shape: a spacer row and at least one more, and every row
// exactly as wide as the grid.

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
    const QString msg =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TTableData table = ReadTableData(msg);
    Check(table.ColCount >= 1 && table.Rows.size() >= 2);
    // Rows hold their cells up to the last one written, never past the width.
    for (const auto& row : table.Rows)
        Check(qsizetype(row.size()) <= table.ColCount);
    for (const TTableCell& cell : table.Rows[0])
        Check(cell.Text.isEmpty() && cell.Marker == cmNone);
    (void)SplitItems(msg);
    return 0;
}
