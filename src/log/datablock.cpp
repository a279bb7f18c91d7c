#include "datablock.h"

namespace {

const QString TitlePrefix = QStringLiteral("BusinessLog: Data from ");
const QString TitleSuffix = QStringLiteral(" begin");
const QString EndSuffix = QStringLiteral(" end");
const QString HeaderPrefix = QStringLiteral("Table header ");
const QString DataPrefix = QStringLiteral("_|_");
const QString BadFormatText = QStringLiteral("<Неверный формат>");

// Cuts a message into lines at CR LF, CR or LF; a NUL ends the text, and a
// break at the very end adds no empty line.
template <typename Fn>
void ForEachLine(QStringView text, Fn&& fn)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text = text.left(nul);
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype i = start;
        while (i < n && text[i] != u'\r' && text[i] != u'\n') ++i;
        fn(text.mid(start, i - start));
        if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
}

QString HeaderCaption(const QString& item)
{
    const qsizetype colon = item.indexOf(u':');
    return colon > 0 ? item.left(colon) : QString();
}

QString CleanValue(QString value)
{
    value.remove(QStringLiteral("#$#"));
    qsizetype b = 0, e = value.size();
    while (b < e && value[b].unicode() <= 0x20) ++b;
    while (e > b && value[e - 1].unicode() <= 0x20) --e;
    return value.mid(b, e - b);
}

class TGridBuilder
{
public:
    TGridBuilder() { FData.Rows.resize(2); } // spacer row and an empty row 1

    std::vector<TTableCell>& AddRow()
    {
        ++FRow;
        if (qsizetype(FData.Rows.size()) < FRow + 1) FData.Rows.resize(size_t(FRow + 1));
        return FData.Rows[size_t(FRow)];
    }
    void Widen(int cols) { FData.ColCount = qMax(FData.ColCount, cols); }

    TTableData Finish() { return std::move(FData); }

private:
    TTableData FData;
    qsizetype FRow = 0;
};

void SetCell(std::vector<TTableCell>& row, int col, QString text, TCellMarker marker)
{
    if (qsizetype(row.size()) <= col) row.resize(size_t(col + 1));
    row[size_t(col)] = {std::move(text), marker};
}

} // namespace

std::vector<QString> SplitItems(QStringView text)
{
    QString s = text.toString();
    s.replace(DataPrefix, QStringLiteral("^"));
    std::vector<QString> items;
    const qsizetype n = s.size();
    if (n == 0) return items;
    qsizetype i = 0;
    for (;;) {
        if (i < n && s[i] == u'"') {
            // Quoted: to the next single quote; "^" and doubled quotes are data.
            QString value;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (s[j] == u'"') {
                    if (j + 1 < n && s[j + 1] == u'"') {
                        value.append(u'"');
                        ++j;
                        continue;
                    }
                    break;
                }
                value.append(s[j]);
            }
            items.push_back(value);
            if (j >= n) return items;
            i = j + 1;
            if (i >= n) return items;
            if (s[i] != u'^') {
                qsizetype k = s.indexOf(u'^', i);
                if (k < 0) k = n;
                items.push_back(s.mid(i, k - i));
                if (k >= n) return items;
                i = k;
            }
            ++i; // past the '^'
            continue;
        }
        qsizetype k = s.indexOf(u'^', i);
        if (k < 0) k = n;
        items.push_back(s.mid(i, k - i));
        if (k >= n) return items;
        i = k + 1; // a '^' at the very end leaves an empty last item
    }
}

TTableData ReadTableData(QStringView msg)
{
    TGridBuilder grid;
    bool inBlock = false;
    int colCount = 0;
    ForEachLine(msg, [&](QStringView line) {
        const bool prefixed = line.startsWith(TitlePrefix);
        if (prefixed && line.endsWith(TitleSuffix)) {
            inBlock = true;
            colCount = 0;
            const qsizetype nameLen = line.size() - 29;
            SetCell(grid.AddRow(), 0, nameLen > 0 ? line.mid(23, nameLen).toString() : QString(),
                    cmTitle);
        } else if (inBlock && line.startsWith(HeaderPrefix)) {
            auto& row = grid.AddRow();
            const std::vector<QString> items = SplitItems(line.mid(13));
            colCount = int(items.size());
            grid.Widen(colCount);
            for (int k = 0; k < colCount; ++k)
                SetCell(row, k, HeaderCaption(items[size_t(k)]), cmHeader);
        } else if (inBlock && line.startsWith(DataPrefix)) {
            const std::vector<QString> values = SplitItems(line.mid(3));
            if (colCount == 0) {
                SetCell(grid.AddRow(), 0, BadFormatText, cmNone);
                return;
            }
            const size_t rows = values.size() / size_t(colCount);
            for (size_t r = 0; r < rows; ++r) {
                auto& row = grid.AddRow();
                for (int k = 0; k < colCount; ++k)
                    SetCell(row, k, CleanValue(values[r * size_t(colCount) + size_t(k)]), cmNone);
            }
        } else if (prefixed && line.endsWith(EndSuffix)) {
            inBlock = false;
        }
    });
    return grid.Finish();
}
