// SPDX-License-Identifier: GPL-3.0-or-later

#include "odbcstatement.h"

#include "dberror.h"

#include <algorithm>
#include <cstring>

namespace {

// Characters in one SQLGetData piece of text; Binary reads pieces of twice this many bytes.
constexpr size_t ChunkChars = 4096;

std::vector<SQLWCHAR> ToWide(const QString& text)
{
    // The copy ends with a zero, but callers pass the length in characters as well.
    std::vector<SQLWCHAR> wide(size_t(text.size()) + 1, 0);
    std::copy(text.utf16(), text.utf16() + text.size(), wide.begin());
    return wide;
}

constexpr SQLSMALLINT SqlSsTime2 = -154; // SQL Server's time(n)

TOdbcStatement::TFetchKind KindOf(SQLSMALLINT type)
{
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
        return TOdbcStatement::fkInteger;
    case SQL_BIT:
        return TOdbcStatement::fkBit;
    case SQL_REAL:
        return TOdbcStatement::fkReal;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return TOdbcStatement::fkDouble;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return TOdbcStatement::fkBinary;
    case SQL_TYPE_TIMESTAMP:
        return TOdbcStatement::fkDateTime;
    case SQL_TYPE_DATE:
        return TOdbcStatement::fkDate;
    case SQL_TYPE_TIME:
    case SqlSsTime2:
        return TOdbcStatement::fkTime;
    default:
        return TOdbcStatement::fkText; // strings, decimals, money, GUIDs, the rest
    }
}

// ".fff..." with as many digits as the scale; nothing for scale 0.
QString Fraction(SQLUINTEGER nanoseconds, int scale)
{
    // The nanoseconds are padded to nine digits and cut to the scale: 123400000 at scale 3 gives
    // ".123", 5000000 at scale 3 gives ".005".
    if (scale <= 0) return {};
    return u'.' + QStringLiteral("%1").arg(nanoseconds, 9, 10, QLatin1Char('0')).left(scale);
}

QString TwoDigits(int v)
{
    // Pads to two digits: 7 gives "07".
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

TOdbcStatement::TOdbcStatement(const TOdbcHandle& connection)
    : FStmt(SQL_HANDLE_STMT, connection.Get())
{
}

void TOdbcStatement::ExecuteDirect(const QString& sql)
{
    // The attribute is set before each direct execution.
    FStmt.Check(SQLSetStmtAttrW(FStmt.Get(), SQL_ATTR_NOSCAN,
                                reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0));
    std::vector<SQLWCHAR> text = ToWide(sql);
    // The length is in characters and leaves out the terminating zero.
    FStmt.Check(SQLExecDirectW(FStmt.Get(), text.data(), SQLINTEGER(sql.size())));
}

void TOdbcStatement::Prepare(const QString& sql)
{
    std::vector<SQLWCHAR> text = ToWide(sql);
    FStmt.Check(SQLPrepareW(FStmt.Get(), text.data(), SQLINTEGER(sql.size())));
}

void TOdbcStatement::BindText(SQLUSMALLINT number, const QString& value)
{
    // The value and its length live in members because the driver reads them at Execute, not now;
    // a later BindText replaces both.
    FBound = ToWide(value);
    // The length is in bytes without the terminator: 10 characters give 20.
    FBoundLength = SQLLEN(value.size() * sizeof(SQLWCHAR));
    // Above 4000 characters a Unicode parameter must be sent as nvarchar(max).
    const SQLSMALLINT sqlType = value.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    // The declared size is at least 1, so an empty text is still declared as a one-character
    // parameter.
    FStmt.Check(SQLBindParameter(FStmt.Get(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
                                 SQLULEN(std::max<qsizetype>(value.size(), 1)), 0, FBound.data(),
                                 SQLLEN(FBound.size() * sizeof(SQLWCHAR)), &FBoundLength));
}

void TOdbcStatement::Execute()
{
    FStmt.Check(SQLExecute(FStmt.Get()));
}

bool TOdbcStatement::SeekRowSet()
{
    // The first pass looks at the result the execution produced; later passes ask SQLMoreResults.
    // A result without columns (an UPDATE's row count) is passed over: for "update ...; select
    // ...", the first result has 0 columns and the second is described.
    for (;;) {
        if (FStarted) {
            const SQLRETURN rc = SQLMoreResults(FStmt.Get());
            if (rc == SQL_NO_DATA) return false;
            FStmt.Check(rc);
        }
        FStarted = true;
        SQLSMALLINT count = 0;
        FStmt.Check(SQLNumResultCols(FStmt.Get(), &count));
        if (count > 0) {
            Describe();
            return true;
        }
    }
}

void TOdbcStatement::Describe()
{
    SQLSMALLINT count = 0;
    // The count is read again because the columns belong to the result SeekRowSet has just
    // reached.
    FStmt.Check(SQLNumResultCols(FStmt.Get(), &count));
    FColumns.clear();
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        FStmt.Check(SQLDescribeColW(FStmt.Get(), i, name.data(), SQLSMALLINT(name.size()),
                                    &nameLength, &type, &size, &digits, &nullable));
        // A name longer than 255 characters is described again with a buffer of its reported
        // length plus one.
        if (nameLength >= SQLSMALLINT(name.size())) {
            name.resize(size_t(nameLength) + 1);
            FStmt.Check(SQLDescribeColW(FStmt.Get(), i, name.data(), SQLSMALLINT(name.size()),
                                        &nameLength, &type, &size, &digits, &nullable));
        }
        TColumn column;
        column.Name =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()), nameLength);
        column.Kind = KindOf(type);
        column.SqlType = type;
        column.Size = size;
        // A time's fraction has at most nine digits; other types' digits are clamped the same way,
        // though only Timestamp reads Scale.
        column.Scale = std::clamp<int>(digits, 0, 9);
        FColumns << column;
    }
}

