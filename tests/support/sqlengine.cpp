// SPDX-License-Identifier: GPL-3.0-or-later

#include "sqlengine.h"

#include <QRegularExpression>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Each sp_helptext row is cut at this many characters, and its Text column is declared with this
// size.
constexpr int HelpTextWidth = 255; // sp_helptext's Text column is nvarchar(255)

bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#';
}

// SQLite knows neither the N'…' prefix of Unicode literals nor "(max)" in a
// type name: drop the one and write the other as "(-1)", outside literals
// and comments. Everything else goes through unchanged.
QString ToSqliteDialect(const QString& sql)
{
    // Matches "(max)" with any spaces inside and in any case, so "nvarchar( MAX )" becomes
    // "nvarchar(-1)". ChooseColumn and ChooseDeclaredType later read -1 as max.
    static const QRegularExpression max(QStringLiteral(R"(\(\s*max\s*\))"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        // A literal, quoted identifier or bracketed name is copied whole, through its closing
        // character, so "(max)" or N' inside it is left alone. An unclosed one runs to the end.
        // For 'it''s', the first copy is 'it', and the next quote starts a second copy, 's'. The
        // text still comes out unchanged.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? sql.size() : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            const qsizetype stop = end < 0 ? sql.size() : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if ((c == u'N' || c == u'n') && i + 1 < sql.size() && sql[i + 1] == u'\'' &&
                   (i == 0 || !IsIdentChar(sql[i - 1]))) {
            ++i;
        } else if (const auto m = max.match(sql, i, QRegularExpression::NormalMatch,
                                            QRegularExpression::AnchorAtOffsetMatchOption);
                   m.hasMatch()) {
            out += QStringLiteral("(-1)");
            i += m.capturedLength();
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Repeats until none of them follows: spaces, semicolons, line comments with their break, and
// block comments. Returns where the next statement starts, or sql.size(). For "; -- x\n  select"
// it returns the index of the s.
qsizetype SkipSpaceAndComments(const QString& sql, qsizetype i)
{
    for (;;) {
        while (i < sql.size() && (sql[i].isSpace() || sql[i] == u';'))
            ++i;
        if (sql.mid(i, 2) == u"--") {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? sql.size() : end + 1;
        } else if (sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else {
            return i;
        }
    }
}

// A statement that SQLite cannot run ends at ";" or at the line end.
qsizetype OwnStatementEnd(const QString& sql, qsizetype from)
{
    // Returns the index of the ; or line break itself, not past it; Run's SkipSpaceAndComments
    // then passes over it. A ; inside a quote does not count, so "sp_helptext 'a;b'; select 1"
    // ends at the second ;.
    qsizetype i = from;
    while (i < sql.size() && sql[i] != u';' && sql[i] != u'\n' && sql[i] != u'\r') {
        if (sql[i] == u'\'') {
            const qsizetype end = sql.indexOf(u'\'', i + 1);
            i = end < 0 ? sql.size() : end + 1;
            // '' inside a literal continues it
            continue;
        }
        ++i;
    }
    return i;
}

// Checks whether the statement starting at this point is one that Run answers itself instead of
// SQLite: sp_helptext (with an optional exec or execute), SET, or USE. The match is anchored, and
// SET and USE need whitespace after them.
bool StartsOwnStatement(const QString& sql, qsizetype at)
{
    static const QRegularExpression re(
        QStringLiteral(R"((?:exec(?:ute)?\s+)?sp_helptext\b|set\s|use\s)"),
        QRegularExpression::CaseInsensitiveOption);
    return re
        .match(sql, at, QRegularExpression::NormalMatch,
               QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

// Returns the first word, lower-cased. "  INSERT into t" gives "insert". Text that does not start
// with a word gives an empty string.
QString StmtKeyword(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\w+))"));
    return re.match(text).captured(1).toLower();
}

// Converts by the storage class of the value in this row, not by the column's declaration, so one
// column can yield different QVariant types in different rows. Text is read as UTF-16; bytes16
// counts bytes, so halving gives characters.
QVariant ColumnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt, i)));
    }
    default: {
        const auto* p = static_cast<const QChar*>(sqlite3_column_text16(stmt, i));
        return QVariant(QString(p, sqlite3_column_bytes16(stmt, i) / 2));
    }
    }
}

