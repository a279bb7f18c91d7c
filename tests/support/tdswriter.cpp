#include "tdswriter.h"

#include <QtEndian>
#include <cstring>

const QByteArray TTdsWriter::Collation = QByteArray::fromHex("1904d00000");

namespace {

template <typename T> void Append(QByteArray& data, T v)
{
    char buf[sizeof(T)];
    qToLittleEndian(v, buf);
    data.append(buf, sizeof(T));
}

QByteArray Utf16Bytes(QStringView s)
{
    QByteArray out;
    out.reserve(s.size() * 2);
    for (const QChar c : s)
        Append<quint16>(out, c.unicode());
    return out;
}

} // namespace

void TTdsWriter::U8(quint8 v)
{
    FData.append(char(v));
}
void TTdsWriter::U16(quint16 v)
{
    Append(FData, v);
}
void TTdsWriter::U32(quint32 v)
{
    Append(FData, v);
}
void TTdsWriter::U64(quint64 v)
{
    Append(FData, v);
}
void TTdsWriter::Utf16(QStringView s)
{
    FData += Utf16Bytes(s);
}

void TTdsWriter::BVarChar(QStringView s)
{
    s = s.left(255);
    U8(quint8(s.size()));
    Utf16(s);
}

void TTdsWriter::UsVarChar(QStringView s)
{
    s = s.left(0xFFFF);
    U16(quint16(s.size()));
    Utf16(s);
}

qsizetype TTdsWriter::BeginLength16()
{
    const qsizetype at = FData.size();
    U16(0);
    return at;
}

void TTdsWriter::EndLength16(qsizetype at)
{
    qToLittleEndian<quint16>(quint16(FData.size() - at - 2), FData.data() + at);
}

void TTdsWriter::Done(TToken token, quint16 status, quint64 rowCount)
{
    U8(token);
    U16(status);
    U16(0); // CurCmd: clients ignore it
    U64(rowCount);
}

void TTdsWriter::Message(TToken token, qint32 number, quint8 errorClass, QStringView text,
                         QStringView serverName)
{
    U8(token);
    const qsizetype at = BeginLength16();
    U32(quint32(number));
    U8(1); // state
    U8(errorClass);
    UsVarChar(text.left(8000)); // keeps the token under its 16-bit length
    BVarChar(serverName);
    BVarChar(u"");
    U32(1); // line number
    EndLength16(at);
}

void TTdsWriter::EnvChange(quint8 type, QStringView newValue, QStringView oldValue)
{
    U8(tkEnvChange);
    const qsizetype at = BeginLength16();
    U8(type);
    BVarChar(newValue);
    BVarChar(oldValue);
    EndLength16(at);
}

void TTdsWriter::EnvChangeCollation()
{
    U8(tkEnvChange);
    const qsizetype at = BeginLength16();
    U8(7);
    U8(quint8(Collation.size()));
    Raw(Collation);
    U8(0);
    EndLength16(at);
}

void TTdsWriter::LoginAck(quint32 tdsVersion)
{
    U8(tkLoginAck);
    const qsizetype at = BeginLength16();
    U8(1); // interface: SQL
    char version[4];
    qToBigEndian(tdsVersion, version);
    FData.append(version, 4);
    BVarChar(u"Microsoft SQL Server");
    Raw(QByteArray::fromHex("0f0007d0")); // 15.0.2000: a "7 or later" server
    EndLength16(at);
}

void TTdsWriter::TypeInfo(const TSqlResult::TColumn& column)
{
    switch (column.Type) {
    case TSqlResult::ctInt:
        U8(0x26);
        U8(4);
        break;
    case TSqlResult::ctBigInt:
        U8(0x26);
        U8(8);
        break;
    case TSqlResult::ctFloat:
        U8(0x6D);
        U8(8);
        break;
    case TSqlResult::ctNVarChar:
        U8(0xE7);
        U16(quint16(column.Size * 2));
        Raw(Collation);
        break;
    case TSqlResult::ctNVarCharMax:
        U8(0xE7);
        U16(0xFFFF);
        Raw(Collation);
        break;
    case TSqlResult::ctNText:
        U8(0x63);
        U32(0x7FFFFFFF);
        Raw(Collation);
        U8(1); // table name in one part
        UsVarChar(u"t");
        break;
    }
}

