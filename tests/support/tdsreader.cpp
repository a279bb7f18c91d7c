// SPDX-License-Identifier: GPL-3.0-or-later

#include "tdsreader.h"

#include <QtEndian>

// A negative count throws as well, so a corrupt length can never read backwards. Every read calls
// this before moving FPos, so a failed read leaves the position where it was.
void TTdsReader::Need(qsizetype count) const
{
    if (count < 0 || FPos + count > FData.size())
        throw std::runtime_error("TDS message ends too early");
}

quint8 TTdsReader::U8()
{
    Need(1);
    return quint8(FData[FPos++]);
}

quint16 TTdsReader::U16()
{
    Need(2);
    const auto v = qFromLittleEndian<quint16>(FData.constData() + FPos);
    FPos += 2;
    return v;
}

quint32 TTdsReader::U32()
{
    Need(4);
    const auto v = qFromLittleEndian<quint32>(FData.constData() + FPos);
    FPos += 4;
    return v;
}

quint64 TTdsReader::U64()
{
    Need(8);
    const auto v = qFromLittleEndian<quint64>(FData.constData() + FPos);
    FPos += 8;
    return v;
}

QByteArray TTdsReader::Bytes(qsizetype count)
{
    Need(count);
    const QByteArray v = FData.mid(FPos, count);
    FPos += count;
    return v;
}

// chars counts UTF-16 code units, each read little-endian. Three characters read 6 bytes, and
// Bytes checks the whole length first.
QString TTdsReader::Utf16(qsizetype chars)
{
    const QByteArray raw = Bytes(chars * 2);
    QString s(chars, Qt::Uninitialized);
    for (qsizetype i = 0; i < chars; ++i)
        s[i] = QChar(qFromLittleEndian<quint16>(raw.constData() + 2 * i));
    return s;
}

quint8 TTdsReader::Peek() const
{
    Need(1);
    return quint8(FData[FPos]);
}

// The position may be set to exactly the end, where AtEnd becomes true, but not beyond it.
void TTdsReader::Seek(qsizetype pos)
{
    if (pos < 0 || pos > FData.size()) throw std::runtime_error("TDS offset out of range");
    FPos = pos;
}