bool TOdbcStatement::Fetch()
{
    // False at the end of the result; a failure throws.
    const SQLRETURN rc = SQLFetch(FStmt.Get());
    if (rc == SQL_NO_DATA) return false;
    FStmt.Check(rc);
    return true;
}

template <typename T> bool TOdbcStatement::Fixed(SQLUSMALLINT number, SQLSMALLINT cType, T& value)
{
    SQLLEN indicator = 0;
    // The buffer length is sizeof(T); a NULL leaves value untouched and returns false.
    FStmt.Check(SQLGetData(FStmt.Get(), number, cType, &value, sizeof(T), &indicator));
    return indicator != SQL_NULL_DATA;
}

QVariant TOdbcStatement::Value(int column)
{
    // Columns are 0-based here and 1-based in ODBC.
    const auto number = SQLUSMALLINT(column + 1);
    const TColumn& c = FColumns.at(column);
    switch (c.Kind) {
    case fkText:
        return Text(number);
    case fkBinary:
        return Binary(number);
    case fkInteger: {
        SQLBIGINT v = 0;
        // A NULL keeps its type as a null QVariant of qlonglong.
        return Fixed(number, SQL_C_SBIGINT, v) ? QVariant(qlonglong(v))
                                               : QVariant(QMetaType::fromType<qlonglong>());
    }
    case fkBit: {
        SQLCHAR v = 0;
        // Any nonzero bit byte becomes 1, stored as an integer.
        return Fixed(number, SQL_C_BIT, v) ? QVariant(qlonglong(v != 0))
                                           : QVariant(QMetaType::fromType<qlonglong>());
    }
    case fkReal: {
        SQLREAL v = 0;
        return Fixed(number, SQL_C_FLOAT, v) ? QVariant(float(v))
                                             : QVariant(QMetaType::fromType<float>());
    }
    case fkDouble: {
        SQLDOUBLE v = 0;
        return Fixed(number, SQL_C_DOUBLE, v) ? QVariant(double(v))
                                              : QVariant(QMetaType::fromType<double>());
    }
    case fkDateTime:
    case fkTime:
        return Timestamp(number, c);
    case fkDate: {
        SQL_DATE_STRUCT v{};
        // The year is padded to four digits, month and day to two.
        if (!Fixed(number, SQL_C_TYPE_DATE, v)) return QVariant(QMetaType::fromType<QString>());
        return QStringLiteral("%1-%2-%3")
            .arg(int(v.year), 4, 10, QLatin1Char('0'))
            .arg(TwoDigits(v.month), TwoDigits(v.day));
    }
    }
    // Reached only for a kind the switch does not list.
    return {};
}

