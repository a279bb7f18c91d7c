// SPDX-License-Identifier: GPL-3.0-or-later

#include "panelines.h"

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
    // Whether the break j lies at `at`, within the part, and is that unit.
    const auto next = [&](qsizetype j, qint64 at, char16_t unit) {
        return j < n && at < to && FText.BreakAt(j) == at && FText.BreakUnit(j) == unit;
    };
    while (i < n && FText.BreakAt(i) < to) {
        const qint64 at = FText.BreakAt(i);
        const char16_t unit = FText.BreakUnit(i);
        qsizetype j = i + 1;
        qint64 length = 1;
        if (unit == u'\r') {
            if (next(j, at + 1, u'\n')) ++j, ++length;
        } else if (unit == 0x2028) {
            // U+2028 with a line end right after it ends one line.
            if (next(j, at + 1, u'\r')) {
                ++j, ++length;
                if (next(j, at + 2, u'\n')) ++j, ++length;
            } else if (next(j, at + 1, u'\n')) {
                ++j, ++length;
            }
        }
        add(at);
        start = at + length;
        i = j;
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
