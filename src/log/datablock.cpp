#include "datablock.h"

#include <limits>

namespace {

const QString TitlePrefix = QStringLiteral("BusinessLog: Data from ");
const QString TitleSuffix = QStringLiteral(" begin");
const QString EndSuffix = QStringLiteral(" end");
const QString HeaderPrefix = QStringLiteral("Table header ");
const QString DataPrefix = QStringLiteral("_|_");
const QString BadFormatText = QStringLiteral("<Неверный формат>");
const QString RemovedMark = QStringLiteral("#$#");

// Offsets are 32-bit to keep the table small. The table stops growing at half
// their range, which leaves room for the row being written: a message of
// more than 2^31 UTF-16 units (4 GB) shows the rows that fit.
constexpr qsizetype MaxOffset = std::numeric_limits<quint32>::max() / 2;

// Cuts a message into lines at CR LF, CR or LF; a NUL ends the text, and a
// break at the very end adds no empty line.
template <typename Fn> void ForEachLine(QStringView text, Fn&& fn)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text = text.left(nul);
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype i = start;
        while (i < n && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        if (!fn(text.mid(start, i - start))) return;
        if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
}

bool IsSeparatorAt(QStringView s, qsizetype i, qsizetype& length)
{
    if (s[i] == u'^') {
        length = 1;
        return true;
    }
    if (s[i] == u'_' && i + 2 < s.size() && s[i + 1] == u'|' && s[i + 2] == u'_') {
        length = 3;
        return true;
    }
    return false;
}

// The next separator at or after i, as if every "_|_" had been replaced by
// "^" first (left to right, not overlapping): n when there is none.
qsizetype NextSeparator(QStringView s, qsizetype i, qsizetype& length)
{
    for (; i < s.size(); ++i)
        if (IsSeparatorAt(s, i, length)) return i;
    length = 0;
    return s.size();
}

QStringView HeaderCaption(QStringView item)
{
    const qsizetype colon = item.indexOf(u':');
    return colon > 0 ? item.left(colon) : QStringView();
}

// Builds the table row by row; a row's cells are appended after it.
class TTableBuilder
{
public:
    TTableBuilder()
    {
        // The spacer row and an empty row 1, as after clearing the grid.
        FData.RowStarts = {0, 0};
        FData.RowMarkers = {cmNone, cmNone};
    }

    bool Full() const
    {
        return FData.Texts.size() >= MaxOffset || qsizetype(FData.CellEnds.size()) >= MaxOffset ||
               FRow >= std::numeric_limits<int>::max() - 2;
    }

    void AddRow(TCellMarker marker)
    {
        ++FRow;
        if (FRow >= qsizetype(FData.RowStarts.size())) {
            FData.RowStarts.push_back(quint32(FData.CellEnds.size()));
            FData.RowMarkers.push_back(marker);
        } else {
            FData.RowMarkers[size_t(FRow)] = marker;
        }
    }
    // Drops the last row again (a data row left unfilled).
    void DropRow()
    {
        FData.Texts.truncate(FData.CellEnds.empty() ? 0 : RowTextStart());
        FData.CellEnds.resize(FData.RowStarts.back());
        FData.RowStarts.pop_back();
        FData.RowMarkers.pop_back();
        --FRow;
    }
    void AddCell(QStringView text)
    {
        FData.Texts.append(text);
        EndCell();
    }
    // Appends a data value cleaned: every "#$#" removed, then the characters
    // up to U+0020 at either end.
    void AddCleanCell(QStringView value)
    {
        const qsizetype start = FData.Texts.size();
        qsizetype from = 0;
        for (qsizetype at; (at = value.indexOf(RemovedMark, from)) >= 0; from = at + 3)
            FData.Texts.append(value.mid(from, at - from));
        FData.Texts.append(value.mid(from));
        qsizetype b = start, e = FData.Texts.size();
        while (b < e && FData.Texts[b].unicode() <= 0x20)
            ++b;
        while (e > b && FData.Texts[e - 1].unicode() <= 0x20)
            --e;
        FData.Texts.truncate(e);
        if (b > start) FData.Texts.remove(start, b - start);
        EndCell();
    }
    void Widen(int cols) { FData.ColCount = qMax(FData.ColCount, cols); }

