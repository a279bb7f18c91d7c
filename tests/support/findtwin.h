// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The options' rule for a hit in one field's text, written out the slow,
// obvious way: the twin that the matcher and find all are held against.

#include "eventmatch.h"

#include <QRegularExpression>
#include <QString>

inline QChar TwinSmallAz(QChar c)
{
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
}

inline bool TwinWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

inline bool TwinHit(const QString& text, const QString& pattern, const TFindOptions& o)
{
    if (o.Regex) {
        QString p = pattern;
        if (o.WholeWord) p = "(?<![\\p{L}\\p{N}_])(?:" + p + ")(?![\\p{L}\\p{N}_])";
        QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
        if (!o.MatchCase) flags |= QRegularExpression::CaseInsensitiveOption;
        return QRegularExpression(p, flags).match(text).hasMatch();
    }
    for (qsizetype i = 0; i + pattern.size() <= text.size(); ++i) {
        bool same = true;
        for (qsizetype k = 0; k < pattern.size() && same; ++k)
            same = o.MatchCase ? text[i + k] == pattern[k]
                               : TwinSmallAz(text[i + k]) == TwinSmallAz(pattern[k]);
        const qsizetype end = i + pattern.size();
        if (same && (!o.WholeWord || ((i == 0 || !TwinWordChar(text[i - 1])) &&
                                      (end == text.size() || !TwinWordChar(text[end])))))
            return true;
    }
    return false;
}
