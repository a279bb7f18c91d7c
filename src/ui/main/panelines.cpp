// SPDX-License-Identifier: GPL-3.0-or-later

#include "panelines.h"

#include "linebreak.h"

#include <algorithm>

TPaneLines::TPaneLines(TEventText text) : FText(std::move(text))
{
    const auto arg = FText.ArgSpan();
    FArgLines = AddLines(arg, false);
    AddLines(FText.MsgSpan(), FArgLines > 0);
}

int TPaneLines::AddLines(std::pair<qint64, qint64> span, bool continues)
{
    const auto [from, length] = span;
    if (length <= 0) return 0;
    const qint64 to = from + length;
    const qsizetype n = FText.BreakCount();
    // The first break at or after from.
    qsizetype i = 0;
    for (qsizetype hi = n; i < hi;) {
        const qsizetype mid = (i + hi) / 2;
        if (FText.BreakAt(mid) < from)
            i = mid + 1;
        else
            hi = mid;
    }
    int lines = 0;
    qint64 start = from;
    const auto add = [&](qint64 end) {
        if (lines == 0 && continues) {
            FLengths.back() += end - start; // the part before ends where this one starts
        } else {
            FStarts.push_back(start);
            FLengths.push_back(end - start);
        }
        ++lines;
    };
    while (i < n && FText.BreakAt(i) < to) {
        const qint64 at = FText.BreakAt(i);
        // The units the rule looks at: a break unit of the log's list when
        // it lies there, within the part; any other unit is no break.
        const auto unitAt = [&](qint64 pos) -> char16_t {
            const qsizetype j = i + qsizetype(pos - at);
            return j < n && pos < to && FText.BreakAt(j) == pos ? FText.BreakUnit(j) : 0;
        };
        // Every unit the log lists is a break: at least one long.
        const qsizetype length = std::max<qsizetype>(1, LineBreakLength(unitAt, at));
        add(at);
        start = at + length;
        i += length;
    }
    add(to);
    return lines;
}

QString TPaneLines::Piece(qsizetype line, qsizetype from, qsizetype length) const
{
    const qint64 size = FLengths[size_t(line)];
    from = qBound<qint64>(0, from, size);
    length = qBound<qint64>(0, length, size - from);
    return FText.Mid(FStarts[size_t(line)] + from, length);
}

QString TPaneLines::Lines(qsizetype first, qsizetype count) const
{
    if (count <= 0) return {};
    // The lines' span decoded at once (a call per line costs much in an
    // event of 100000 lines), then cut at the lines' own places: the breaks
    // between them become CR LF whatever they were.
    const size_t from = size_t(first), to = size_t(first + count);
    const qint64 start = FStarts[from];
    const QString text = FText.Mid(start, FStarts[to - 1] + FLengths[to - 1] - start);
    qint64 size = 2 * (count - 1);
    for (size_t line = from; line < to; ++line)
        size += FLengths[line];
    // Two units between each two lines and no U+2028: every break is CR LF
    // already.
    if (size == text.size() && !FText.HasSeparators()) return text;
    QString out;
    out.reserve(size);
    for (size_t line = from; line < to; ++line) {
        if (line > from) out.append(u"\r\n");
        out.append(QStringView(text).mid(FStarts[line] - start, FLengths[line]));
    }
    return out;
}