// The types that only a declaration can give: numbers with their exact
// digits, dates and times with their fractions, GUIDs and bytes. A decimal
// kept as text (or cast to blob, which SQLite leaves alone) keeps every
// digit; as a SQLite number it keeps 15.
bool ChooseDeclaredType(const QString& decl, TSqlResult::TColumn& column)
{
    // decl arrives lower-cased and simplified from ChooseColumn. The pattern must match the whole
    // declaration. "decimal(10, 2)" gives type decimal, first 10 and scale 2.
    static const QRegularExpression re(QStringLiteral(
        R"(^(tinyint|smallint|bit|real|decimal|numeric|money|date|time|datetime|datetime2|)"
        R"(uniqueidentifier|varbinary|binary)\s*(?:\(\s*(-?\d+)\s*(?:,\s*(\d+)\s*)?\))?$)"));
    const auto m = re.match(decl);
    if (!m.hasMatch()) return false;
    const QString type = m.captured(1);
    // "sized" is true whenever parentheses with a number follow the type name. Without them, first
    // is 0 and is not used.
    const bool sized = m.capturedStart(2) >= 0;
    const int first = m.captured(2).toInt();
    if (type == u"tinyint") {
        column.Type = TSqlResult::ctTinyInt;
    } else if (type == u"smallint") {
        column.Type = TSqlResult::ctSmallInt;
    } else if (type == u"bit") {
        column.Type = TSqlResult::ctBit;
    } else if (type == u"real") {
        column.Type = TSqlResult::ctReal;
    } else if (type == u"decimal" || type == u"numeric") {
        column.Type = TSqlResult::ctDecimal;
        // An unsized decimal defaults to precision 18 and scale 0. "decimal(50,60)" clamps to
        // precision 38, then scale 38.
        column.Precision = sized ? std::clamp(first, 1, 38) : 18;
        column.Scale = std::clamp(m.captured(3).toInt(), 0, column.Precision);
    } else if (type == u"money") {
        column.Type = TSqlResult::ctMoney;
    } else if (type == u"date") {
        column.Type = TSqlResult::ctDate;
    } else if (type == u"time" || type == u"datetime2") {
        column.Type = type == u"time" ? TSqlResult::ctTime : TSqlResult::ctDateTime2;
        // An unsized time or datetime2 gets 7 fraction digits. "time(9)" is clamped to 7.
        column.Scale = sized ? std::clamp(first, 0, 7) : 7;
    } else if (type == u"datetime") {
        column.Type = TSqlResult::ctDateTime;
    } else if (type == u"uniqueidentifier") {
        column.Type = TSqlResult::ctGuid;
    } else {
        // Only varbinary and binary reach this point, and both are sent as varbinary. "(max)"
        // arrived as -1 and becomes the max type. "varbinary(9000)" stays ctVarBinary with Size
        // 8000, and an unsized one also gets 8000.
        const bool max = sized && first < 0;
        column.Type = max ? TSqlResult::ctVarBinaryMax : TSqlResult::ctVarBinary;
        column.Size = sized && !max ? std::clamp(first, 1, 8000) : 8000;
    }
    return true;
}

