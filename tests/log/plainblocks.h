// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The data-block rules written out the slow, obvious way, as a twin to check
// the block reader against: the message cut into lines, every "_|_" replaced
// by "^" before an item list is split, the grid written cell by cell as the
// rules say. It shares no code with the reader.

#include <QList>
#include <QString>
#include <QStringList>

namespace PlainBlocks {

enum TPlainMarker { pmNone, pmTitle, pmHeader };

struct TPlainCell
{
    QString Text;
    TPlainMarker Marker = pmNone;
};

// The grid: row 0 the spacer row, every row as wide as ColCount.
struct TPlainGrid
{
    int ColCount = 1;
    QList<QList<TPlainCell>> Rows;

    void Widen(int cols)
    {
        if (cols <= ColCount) return;
        ColCount = cols;
        for (QList<TPlainCell>& row : Rows)
            row.resize(cols);
    }
    TPlainCell& Cell(qsizetype row, int col) { return Rows[row][col]; }
};

inline QStringList CutLines(QString msg)
{
    const qsizetype nul = msg.indexOf(QChar(0));
    if (nul >= 0) msg = msg.left(nul);
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < msg.size(); ++i) {
        if (msg[i] == u'\r' || msg[i] == u'\n') {
            lines.append(line);
            line.clear();
            if (msg[i] == u'\r' && i + 1 < msg.size() && msg[i + 1] == u'\n') ++i;
        } else {
            line.append(msg[i]);
        }
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

// "_|_" becomes "^" first, then the text is split at "^"; a quoted item runs
// to its closing quote (doubled quotes are one, "^" does not split it), and
// what follows that quote up to the next "^" is an item of its own.
inline QStringList SplitItems(const QString& remainder)
{
    QString s = remainder;
    s.replace(QStringLiteral("_|_"), QStringLiteral("^"));
    QStringList items;
    if (s.isEmpty()) return items;
    qsizetype i = 0;
    for (;;) {
        if (i < s.size() && s[i] == u'"') {
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < s.size()) {
                if (s[j] == u'"' && j + 1 < s.size() && s[j + 1] == u'"') {
                    value += u'"';
                    j += 2;
                } else if (s[j] == u'"') {
                    closed = true;
                    break;
                } else {
                    value += s[j++];
                }
            }
            items.append(value);
            if (!closed) return items;
            i = j + 1;
            if (i == s.size()) return items;
            if (s[i] == u'^') {
                ++i;
                continue;
            }
        }
        const qsizetype sep = s.indexOf(u'^', i);
        if (sep < 0) {
            items.append(s.mid(i));
            return items;
        }
        items.append(s.mid(i, sep - i));
        i = sep + 1;
    }
}

inline QString Caption(const QString& item)
{
    const qsizetype colon = item.indexOf(u':');
    return colon <= 0 ? QString() : item.left(colon);
}

inline QString Cleaned(QString value)
{
    value.remove(QStringLiteral("#$#"));
    while (!value.isEmpty() && value.front().unicode() <= 0x20)
        value.remove(0, 1);
    while (!value.isEmpty() && value.back().unicode() <= 0x20)
        value.chop(1);
    return value;
}

inline TPlainGrid ReadBlocks(const QString& msg)
{
    TPlainGrid grid;
    grid.Rows.resize(2); // the spacer row and an empty row 1, as after clearing
    for (auto& row : grid.Rows)
        row.resize(1);
    qsizetype counter = 0;
    const auto addRow = [&] {
        ++counter;
        grid.Rows.resize(counter + 1);
        grid.Rows[counter].resize(grid.ColCount);
        return counter;
    };
    bool inBlock = false;
    int colCount = 0;
    const QString prefix = QStringLiteral("BusinessLog: Data from ");
    for (const QString& line : CutLines(msg)) {
        if (line.startsWith(prefix) && line.endsWith(QStringLiteral(" begin"))) {
            inBlock = true;
            colCount = 0;
            const qsizetype row = addRow();
            grid.Cell(row, 0) = {line.size() > 29 ? line.mid(23, line.size() - 29) : QString(),
                                 pmTitle};
        } else if (inBlock && line.startsWith(QStringLiteral("Table header "))) {
            const qsizetype row = addRow();
            const QStringList items = SplitItems(line.mid(13));
            colCount = int(items.size());
            grid.Widen(colCount);
            for (int k = 0; k < colCount; ++k)
                grid.Cell(row, k) = {Caption(items[k]), pmHeader};
        } else if (inBlock && line.startsWith(QStringLiteral("_|_"))) {
            const QStringList values = SplitItems(line.mid(3));
            if (colCount == 0) {
                const qsizetype row = addRow();
                grid.Cell(row, 0).Text = QStringLiteral("<Неверный формат>");
                continue;
            }
            const qsizetype rows = values.size() / colCount;
            for (qsizetype i = 1; i <= rows; ++i) {
                const qsizetype row = addRow();
                for (int k = 0; k < colCount; ++k)
                    grid.Cell(row, k).Text = Cleaned(values[(i - 1) * colCount + k]);
            }
        } else if (line.startsWith(prefix) && line.endsWith(QStringLiteral(" end"))) {
            inBlock = false;
        }
    }
    return grid;
}

} // namespace PlainBlocks
