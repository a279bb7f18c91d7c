#pragma once

#include "resultset.h"

#include <QString>
#include <functional>
#include <memory>

class TOdbcHandle;

// The application's one database connection (SQL Server through ODBC), and
// the two kinds of statement the viewer runs over it. Every failure is a
// TDbError whose message is the driver's or the server's own text.
class TDbConnection
{
public:
    // What a batch without any result set reports.
    static const QString NoResultSetText;
    // What a statement on a closed connection reports.
    static const QString ClosedText;

    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Opens with a product connection string (BuildConnectionString), asking
    // for read-only access; an unreachable server fails within seconds.
    // An open connection is closed first.
    void Open(const QString& connectionString);
    void Open(const QString& server, const QString& database, const QString& user,
              const QString& password);
    void Close();
    bool IsOpen() const { return FConnection != nullptr; }

    // Sends the text as one batch, exactly as written, and returns its first
    // result set; row counts before it are passed over.
    TResultSet RunBatch(const QString& sql);

    // Fetches a stored procedure's source with sp_helptext, the name bound as
    // a parameter, and hands over the first column of each row as it arrives
    // (a NULL as an empty text).
    void FetchProcSource(const QString& procName,
                         const std::function<void(const QString& piece)>& onPiece);

private:
    const TOdbcHandle& Connection() const;

    std::unique_ptr<TOdbcHandle> FEnvironment;
    std::unique_ptr<TOdbcHandle> FConnection;
};
