// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A trace's text as the server writes it in each encoding it uses.

#include "cp1251text.h"

#include <QByteArray>
#include <QString>

enum TTestEncoding { teCp1251, teUtf8Mark, teUtf16Le, teUtf16Be };

inline QByteArray EncodeTrace(const QString& text, int encoding)
{
    switch (encoding) {
    case teCp1251:
        return Cp1251Text::Encode(text);
    case teUtf8Mark:
        return "\xEF\xBB\xBF" + text.toUtf8();
    default: {
        const bool le = encoding == teUtf16Le;
        QByteArray b = le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            b.append(le ? lo : hi).append(le ? hi : lo);
        }
        return b;
    }
    }
}
