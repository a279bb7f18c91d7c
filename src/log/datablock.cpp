// SPDX-License-Identifier: GPL-3.0-or-later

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
// break at the very end adds no empty line. Stops when fn returns false.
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

// A separator at i: "^", or "_|_" standing for the "^" it is replaced by
// (left to right, not overlapping). Its length, or 0.
qsizetype SeparatorAt(QStringView s, qsizetype i)
{
    if (s[i] == u'^') return 1;
    if (s[i] == u'_' && i + 2 < s.size() && s[i + 1] == u'|' && s[i + 2] == u'_') return 3;
    return 0;
}

// The next separator at or after i (n when there is none) and its length.
qsizetype NextSeparator(QStringView s, qsizetype i, qsizetype& length)
{
    for (; i < s.size(); ++i)
        if ((length = SeparatorAt(s, i)) != 0) return i;
    length = 0;
    return s.size();
}

// Splits in one pass, as if every "_|_" had been replaced by "^" first.
template <typename Fn> void SplitInto(QStringView s, Fn&& item)
{
    const qsizetype n = s.size();
    if (n == 0) return;
    QString quoted;
    qsizetype i = 0;
    qsizetype sepLength = 0;
    for (;;) {
        if (i < n && s[i] == u'"') {
            // Quoted: to the next single quote; separators and doubled quotes
            // are data.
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
                if (const qsizetype length = SeparatorAt(s, j)) {
                    quoted.append(u'^');
                    j += length;
                    continue;
                }
                quoted.append(s[j]);
                ++j;
            }
            item(QStringView(quoted));
            if (j >= n) return;
            i = j + 1;
            if (i >= n) return;
            sepLength = SeparatorAt(s, i);
            if (sepLength == 0) {
                // What follows the closing quote up to the separator: an item.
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

QStringView HeaderCaption(QStringView item)
{
    const qsizetype colon = item.indexOf(u':');
    return colon > 0 ? item.left(colon) : QStringView();
}

QStringView Trimmed(QStringView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && v[b].unicode() <= 0x20)
        ++b;
    while (e > b && v[e - 1].unicode() <= 0x20)
        --e;
    return v.mid(b, e - b);
}

// Builds the table row by row: a row is begun, its cells are appended, and
// it is ended (joining the last run when it has the same width and marker)
// or dropped again.
class TTableBuilder
{
public:
    explicit TTableBuilder(QStringView msg)
    {
        Reserve(msg);
        BeginRow(cmNone); // the spacer row
        EndRow();
    }

    bool Full() const
    {
        return FData.Texts.size() >= MaxOffset || qsizetype(FData.CellEnds.size()) >= MaxOffset ||
               FData.Rows >= std::numeric_limits<int>::max() - 2;
    }

    void BeginRow(TCellMarker marker)
    {
        FRowMarker = marker;
        FRowCell = FData.CellEnds.size();
    }
    void EndRow()
    {
        const auto width = quint32(FData.CellEnds.size() - FRowCell);
        std::vector<quint32>& runs = FData.RowRuns;
        const bool joins =
            !runs.empty() && runs[runs.size() - 2] == width && runs[runs.size() - 1] == FRowMarker;
        if (!joins)
            runs.insert(runs.end(), {quint32(FData.Rows), quint32(FRowCell), width, FRowMarker});
        ++FData.Rows;
    }
    void DropRow()
    {
        FData.Texts.truncate(FRowCell == 0 ? 0 : FData.CellEnds[FRowCell - 1]);
        FData.CellEnds.resize(FRowCell);
    }
    void AddCell(QStringView text)
    {
        if (!text.isEmpty()) FData.Texts.append(text);
        FData.CellEnds.push_back(quint32(FData.Texts.size()));
    }
    // Appends a data value cleaned: every "#$#" removed, then the characters
    // up to U+0020 at either end.
    void AddCleanCell(QStringView value)
    {
        if (value.size() < 3 || value.indexOf(u'#') < 0) return AddCell(Trimmed(value));
        FKept.clear();
        qsizetype from = 0;
        for (qsizetype at; (at = value.indexOf(RemovedMark, from)) >= 0; from = at + 3)
            FKept.append(value.mid(from, at - from));
        FKept.append(value.mid(from));
        AddCell(Trimmed(FKept));
    }
    void Widen(int cols) { FData.ColCount = qMax(FData.ColCount, cols); }

    TTableData Finish()
    {
        if (FData.Rows < 2) { // an empty row 1, as after clearing the grid
            BeginRow(cmNone);
            EndRow();
        }
        return std::move(FData);
    }

private:
    // Reserves room for the most the message can give, so that nothing is
    // copied while the table grows and no copy is made to shrink it: room
    // never written is never backed by memory. A line gives at most one cell
    // more than it has separators (each holds a "^" or a "|"), and at most
    // its own characters or "<Неверный формат>".
    void Reserve(QStringView msg)
    {
        qsizetype marks = 0, lines = 1;
        for (const QChar c : msg) {
            const char16_t u = c.unicode();
            marks += u == u'^' || u == u'|';
            lines += u == u'\n' || u == u'\r';
        }
        FData.CellEnds.reserve(size_t(qMin(marks + lines, MaxOffset)));
        FData.Texts.reserve(qMin(msg.size() + lines * BadFormatText.size(), MaxOffset));
    }

    TTableData FData;
    size_t FRowCell = 0;
    TCellMarker FRowMarker = cmNone;
    QString FKept;
};

} // namespace

TTableData ReadTableData(QStringView msg)
{
    msg = msg.left(MaxOffset);
    TTableBuilder table(msg);
    bool inBlock = false;
    int colCount = 0;
    ForEachLine(msg, [&](QStringView line) {
        if (table.Full()) return false;
        const bool prefixed = line.startsWith(TitlePrefix);
        if (prefixed && line.endsWith(TitleSuffix)) {
            inBlock = true;
            colCount = 0;
            const qsizetype nameLen = line.size() - 29;
            table.BeginRow(cmTitle);
            table.AddCell(nameLen > 0 ? line.mid(23, nameLen) : QStringView());
            table.EndRow();
        } else if (inBlock && line.startsWith(HeaderPrefix)) {
            table.BeginRow(cmHeader);
            colCount = 0;
            SplitInto(line.mid(13), [&](QStringView item) {
                table.AddCell(HeaderCaption(item));
                ++colCount;
            });
            table.EndRow();
            table.Widen(colCount);
        } else if (inBlock && line.startsWith(DataPrefix)) {
            if (colCount == 0) {
                table.BeginRow(cmNone);
                table.AddCell(BadFormatText);
                table.EndRow();
                return true;
            }
            // Rows fill as the values come; the values left over at the end
            // (fewer than a row) are dropped.
            int filled = 0;
            bool full = false;
            SplitInto(line.mid(3), [&](QStringView value) {
                if (full) return;
                if (filled == 0) {
                    full = table.Full();
                    if (full) return;
                    table.BeginRow(cmNone);
                }
                table.AddCleanCell(value);
                if (++filled == colCount) {
                    table.EndRow();
                    filled = 0;
                }
            });
            if (filled != 0) table.DropRow();
        } else if (prefixed && line.endsWith(EndSuffix)) {
            inBlock = false;
        }
        return true;
    });
    return table.Finish();
}