void TTdsWriter::ColMetadata(const QList<TSqlResult::TColumn>& columns)
{
    U8(tkColMetadata);
    U16(quint16(columns.size()));
    for (const auto& column : columns) {
        U32(0);      // user type
        U16(0x0009); // nullable, updatability unknown
        TypeInfo(column);
        BVarChar(column.Name);
    }
}

void TTdsWriter::Value(const TSqlResult::TColumn& column, const QVariant& value)
{
    const bool isNull = value.isNull();
    switch (column.Type) {
    case TSqlResult::ctInt:
        U8(isNull ? 0 : 4);
        if (!isNull) U32(quint32(value.toInt()));
        return;
    case TSqlResult::ctBigInt:
        U8(isNull ? 0 : 8);
        if (!isNull) U64(quint64(value.toLongLong()));
        return;
    case TSqlResult::ctFloat:
        U8(isNull ? 0 : 8);
        if (!isNull) {
            const double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            U64(bits);
        }
        return;
    case TSqlResult::ctNVarChar:
        if (isNull) {
            U16(0xFFFF);
        } else {
            const QByteArray bytes = Utf16Bytes(value.toString());
            U16(quint16(bytes.size()));
            Raw(bytes);
        }
        return;
    case TSqlResult::ctNVarCharMax:
        if (isNull) {
            U64(~quint64(0));
        } else {
            // Partly length-prefixed: total, chunks, zero terminator.
            const QByteArray bytes = Utf16Bytes(value.toString());
            U64(quint64(bytes.size()));
            constexpr qsizetype ChunkSize = 4000;
            for (qsizetype at = 0; at < bytes.size(); at += ChunkSize) {
                const QByteArray chunk = bytes.mid(at, ChunkSize);
                U32(quint32(chunk.size()));
                Raw(chunk);
            }
            U32(0);
        }
        return;
    case TSqlResult::ctNText:
        if (isNull) {
            U8(0);
        } else {
            const QByteArray bytes = Utf16Bytes(value.toString());
            U8(16);
            Raw(QByteArray(16, '\x01')); // text pointer: any value
            Raw(QByteArray(8, '\0'));    // timestamp
            U32(quint32(bytes.size()));
            Raw(bytes);
        }
        return;
    }
}

void TTdsWriter::Row(const QList<TSqlResult::TColumn>& columns, const QVariantList& values)
{
    U8(tkRow);
    for (qsizetype i = 0; i < columns.size(); ++i)
        Value(columns[i], values.value(i));
}

void TTdsWriter::ReturnStatus(qint32 status)
{
    U8(tkReturnStatus);
    U32(quint32(status));
}

void TTdsWriter::ReturnValueInt(quint16 ordinal, qint32 value)
{
    U8(tkReturnValue);
    U16(ordinal);
    BVarChar(u"");
    U8(0x01); // output parameter
    U32(0);   // user type
    U16(0);   // flags
    U8(0x26);
    U8(4);
    U8(4);
    U32(quint32(value));
}

QList<QByteArray> TTdsWriter::Packets(const QByteArray& payload, int packetSize)
{
    constexpr int HeaderSize = 8;
    const qsizetype room = packetSize - HeaderSize;
    QList<QByteArray> packets;
    quint8 id = 1;
    qsizetype at = 0;
    do {
        const QByteArray part = payload.mid(at, room);
        at += part.size();
        QByteArray packet(HeaderSize, '\0');
        packet[0] = char(0x04);
        packet[1] = char(at >= payload.size() ? 0x01 : 0x00);
        qToBigEndian<quint16>(quint16(HeaderSize + part.size()), packet.data() + 2);
        qToBigEndian<quint16>(51, packet.data() + 4); // SPID
        packet[6] = char(id++);
        packets << packet + part;
    } while (at < payload.size());
    return packets;
}