// A date and time, or a time alone, as "yyyy-MM-dd hh:mm:ss.fff", with as
// many fraction digits as the column's type carries.
QVariant TOdbcStatement::Timestamp(SQLUSMALLINT number, const TColumn& column)
{
    SQL_TIMESTAMP_STRUCT v{};
    // A time alone is also read as a timestamp; for fkTime only its time fields are used.
    if (!Fixed(number, SQL_C_TYPE_TIMESTAMP, v)) return QVariant(QMetaType::fromType<QString>());
    const QString time = TwoDigits(v.hour) + u':' + TwoDigits(v.minute) + u':' +
                         TwoDigits(v.second) + Fraction(v.fraction, column.Scale);
    if (column.Kind == fkTime) return time;
    return QStringLiteral("%1-%2-%3 ")
               .arg(int(v.year), 4, 10, QLatin1Char('0'))
               .arg(TwoDigits(v.month), TwoDigits(v.day)) +
           time;
}

// The driver hands a long value over in pieces: each call fills the buffer
// (less the terminating zero) and reports truncation until the last piece.
// A value that fits the buffer, as most do, is read where it lies.
bool TOdbcStatement::ReadText(SQLUSMALLINT number, const char16_t*& text, qsizetype& length)
{
    // The buffer is allocated once and kept for every later value.
    if (FBuffer.empty()) FBuffer.resize(ChunkChars);
    const auto bufferBytes = SQLLEN(FBuffer.size() * sizeof(SQLWCHAR));
    bool whole = true;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(FStmt.Get(), number, SQL_C_WCHAR, FBuffer.data(), bufferBytes, &indicator);
        // SQL_NO_DATA on the first call means an empty value (handled after the loop).
        if (rc == SQL_NO_DATA) break;
        FStmt.Check(rc);
        if (indicator == SQL_NULL_DATA) return false;
        // With 2-byte characters the buffer holds 8192 bytes: a 5000-character value reports 10000
        // > 8190, so 4095 characters are taken; the next call reports 1810 bytes, 905 characters,
        // and ends the loop with 5000 in all.
        const bool truncated =
            indicator == SQL_NO_TOTAL || indicator > bufferBytes - SQLLEN(sizeof(SQLWCHAR));
        const qsizetype chars = truncated ? qsizetype(FBuffer.size()) - 1
                                          : qsizetype(indicator / SQLLEN(sizeof(SQLWCHAR)));
        if (whole && !truncated) {
            // A value that fits in one piece is not copied: text points into FBuffer until the
            // next read.
            text = reinterpret_cast<const char16_t*>(FBuffer.data());
            length = chars;
            return true;
        }
        // The first piece of a long value drops the previous long value.
        if (whole) FText.clear();
        whole = false;
        FText.append(reinterpret_cast<const QChar*>(FBuffer.data()), chars);
        if (!truncated) break;
    }
    if (whole) FText.clear(); // no data at all: an empty text
    // text points into FText, valid until the next read.
    text = reinterpret_cast<const char16_t*>(FText.utf16());
    length = FText.size();
    return true;
}

QVariant TOdbcStatement::Text(SQLUSMALLINT number)
{
    const char16_t* text = nullptr;
    qsizetype length = 0;
    // A NULL keeps its type as a null QString.
    if (!ReadText(number, text, length)) return QVariant(QMetaType::fromType<QString>());
    QString value(length, Qt::Uninitialized); // empty, but not null
    // The copy is needed because FBuffer or FText is overwritten by the next value read.
    std::copy(text, text + length, reinterpret_cast<char16_t*>(value.data()));
    return value;
}

