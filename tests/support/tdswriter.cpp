// SPDX-License-Identifier: GPL-3.0-or-later

#include "tdswriter.h"

#include <QDate>
#include <QLocale>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <cstring>

// Builds TDS reply token streams in FData. Small primitives append little-endian integers and
// UTF-16 strings, and length-prefixed tokens reserve a 16-bit slot with BeginLength16 that
// EndLength16 fills in later. The token writers the session uses (DONE, messages, ENVCHANGE,
// LOGINACK, metadata, rows, return values) are built on these primitives. TypeInfo and Value must
// agree for each column type, since the client reads every row value by the metadata sent before
// it. Packets then cuts the finished stream into reply packets, and Collation is the one collation
// sent for character columns and at login.
const QByteArray TTdsWriter::Collation = QByteArray::fromHex("1904d00000");

namespace {

// The value goes through a local buffer, so the bytes append in wire order whatever the host's
// byte order.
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

QString ValueText(const QVariant& value)
{
    // Bytes are read as UTF-8 text, and doubles take their shortest round-trip form, so 0.1 reads
    // as "0.1".
    if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

// A decimal text ("-12.5", "3", "1e3" from a double) as an integer scaled by
// 10^scale, fraction digits beyond the scale dropped.
unsigned __int128 ScaledDigits(const QVariant& value, int scale, bool& negative)
{
    QString text = ValueText(value).trimmed();
    // A double is reformatted with exactly scale fraction digits, which avoids exponent forms such
    // as 1e3; e.g. 2.5 at scale 2 becomes "2.50".
    if (value.typeId() == QMetaType::Double) text = QString::number(value.toDouble(), 'f', scale);
    negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+')) text.remove(0, 1);
    unsigned __int128 n = 0;
    int fraction = -1;
    for (const QChar c : text) {
        if (c == u'.') {
            fraction = 0;
            continue;
        }
        if (!c.isDigit()) break;
        // Digits past the scale are dropped, not rounded; reading stops at the first character
        // that is neither a digit nor the point.
        if (fraction >= scale) continue;
        n = n * 10 + unsigned(c.digitValue());
        if (fraction >= 0) ++fraction;
    }
    // Missing fraction digits are filled with zeros: "-12.5" at scale 2 reads as 125 with one
    // fraction digit, then becomes 1250 with negative set.
    for (int i = std::max(fraction, 0); i < scale; ++i)
        n *= 10;
    return n;
}

int DecimalBytes(int precision)
{
    // E.g. precision 18 needs 8 magnitude bytes, and precision 20 needs 12.
    return precision <= 9 ? 4 : precision <= 19 ? 8 : precision <= 28 ? 12 : 16;
}

int TimeBytes(int scale)
{
    // Scales 0 to 2 take 3 bytes, 3 and 4 take 4, and higher scales take 5.
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// "hh:mm:ss[.fffffff]" in units of 10^-scale seconds since midnight.
quint64 TimeUnits(QStringView text, int scale)
{
    const QTime t = QTime::fromString(text.left(8).toString(), QStringLiteral("HH:mm:ss"));
    // A clock time that cannot be parsed counts as midnight. Each unit of scale then adds one
    // fraction digit, with zeros where digits are missing, so "00:00:01.5" at scale 3 gives 1500.
    quint64 units = quint64(t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0);
    QStringView digits = text.size() > 9 && text[8] == u'.' ? text.mid(9) : QStringView();
    for (int i = 0; i < scale; ++i)
        units =
            units * 10 + (i < digits.size() && digits[i].isDigit() ? digits[i].digitValue() : 0);
    return units;
}

// "yyyy-MM-dd[ hh:mm:ss.fff]" split at the date.
QDate DatePart(const QString& text)
{
    return QDate::fromString(text.left(10), Qt::ISODate);
}

QStringView TimePart(const QString& text)
{
    // Text with no time after the date counts as midnight.
    return text.size() > 11 ? QStringView(text).mid(11) : QStringView(u"00:00:00");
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
    // The stored length leaves out the two length bytes themselves.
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
    // The new value is the collation with a one-byte length, and the old value is empty.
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
    // Unlike the rest of the stream, the version goes out big-endian.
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
        // The column size is in characters and is sent in bytes, two per character.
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
    case TSqlResult::ctTinyInt:
        U8(0x26);
        U8(1);
        break;
    case TSqlResult::ctSmallInt:
        U8(0x26);
        U8(2);
        break;
    case TSqlResult::ctBit:
        U8(0x68);
        U8(1);
        break;
    case TSqlResult::ctReal:
        U8(0x6D);
        U8(4);
        break;
    case TSqlResult::ctDecimal:
        U8(0x6A);
        // The length byte covers the sign byte plus the magnitude, the same bytes TypedValue
        // writes.
        U8(quint8(1 + DecimalBytes(column.Precision)));
        U8(quint8(column.Precision));
        U8(quint8(column.Scale));
        break;
    case TSqlResult::ctMoney:
        U8(0x6E);
        U8(8);
        break;
    case TSqlResult::ctDate:
        U8(0x28);
        break;
    case TSqlResult::ctTime:
        U8(0x29);
        U8(quint8(column.Scale));
        break;
    case TSqlResult::ctDateTime:
        U8(0x6F);
        U8(8);
        break;
    case TSqlResult::ctDateTime2:
        U8(0x2A);
        U8(quint8(column.Scale));
        break;
    case TSqlResult::ctGuid:
        U8(0x24);
        U8(16);
        break;
    case TSqlResult::ctVarBinary:
        U8(0xA5);
        U16(quint16(column.Size));
        break;
    case TSqlResult::ctVarBinaryMax:
        U8(0xA5);
        U16(0xFFFF);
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
        // For NULL these nullable fixed types send a length of 0 and no value.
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
            // NULL is a 16-bit 0xFFFF here, because a zero length is an empty string.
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
            // Chunks are cut at 4000 bytes; an empty string sends only a total of 0 and the
            // terminator.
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
    default:
        if (isNull)
            NullValue(column);
        else
            TypedValue(column, value);
        return;
    }
}

void TTdsWriter::NullValue(const TSqlResult::TColumn& column)
{
    // Each NULL marker matches the type's length prefix: 16 bits for limited binary, an all-ones
    // total for unlimited binary, and a zero length byte for the rest.
    if (column.Type == TSqlResult::ctVarBinary)
        U16(0xFFFF);
    else if (column.Type == TSqlResult::ctVarBinaryMax)
        U64(~quint64(0));
    else
        U8(0);
}

void TTdsWriter::TypedValue(const TSqlResult::TColumn& column, const QVariant& value)
{
    const QString text = ValueText(value);
    switch (column.Type) {
    case TSqlResult::ctTinyInt:
    case TSqlResult::ctBit:
        U8(1);
        // The value is cut to the width, so 300 in a tinyint column is sent as 44.
        U8(quint8(value.toLongLong()));
        return;
    case TSqlResult::ctSmallInt:
        U8(2);
        U16(quint16(value.toLongLong()));
        return;
    case TSqlResult::ctReal: {
        const float f = text.toFloat();
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        U8(4);
        U32(bits);
        return;
    }
    case TSqlResult::ctDecimal: {
        bool negative = false;
        unsigned __int128 n = ScaledDigits(value, column.Scale, negative);
        const int bytes = DecimalBytes(column.Precision);
        U8(quint8(1 + bytes));
        // The sign byte is 1 for positive and 0 for negative, and the magnitude follows least
        // significant byte first.
        U8(negative ? 0 : 1);
        for (int i = 0; i < bytes; ++i, n >>= 8)
            U8(quint8(n & 0xFF));
        return;
    }
    case TSqlResult::ctMoney: {
        bool negative = false;
        const auto n = qint64(ScaledDigits(value, 4, negative));
        // Money is scaled by 10^4 and sent as a signed 64-bit value, e.g. -1.5 becomes -15000.
        const quint64 v = quint64(negative ? -n : n);
        U8(8);
        U32(quint32(v >> 32)); // the high half first
        U32(quint32(v));
        return;
    }
    case TSqlResult::ctDate: {
        // Days since 0001-01-01, sent in three little-endian bytes.
        const auto days = quint32(QDate(1, 1, 1).daysTo(DatePart(text)));
        U8(3);
        for (int i = 0; i < 3; ++i)
            U8(quint8(days >> (8 * i)));
        return;
    }
    case TSqlResult::ctTime: {
        const quint64 units = TimeUnits(text, column.Scale);
        U8(quint8(TimeBytes(column.Scale)));
        for (int i = 0; i < TimeBytes(column.Scale); ++i)
            U8(quint8(units >> (8 * i)));
        return;
    }
    case TSqlResult::ctDateTime: {
        const quint64 ms = TimeUnits(TimePart(text), 3);
        U8(8);
        // Days count from 1900-01-01, so earlier dates are negative.
        U32(quint32(qint32(QDate(1900, 1, 1).daysTo(DatePart(text)))));
        // Milliseconds are rounded to the nearest tick, e.g. 1500 ms gives (450000 + 500) / 1000 =
        // 450.
        U32(quint32((ms * 300 + 500) / 1000)); // 1/300-second ticks
        return;
    }
    case TSqlResult::ctDateTime2: {
        const int timeBytes = TimeBytes(column.Scale);
        const quint64 units = TimeUnits(TimePart(text), column.Scale);
        const auto days = quint32(QDate(1, 1, 1).daysTo(DatePart(text)));
        // The length byte covers both parts, and the time bytes come before the three date bytes.
        U8(quint8(timeBytes + 3));
        for (int i = 0; i < timeBytes; ++i)
            U8(quint8(units >> (8 * i)));
        for (int i = 0; i < 3; ++i)
            U8(quint8(days >> (8 * i)));
        return;
    }
    case TSqlResult::ctGuid: {
        // The first three groups travel little-endian.
        QByteArray b = QUuid::fromString(text).toRfc4122();
        std::reverse(b.begin(), b.begin() + 4);
        std::reverse(b.begin() + 4, b.begin() + 6);
        std::reverse(b.begin() + 6, b.begin() + 8);
        U8(16);
        Raw(b);
        return;
    }
    case TSqlResult::ctVarBinary: {
        // Values longer than the column size are cut to it.
        const QByteArray b = value.toByteArray().left(column.Size);
        U16(quint16(b.size()));
        Raw(b);
        return;
    }
    case TSqlResult::ctVarBinaryMax: {
        const QByteArray b = value.toByteArray();
        U64(quint64(b.size()));
        // A non-empty value goes out as one chunk; an empty one has only a total of 0 and the
        // terminator.
        if (!b.isEmpty()) {
            U32(quint32(b.size()));
            Raw(b);
        }
        U32(0);
        return;
    }
    default:
        return;
    }
}

void TTdsWriter::Row(const QList<TSqlResult::TColumn>& columns, const QVariantList& values)
{
    U8(tkRow);
    // A row shorter than the columns sends NULL for the missing values, since QList::value gives a
    // null QVariant.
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
    // The type carries max length 4, followed by the actual length 4 and the value.
    U8(4);
    U32(quint32(value));
}

QList<QByteArray> TTdsWriter::Packets(const QByteArray& payload, int packetSize)
{
    constexpr int HeaderSize = 8;
    // Each packet carries at most packetSize minus 8 payload bytes, e.g. 5000 bytes at 4096 give
    // packets of 4088 and 912 bytes.
    const qsizetype room = packetSize - HeaderSize;
    QList<QByteArray> packets;
    quint8 id = 1;
    qsizetype at = 0;
    // The do-while yields one header-only packet even for an empty payload.
    do {
        const QByteArray part = payload.mid(at, room);
        at += part.size();
        QByteArray packet(HeaderSize, '\0');
        packet[0] = char(0x04);
        // Only the last packet gets the end-of-message bit; the packet id counts from 1 and wraps
        // after 255.
        packet[1] = char(at >= payload.size() ? 0x01 : 0x00);
        qToBigEndian<quint16>(quint16(HeaderSize + part.size()), packet.data() + 2);
        qToBigEndian<quint16>(51, packet.data() + 4); // SPID
        packet[6] = char(id++);
        packets << packet + part;
    } while (at < payload.size());
    return packets;
}