// Declared types steer the wire type where the values allow it; otherwise
// the values decide: integers, numbers, or text by its longest value.
TSqlResult::TColumn ChooseColumn(const QString& name, const QString& declared,
                                 const QList<QVariantList>& rows, int index)
{
    // Only non-null values are looked at. A column that has rows but holds only nulls stays allInt
    // and so becomes int.
    bool allInt = true, allNumber = true, fitsInt32 = true;
    qsizetype longest = 0;
    for (const auto& row : rows) {
        const QVariant& v = row[index];
        if (v.isNull()) continue;
        const bool isInt = v.typeId() == QMetaType::LongLong;
        const bool isNumber = isInt || v.typeId() == QMetaType::Double;
        allInt = allInt && isInt;
        allNumber = allNumber && isNumber;
        if (isInt && (v.toLongLong() < INT32_MIN || v.toLongLong() > INT32_MAX)) fitsInt32 = false;
        // Length is measured on the value's text form. The integer 12345 counts 5.
        longest = std::max(longest, v.toString().size());
    }

    TSqlResult::TColumn column{name};
    static const QRegularExpression sized(
        QStringLiteral(R"(^n?(?:var)?char\s*\(\s*(-?\d+)\s*\)$)"));
    const QString decl = declared.toLower().simplified();
    // A recognised declared type wins regardless of the values.
    if (ChooseDeclaredType(decl, column)) return column;
    if (decl == u"ntext" || decl == u"text") {
        column.Type = TSqlResult::ctNText;
    } else if (const auto m = sized.match(decl); m.hasMatch()) {
        const int size = m.captured(1).toInt(); // (max) arrives as -1
        // Size is the larger of the declared size and the longest value, clamped to 1..4000.
        // nvarchar(10) holding a 30-character value gives nvarchar with Size 30. nvarchar(max)
        // arrives as -1, so it is never a fit and becomes the max type.
        const bool fits = size > 0 && size <= 4000 && longest <= 4000;
        column.Type = fits ? TSqlResult::ctNVarChar : TSqlResult::ctNVarCharMax;
        column.Size = std::clamp(std::max<int>(size, int(longest)), 1, 4000);
    } else if (allInt && !rows.isEmpty()) {
        // A bigint declaration forces bigint even when every value fits. An undeclared column
        // holding 3000000000 also becomes bigint.
        column.Type = fitsInt32 && decl != u"bigint" ? TSqlResult::ctInt : TSqlResult::ctBigInt;
    } else if (allNumber && !rows.isEmpty()) {
        column.Type = TSqlResult::ctFloat;
    } else {
        // This also catches a result with no rows and no usable declaration, such as an expression
        // column that matched nothing; it becomes nvarchar.
        column.Type = longest <= 4000 ? TSqlResult::ctNVarChar : TSqlResult::ctNVarCharMax;
    }
    return column;
}

// One row per source line, its line break included; longer lines are cut
// into pieces of the column's width, as sp_helptext does.
QStringList HelpTextRows(const QString& source)
{
    QStringList rows;
    qsizetype start = 0;
    while (start < source.size()) {
        qsizetype end = start;
        // Finds the end of the line, then takes in its break: "\r\n" counts as one break, and a
        // lone \r or \n counts as one.
        while (end < source.size() && source[end] != u'\n' && source[end] != u'\r')
            ++end;
        if (end < source.size()) end += source.mid(end, 2) == u"\r\n" ? 2 : 1;
        // A 600-character line plus its \n is 601 characters, giving rows of 255, 255 and 91. An
        // empty source gives no rows.
        for (qsizetype at = start; at < end; at += HelpTextWidth)
            rows << source.mid(at, std::min<qsizetype>(HelpTextWidth, end - at));
        start = end;
    }
    return rows;
}

