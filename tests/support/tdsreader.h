// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Reads the little-endian fields of a TDS message. Reading past the end
// throws std::runtime_error, which the session turns into a closed connection.
class TTdsReader
{
public:
    explicit TTdsReader(QByteArray data) : FData(std::move(data)) {}

    quint8 U8();
    quint16 U16();
    quint32 U32();
    quint64 U64();
    QByteArray Bytes(qsizetype count);
    QString Utf16(qsizetype chars);
    QString BVarChar() { return Utf16(U8()); }
    QString UsVarChar() { return Utf16(U16()); }
    void Skip(qsizetype count) { Bytes(count); }

    quint8 Peek() const;
    bool AtEnd() const { return FPos >= FData.size(); }
    qsizetype Pos() const { return FPos; }
    void Seek(qsizetype pos);
    const QByteArray& Data() const { return FData; }

private:
    void Need(qsizetype count) const;

    QByteArray FData;
    qsizetype FPos = 0;
};