bool TOdbcStatement::BindBlocks()
{
    // Bound buffers of about this size hold one block.
    constexpr SQLLEN BlockBytes = 4 << 20;
    constexpr SQLULEN MaxTextChars = 4000;
    std::vector<TBoundColumn> bound;
    SQLLEN rowBytes = 0;
    // Each row costs its width plus one indicator: an integer column costs 8 + 8 = 16 bytes, an
    // nvarchar(50) (50 + 1) * 2 + 8 = 110.
    for (const TColumn& column : FColumns) {
        TBoundColumn b;
        switch (column.Kind) {
        case fkInteger:
        case fkBit:
            b.CType = SQL_C_SBIGINT;
            b.Width = sizeof(SQLBIGINT);
            break;
        case fkDouble:
            b.CType = SQL_C_DOUBLE;
            b.Width = sizeof(SQLDOUBLE);
            break;
        case fkText: {
            // Only texts whose declared length bounds them: a char of the
            // server's is at most one UTF-16 unit.
            const bool chars = column.SqlType == SQL_CHAR || column.SqlType == SQL_VARCHAR ||
                               column.SqlType == SQL_WCHAR || column.SqlType == SQL_WVARCHAR;
            // This return, and the one for other kinds, happens before any attribute is set, so a
            // false leaves the statement unbound.
            if (!chars || column.Size == 0 || column.Size > MaxTextChars) return false;
            b.CType = SQL_C_WCHAR;
            b.Width = SQLLEN((column.Size + 1) * sizeof(SQLWCHAR));
            break;
        }
        default:
            return false;
        }
        rowBytes += b.Width + SQLLEN(sizeof(SQLLEN));
        bound.push_back(std::move(b));
    }
    const auto rows =
        SQLULEN(std::clamp<SQLLEN>(BlockBytes / std::max<SQLLEN>(rowBytes, 1), 1, 1024));
    // Column-wise binding: each column's values lie in an array of their own.
    FStmt.Check(SQLSetStmtAttrW(FStmt.Get(), SQL_ATTR_ROW_BIND_TYPE,
                                reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0));
    FStmt.Check(SQLSetStmtAttrW(FStmt.Get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                reinterpret_cast<SQLPOINTER>(rows), 0));
    // The driver writes each fetch's row count into FBlockRows, so that member must stay where it
    // is while the binding lasts.
    FStmt.Check(SQLSetStmtAttrW(FStmt.Get(), SQL_ATTR_ROWS_FETCHED_PTR, &FBlockRows, 0));
    for (size_t i = 0; i < bound.size(); ++i) {
        TBoundColumn& b = bound[i];
        // Buffers are sized only after the vector of columns is complete, and moving it into
        // FBlock keeps each inner buffer where it is, so the addresses given to SQLBindCol stay
        // valid.
        b.Data.resize(size_t(b.Width) * rows);
        b.Indicators.resize(rows);
        FStmt.Check(SQLBindCol(FStmt.Get(), SQLUSMALLINT(i + 1), b.CType, b.Data.data(), b.Width,
                               b.Indicators.data()));
    }
    FBlock = std::move(bound);
    return true;
}

