#include "dbconnection.h"

#include "connectionstring.h"
#include "dberror.h"
#include "odbchandle.h"
#include "odbcstatement.h"

#include <vector>

namespace {

constexpr SQLULEN ConnectSeconds = 15;

SQLPOINTER AsPointer(SQLULEN value)
{
    return reinterpret_cast<SQLPOINTER>(value);
}

} // namespace

const QString TDbConnection::NoResultSetText =
    QStringLiteral("CommandText does not return a result set");
const QString TDbConnection::ClosedText =
    QStringLiteral("Operation is not allowed when the object is closed.");

TDbConnection::TDbConnection() = default;
TDbConnection::~TDbConnection()
{
    Close();
}

void TDbConnection::Open(const QString& server, const QString& database, const QString& user,
                         const QString& password)
{
    Open(BuildConnectionString(server, database, user, password));
}

void TDbConnection::Open(const QString& connectionString)
{
    Close();
    auto environment = std::make_unique<TOdbcHandle>(SQL_HANDLE_ENV, SQLHANDLE(SQL_NULL_HANDLE));
    environment->Check(
        SQLSetEnvAttr(environment->Get(), SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3), 0));
    auto connection = std::make_unique<TOdbcHandle>(SQL_HANDLE_DBC, environment->Get());
    const SQLHANDLE dbc = connection->Get();
    connection->Check(
        SQLSetConnectAttrW(dbc, SQL_ATTR_ACCESS_MODE, AsPointer(SQL_MODE_READ_ONLY), 0));
    connection->Check(
        SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, AsPointer(ConnectSeconds), 0));
    connection->Check(
        SQLSetConnectAttrW(dbc, SQL_ATTR_CONNECTION_TIMEOUT, AsPointer(ConnectSeconds), 0));

    const QString odbc = ToOdbcConnectionString(connectionString);
    std::vector<SQLWCHAR> text(odbc.utf16(), odbc.utf16() + odbc.size() + 1);
    connection->Check(SQLDriverConnectW(dbc, nullptr, text.data(), SQLSMALLINT(odbc.size()),
                                        nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    FEnvironment = std::move(environment);
    FConnection = std::move(connection);
}

void TDbConnection::Close()
{
    if (FConnection) SQLDisconnect(FConnection->Get());
    FConnection.reset();
    FEnvironment.reset();
}

const TOdbcHandle& TDbConnection::Connection() const
{
    if (!FConnection) throw TDbError(ClosedText);
    return *FConnection;
}

TResultSet TDbConnection::RunBatch(const QString& sql)
{
    TOdbcStatement statement(Connection());
    statement.ExecuteDirect(sql);
    if (!statement.SeekRowSet()) throw TDbError(NoResultSetText);

    TResultSet result;
    result.Columns = statement.ColumnNames();
    const auto columnCount = int(result.Columns.size());
    while (statement.Fetch()) {
        QVariantList row;
        row.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i)
            row << statement.Value(i);
        result.Rows << row;
    }
    return result;
}

void TDbConnection::FetchProcSource(const QString& procName,
                                    const std::function<void(const QString& piece)>& onPiece)
{
    // The name travels as a bound parameter, never as part of the SQL text.
    TOdbcStatement statement(Connection());
    statement.Prepare(QStringLiteral("EXEC sp_helptext ?"));
    statement.BindText(1, procName);
    statement.Execute();
    if (!statement.SeekRowSet()) throw TDbError(NoResultSetText);
    while (statement.Fetch())
        onPiece(statement.Value(0).toString());
}
