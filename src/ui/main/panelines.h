// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventlog.h"
#include "synedit.h"

#include <vector>

// An event's text as the detail pane shows it, read from the log in pieces:
// the argument text, then the message right after it, with every break
// (CR LF, a lone CR or LF, U+2028 with what follows it) as the editor splits
// lines, each part on its own. The lines are found from the breaks the log
// found; a line's text is decoded only when the pane reads it.
class TPaneLines final : public TLineSource
{
public:
    explicit TPaneLines(TEventText text);

    // Lines of the argument text alone (0 when it is empty).
    int ArgLines() const { return FArgLines; }

    qsizetype LineCount() const override { return qsizetype(FStarts.size()); }
    qsizetype LineLength(qsizetype line) const override { return FLengths[size_t(line)]; }
    QString Piece(qsizetype line, qsizetype from, qsizetype length) const override;
    QString Lines(qsizetype first, qsizetype count) const override;

private:
    // Appends the lines of a part of the text; the first continues the last
    // line of the part before (the two meet there). Returns how many lines.
    int AddLines(std::pair<qint64, qint64> span, bool continues);

    TEventText FText;
    std::vector<qint64> FStarts; // in the text
    std::vector<qint64> FLengths;
    int FArgLines = 0;
};
