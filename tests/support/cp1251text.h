// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Windows-1251 for the tests, from a plain table of its own: Qt built without
// ICU (the Windows build) has no converter for it. The twin's test checks the
// table against ICU's where there is one.

#include <QByteArray>
#include <QString>

namespace Cp1251Text {

// 0x80 to 0xBF; 0x98 has no character and stands for itself. From 0xC0 on
// come the letters А to я in order.
inline const char16_t High[] =
    u"ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—\u0098™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї";

inline QString Decode(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (const char c : bytes) {
        const uchar b = uchar(c);
        s.append(QChar(b < 0x80   ? char16_t(b)
                       : b < 0xC0 ? High[b - 0x80]
                                  : char16_t(u'А' + (b - 0xC0))));
    }
    return s;
}

// A character the code page lacks becomes 0x1A, one for each code point,
// as ICU's converter writes it.
inline QByteArray Encode(const QString& s)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        int b = -1;
        if (c < 0x80)
            b = c;
        else if (c >= u'А' && c <= u'я')
            b = 0xC0 + (c - u'А');
        else
            for (int k = 0; k < 64; ++k)
                if (High[k] == c) b = 0x80 + k;
        if (b < 0 && QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        out.append(char(b < 0 ? 0x1A : b));
    }
    return out;
}

} // namespace Cp1251Text
