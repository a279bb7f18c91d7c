// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sqlresult.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Builds the token stream of a server reply (little-endian, UTF-16 text) and
// cuts a finished reply into packets.
class TTdsWriter
{
public:
    enum TToken : quint8 {
        tkReturnStatus = 0x79,
        tkColMetadata = 0x81,
        tkError = 0xAA,
        tkInfo = 0xAB,
        tkReturnValue = 0xAC,
        tkLoginAck = 0xAD,
        tkRow = 0xD1,
        tkEnvChange = 0xE3,
        tkDone = 0xFD,
        tkDoneProc = 0xFE,
        tkDoneInProc = 0xFF,
    };
    enum TDoneStatus : quint16 {
        dsFinal = 0x00,
        dsMore = 0x01,
        dsError = 0x02,
        dsCount = 0x10,
        dsAttention = 0x20,
    };

    // Cyrillic_General_CI_AS: lets the client send Cyrillic parameters.
    static const QByteArray Collation;

    void U8(quint8 v);
    void U16(quint16 v);
    void U32(quint32 v);
    void U64(quint64 v);
    void Raw(const QByteArray& bytes) { FData += bytes; }
    void Utf16(QStringView s);
    void BVarChar(QStringView s);
    void UsVarChar(QStringView s);

    void Done(TToken token, quint16 status, quint64 rowCount = 0);
    void Message(TToken token, qint32 number, quint8 errorClass, QStringView text,
                 QStringView serverName);
    void EnvChange(quint8 type, QStringView newValue, QStringView oldValue);
    void EnvChangeCollation();
    void LoginAck(quint32 tdsVersion);
    void ColMetadata(const QList<TSqlResult::TColumn>& columns);
    void Row(const QList<TSqlResult::TColumn>& columns, const QVariantList& values);
    void ReturnStatus(qint32 status);
    void ReturnValueInt(quint16 ordinal, qint32 value);

    const QByteArray& Data() const { return FData; }

    // The reply as packets of type 0x04, EOM on the last, ids counting from 1.
    static QList<QByteArray> Packets(const QByteArray& payload, int packetSize);

private:
    qsizetype BeginLength16();
    void EndLength16(qsizetype at);
    void TypeInfo(const TSqlResult::TColumn& column);
    void Value(const TSqlResult::TColumn& column, const QVariant& value);
    void NullValue(const TSqlResult::TColumn& column);
    void TypedValue(const TSqlResult::TColumn& column, const QVariant& value);

    QByteArray FData;
};