// Integers and bool are bound as int64, double as a float, bytes as a blob, and anything else as
// UTF-16 text through toString. A null value binds SQL NULL; this includes a parameter missing
// from the hash, since QHash::value then returns an invalid QVariant. SQLITE_TRANSIENT makes
// SQLite copy the data, which is needed because b and s are destroyed on return.
void Bind(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QString s = value.toString();
        sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

// Each engine opens its own in-memory database, so engines never share data. Procedure names are
// unique without regard to case.
TSqlEngine::TSqlEngine(QString databaseName) : FDatabaseName(std::move(databaseName))
{
    if (sqlite3_open(":memory:", &FDb) != SQLITE_OK) throw std::runtime_error("cannot open SQLite");
    Seed(QStringLiteral("create table tds_procedures ("
                        "name text primary key collate nocase, source text not null)"));
}

TSqlEngine::~TSqlEngine()
{
    sqlite3_close(FDb);
}

// Runs the whole script with sqlite3_exec after dialect conversion. It is not split for
// sp_helptext, SET or USE, and nothing is added to Statements. The error text is copied before it
// is freed.
void TSqlEngine::Seed(const QString& sql)
{
    const QMutexLocker lock(&FMutex);
    char* error = nullptr;
    if (sqlite3_exec(FDb, ToSqliteDialect(sql).toUtf8().constData(), nullptr, nullptr, &error) !=
        SQLITE_OK) {
        const std::string message = error ? error : "SQLite error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

void TSqlEngine::AddProcedure(const QString& name, const QString& source)
{
    const QMutexLocker lock(&FMutex);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(FDb, "insert or replace into tds_procedures(name, source) values(?, ?)", -1,
                       &stmt, nullptr);
    Bind(stmt, 1, name);
    Bind(stmt, 2, source);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(FDb));
}

// Returns a copy taken under the lock, so the test thread reads a consistent list while the server
// thread appends to it.
QStringList TSqlEngine::Statements() const
{
    const QMutexLocker lock(&FMutex);
    return FStatements;
}

void TSqlEngine::ClearStatements()
{
    const QMutexLocker lock(&FMutex);
    FStatements.clear();
}

// Works through the converted batch one statement at a time. Statements Run answers itself end at
// OwnStatementEnd; all others end where SQLite's tail pointer says. The recorded text is the
// converted form.
QList<TSqlResult> TSqlEngine::Run(const QString& batch, const QHash<QString, QVariant>& params)
{
    const QMutexLocker lock(&FMutex);
    const QString sql = ToSqliteDialect(batch);
    QList<TSqlResult> results;
    qsizetype pos = SkipSpaceAndComments(sql, 0);
    while (pos < sql.size()) {
        if (StartsOwnStatement(sql, pos)) {
            const qsizetype end = OwnStatementEnd(sql, pos);
            const QString text = sql.mid(pos, end - pos).trimmed();
            FStatements << text;
            results << RunOwnStatement(text, params);
            pos = SkipSpaceAndComments(sql, end);
        } else {
            sqlite3_stmt* stmt = nullptr;
            const void* tail = nullptr;
            // The length is given in bytes. SQLite prepares only the first statement and sets tail
            // just past it.
            const auto* start = sql.utf16() + pos;
            const int rc =
                sqlite3_prepare16_v2(FDb, start, int((sql.size() - pos) * 2), &stmt, &tail);
            // When preparing fails, the rest of the batch is recorded as one entry, and the error
            // ends the run.
            if (rc != SQLITE_OK) {
                FStatements << sql.mid(pos).trimmed();
                results << SqliteError();
                break;
            }
            if (!stmt) break; // only whitespace and comments were left
            // tail points into the same UTF-16 buffer, so the byte distance halved is a character
            // index. In "select 1; select 2" it is 9, and the recorded text is "select 1;".
            const qsizetype end =
                (static_cast<const char*>(tail) - reinterpret_cast<const char*>(sql.utf16())) / 2;
            const QString text = sql.mid(pos, end - pos).trimmed();
            FStatements << text;
            results << Step(stmt, text, params);
            sqlite3_finalize(stmt);
            pos = SkipSpaceAndComments(sql, end);
        }
        // Stopping here keeps an error, from either branch, as the last result.
        if (results.last().Kind == TSqlResult::rkError) break;
    }
    return results;
}

// sp_helptext takes three forms of name: a @parameter looked up in lower case, a quoted literal
// with '' turned back into ', or a bare word. "exec sp_helptext 'it''s'" looks up "it's". Any
// other mention of sp_helptext is error 102. SET and USE give an empty rkDone result.
TSqlResult TSqlEngine::RunOwnStatement(const QString& statement,
                                       const QHash<QString, QVariant>& params)
{
    static const QRegularExpression helpText(
        QStringLiteral(
            R"(^(?:exec(?:ute)?\s+)?sp_helptext\s+(?:(@\w+)|'((?:[^']|'')*)'|(\S+))\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = helpText.match(statement);
    if (m.hasMatch()) {
        if (!m.captured(1).isEmpty())
            return HelpText(params.value(m.captured(1).toLower()).toString());
        if (m.capturedStart(2) >= 0)
            return HelpText(m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'")));
        return HelpText(m.captured(3));
    }
    if (statement.contains(u"sp_helptext", Qt::CaseInsensitive))
        return TSqlResult::Error(102, 15, QStringLiteral("Incorrect syntax near 'sp_helptext'."));
    return {}; // SET and USE change nothing here
}

// Tries the name as given, then stripped of a dbo. prefix and of brackets. "[dbo].[Foo]" tries
// "[dbo].[Foo]", then "Foo". The table's collation makes the lookup case-insensitive. If nothing
// is found, error 15009 quotes the name as it was asked for.
TSqlResult TSqlEngine::HelpText(const QString& name)
{
    // Accept the forms people write: name, dbo.name, [dbo].[name].
    static const QRegularExpression qualified(
        QStringLiteral(R"(^(?:\[?dbo\]?\.)?\[?([^\[\]]+)\]?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = qualified.match(name);
    const QStringList candidates =
        m.hasMatch() ? QStringList{name, m.captured(1)} : QStringList{name};

    for (const QString& candidate : candidates) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(FDb, "select source from tds_procedures where name = ?", -1, &stmt,
                           nullptr);
        Bind(stmt, 1, candidate);
        QVariant source;
        if (sqlite3_step(stmt) == SQLITE_ROW) source = ColumnValue(stmt, 0);
        sqlite3_finalize(stmt);
        // The source column is declared not null, so a null value here means no row was found.
        if (source.isNull()) continue;

        TSqlResult r;
        r.Kind = TSqlResult::rkRows;
        r.Columns = {{QStringLiteral("Text"), TSqlResult::ctNVarChar, HelpTextWidth}};
        for (const QString& row : HelpTextRows(source.toString()))
            r.Rows << QVariantList{row};
        return r;
    }
    return TSqlResult::Error(
        15009, 16,
        QStringLiteral("The object '%1' does not exist in database '%2' or is invalid for this "
                       "operation.")
            .arg(name, FDatabaseName));
}

// SQLite returns parameter names with their prefix ("@p1"), so lower-casing them matches Run's
// keys. Nameless "?" parameters are skipped.
TSqlResult TSqlEngine::Step(sqlite3_stmt* stmt, const QString& text,
                            const QHash<QString, QVariant>& params)
{
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        if (name) Bind(stmt, i, params.value(QString::fromUtf8(name).toLower()));
    }

    const int columnCount = sqlite3_column_count(stmt);
    // All rows are collected before any column is typed, because ChooseColumn decides from every
    // value.
    QList<QVariantList> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantList row;
        for (int i = 0; i < columnCount; ++i)
            row << ColumnValue(stmt, i);
        rows << row;
    }
    // An error partway through discards the rows read so far and returns only the error.
    if (rc != SQLITE_DONE) return SqliteError();

    TSqlResult r;
    // A statement with result columns gives a row set even when no row matched.
    if (columnCount > 0) {
        r.Kind = TSqlResult::rkRows;
        for (int i = 0; i < columnCount; ++i) {
            const auto* name = static_cast<const QChar*>(sqlite3_column_name16(stmt, i));
            // SQLite has no declared type for expressions, so such columns are typed by their
            // values.
            const char* declared = sqlite3_column_decltype(stmt, i);
            r.Columns << ChooseColumn(QString(name), QString::fromUtf8(declared ? declared : ""),
                                      rows, i);
        }
        r.Rows = rows;
        r.RowCount = rows.size();
        return r;
    }
    // Only these statements report an affected-row count. Others, such as create table, stay
    // rkDone.
    static const QStringList counted{QStringLiteral("insert"), QStringLiteral("update"),
                                     QStringLiteral("delete"), QStringLiteral("replace")};
    if (counted.contains(StmtKeyword(text))) {
        r.Kind = TSqlResult::rkCount;
        r.RowCount = sqlite3_changes(FDb);
    }
    return r;
}

// Maps SQLite's message to SQL Server error numbers. Syntax errors and incomplete input become 102
// (class 15), a missing table becomes 208, and anything else becomes 50000. SQLite's own text is
// kept.
TSqlResult TSqlEngine::SqliteError() const
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(FDb));
    if (text.contains(u"syntax error") || text.contains(u"incomplete input"))
        return TSqlResult::Error(102, 15, text);
    if (text.startsWith(u"no such table")) return TSqlResult::Error(208, 16, text);
    return TSqlResult::Error(50000, 16, text);
}
