// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbvaluetext.h"

#include <QByteArray>
#include <charconv>

namespace {

// Without a format, std::to_chars writes the shortest text that parses back to the same value, and
// 64 characters hold any float or double.
template <typename T> QString Shortest(T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

QString DbValueText(const QVariant& value)
{
    // A NULL gives a null QString, not an empty one, so a grid can tell the two apart.
    if (value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Double:
        return Shortest(value.toDouble());
    case QMetaType::Float:
        return Shortest(value.toFloat());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray:
        // Each byte becomes two upper-case hex digits: the bytes 0x0a and 0xff give "0x0AFF".
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex()).toUpper();
    default:
        return value.toString();
    }
}