bool TOdbcStatement::FetchBlock(TResultSet& set)
{
    // Cleared first so that an empty fetch leaves no count from the previous block.
    FBlockRows = 0;
    const SQLRETURN rc = SQLFetch(FStmt.Get());
    if (rc == SQL_NO_DATA) return false;
    FStmt.Check(rc);
    // The last block may hold fewer rows than the array size.
    for (SQLULEN row = 0; row < FBlockRows; ++row) {
        for (size_t i = 0; i < FBlock.size(); ++i) {
            const TBoundColumn& b = FBlock[i];
            const SQLLEN indicator = b.Indicators[row];
            // A row's value sits at row times the column's width in that column's array.
            const char* data = b.Data.data() + row * SQLULEN(b.Width);
            const int column = int(i);
            if (indicator == SQL_NULL_DATA) {
                set.AppendNull(column);
            } else if (b.CType == SQL_C_SBIGINT) {
                SQLBIGINT v;
                std::memcpy(&v, data, sizeof v);
                set.AppendInteger(column, v);
            } else if (b.CType == SQL_C_DOUBLE) {
                SQLDOUBLE v;
                std::memcpy(&v, data, sizeof v);
                set.AppendDouble(column, v);
            } else {
                // A declared length bounds the text; a longer one is the
                // driver's fault and must not pass for the whole value.
                if (indicator == SQL_NO_TOTAL || indicator > b.Width - SQLLEN(sizeof(SQLWCHAR)))
                    throw TDbError(QStringLiteral("A value is longer than its column."));
                // The indicator is in bytes; halving gives characters.
                set.AppendText(column, reinterpret_cast<const char16_t*>(data),
                               qsizetype(indicator / SQLLEN(sizeof(SQLWCHAR))));
            }
        }
        // A row ends only after all of its columns have been appended.
        set.EndRow();
    }
    return true;
}

void TOdbcStatement::AddColumnsTo(TResultSet& set) const
{
    for (const TColumn& column : FColumns) {
        // Dates, times, decimals and other texts all stay text.
        TResultSet::TKind kind = TResultSet::rkText;
        switch (column.Kind) {
        case fkInteger:
        case fkBit:
            kind = TResultSet::rkInteger;
            break;
        case fkReal:
            kind = TResultSet::rkReal;
            break;
        case fkDouble:
            kind = TResultSet::rkDouble;
            break;
        case fkBinary:
            kind = TResultSet::rkBinary;
            break;
        default:
            break;
        }
        set.AddColumn(column.Name, kind);
    }
}

void TOdbcStatement::AppendValue(int column, TResultSet& set)
{
    const auto number = SQLUSMALLINT(column + 1);
    // Text, integer and double values go into the set directly; every other kind goes through
    // Value and a QVariant.
    switch (FColumns.at(column).Kind) {
    case fkText: {
        const char16_t* text = nullptr;
        qsizetype length = 0;
        if (ReadText(number, text, length))
            set.AppendText(column, text, length);
        else
            set.AppendNull(column);
        return;
    }
    case fkInteger: {
        SQLBIGINT v = 0;
        if (Fixed(number, SQL_C_SBIGINT, v))
            set.AppendInteger(column, v);
        else
            set.AppendNull(column);
        return;
    }
    case fkDouble: {
        SQLDOUBLE v = 0;
        if (Fixed(number, SQL_C_DOUBLE, v))
            set.AppendDouble(column, v);
        else
            set.AppendNull(column);
        return;
    }
    default:
        set.AppendVariant(column, Value(column));
        return;
    }
}

QVariant TOdbcStatement::Binary(SQLUSMALLINT number)
{
    // Binary has no terminator, so the whole buffer is used: 20000 bytes arrive as 8192, 8192 and
    // 3616.
    std::vector<char> buffer(ChunkChars * 2);
    const auto bufferBytes = SQLLEN(buffer.size());
    // An empty but non-null array, so an empty binary value differs from a NULL.
    QByteArray bytes(0, Qt::Uninitialized);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(FStmt.Get(), number, SQL_C_BINARY, buffer.data(), bufferBytes, &indicator);
        // SQL_NO_DATA on the first call leaves the empty array.
        if (rc == SQL_NO_DATA) break;
        FStmt.Check(rc);
        if (indicator == SQL_NULL_DATA) return QVariant(QMetaType::fromType<QByteArray>());
        const bool truncated = indicator == SQL_NO_TOTAL || indicator > bufferBytes;
        bytes.append(buffer.data(), truncated ? bufferBytes : indicator);
        if (!truncated) break;
    }
    return bytes;
}