    TTableData Finish()
    {
        FData.Texts.squeeze();
        FData.CellEnds.shrink_to_fit();
        FData.RowStarts.shrink_to_fit();
        FData.RowMarkers.shrink_to_fit();
        return std::move(FData);
    }

private:
    void EndCell() { FData.CellEnds.push_back(quint32(FData.Texts.size())); }
    qsizetype RowTextStart() const
    {
        const quint32 first = FData.RowStarts.back();
        return first == 0 ? 0 : FData.CellEnds[first - 1];
    }

    TTableData FData;
    qsizetype FRow = 0;
};

} // namespace

qsizetype TTableData::CellCount(qsizetype row) const
{
    const size_t r = size_t(row);
    const size_t end = r + 1 < RowStarts.size() ? RowStarts[r + 1] : CellEnds.size();
    return qsizetype(end - RowStarts[r]);
}

QStringView TTableData::Text(qsizetype col, qsizetype row) const
{
    if (col >= CellCount(row)) return {};
    const size_t cell = RowStarts[size_t(row)] + size_t(col);
    const qsizetype begin = cell == 0 ? 0 : CellEnds[cell - 1];
    return QStringView(Texts).mid(begin, qsizetype(CellEnds[cell]) - begin);
}

TCellMarker TTableData::Marker(qsizetype col, qsizetype row) const
{
    return col < CellCount(row) ? TCellMarker(RowMarkers[size_t(row)]) : cmNone;
}

void ForEachItem(QStringView s, const std::function<void(QStringView)>& item)
{
    const qsizetype n = s.size();
    if (n == 0) return;
    QString quoted;
    qsizetype i = 0;
    qsizetype sepLength = 0;
    for (;;) {
        if (i < n && s[i] == u'"') {
            // Quoted: to the next single quote; separators and doubled quotes
            // are data ("_|_" standing as the "^" it would have become).
            quoted.clear();
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == u'"') {
                    if (j + 1 < n && s[j + 1] == u'"') {
                        quoted.append(u'"');
                        j += 2;
                        continue;
                    }
                    break;
                }
                if (IsSeparatorAt(s, j, sepLength)) {
                    quoted.append(u'^');
                    j += sepLength;
                    continue;
                }
                quoted.append(s[j]);
                ++j;
            }
            item(quoted);
            if (j >= n) return;
            i = j + 1;
            if (i >= n) return;
            if (!IsSeparatorAt(s, i, sepLength)) {
                const qsizetype k = NextSeparator(s, i, sepLength);
                item(s.mid(i, k - i));
                if (k >= n) return;
                i = k;
            }
            i += sepLength;
            continue;
        }
        const qsizetype k = NextSeparator(s, i, sepLength);
        item(s.mid(i, k - i));
        if (k >= n) return;
        i = k + sepLength; // a separator at the very end leaves an empty last item
    }
}

std::vector<QString> SplitItems(QStringView text)
{
    std::vector<QString> items;
    ForEachItem(text, [&items](QStringView item) { items.push_back(item.toString()); });
    return items;
}

TTableData ReadTableData(QStringView msg)
{
    msg = msg.left(MaxOffset);
    TTableBuilder table;
    bool inBlock = false;
    int colCount = 0;
    ForEachLine(msg, [&](QStringView line) {
        if (table.Full()) return false;
        const bool prefixed = line.startsWith(TitlePrefix);
        if (prefixed && line.endsWith(TitleSuffix)) {
            inBlock = true;
            colCount = 0;
            const qsizetype nameLen = line.size() - 29;
            table.AddRow(cmTitle);
            table.AddCell(nameLen > 0 ? line.mid(23, nameLen) : QStringView());
        } else if (inBlock && line.startsWith(HeaderPrefix)) {
            table.AddRow(cmHeader);
            colCount = 0;
            ForEachItem(line.mid(13), [&](QStringView item) {
                table.AddCell(HeaderCaption(item));
                ++colCount;
            });
            table.Widen(colCount);
        } else if (inBlock && line.startsWith(DataPrefix)) {
            if (colCount == 0) {
                table.AddRow(cmNone);
                table.AddCell(BadFormatText);
                return true;
            }
            // Rows fill as the values come; the values left over at the end
            // (fewer than a row) are dropped with their row.
            int filled = colCount;
            ForEachItem(line.mid(3), [&](QStringView value) {
                if (filled == colCount) {
                    if (table.Full()) return;
                    table.AddRow(cmNone);
                    filled = 0;
                }
                table.AddCleanCell(value);
                ++filled;
            });
            if (filled != colCount) table.DropRow();
        } else if (prefixed && line.endsWith(EndSuffix)) {
            inBlock = false;
        }
        return true;
    });
    return table.Finish();
}
