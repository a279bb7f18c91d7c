// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbconnection.h"

#include "connectionstring.h"
#include "dberror.h"
#include "diagnostics.h"
#include "odbchandle.h"
#include "odbcstatement.h"
#include "workerthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr SQLULEN ConnectionSeconds = 15;

SQLPOINTER AsPointer(SQLULEN value)
{
    return reinterpret_cast<SQLPOINTER>(value);
}

// What a worker hands back: a value or the failure, and that it is done.
template <typename T> struct TJob
{
    std::optional<T> Result;
    std::exception_ptr Error;
    std::atomic<bool> Done = false;
    // The link broke under the statement.
    std::atomic<bool> Lost = false;
};

} // namespace

// A login on its worker: its outcome, or that the window gave it up.
struct TDbConnection::TConnectAttempt
{
    std::mutex Mutex;
    std::shared_ptr<TLink> Link;
    std::exception_ptr Error;
    bool Done = false;
    bool Abandoned = false;
};

// The handles of one open connection and the statement running on it. A
// worker holds it as long as it runs, so a connection given up while its
// statement hangs is freed when the statement returns, never under it.
class TDbConnection::TLink
{
public:
    TLink(std::unique_ptr<TOdbcHandle> environment, std::unique_ptr<TOdbcHandle> connection)
        : FEnvironment(std::move(environment)), FConnection(std::move(connection))
    {
    }
    ~TLink()
    {
        SQLDisconnect(FConnection->Get());
        FConnection.reset();
        FEnvironment.reset();
    }

    const TOdbcHandle& Connection() const { return *FConnection; }

    // Statements on one connection run one at a time, in order.
    std::mutex Serial;

    void Begin(SQLHANDLE statement)
    {
        const std::lock_guard lock(FMutex);
        if (FCancelled) throw TDbError(CancelledText);
        FRunning = statement;
    }
    void End()
    {
        const std::lock_guard lock(FMutex);
        FRunning = SQL_NULL_HANDLE;
    }
    void Cancel()
    {
        const std::lock_guard lock(FMutex);
        FCancelled = true;
        if (FRunning != SQL_NULL_HANDLE) SQLCancel(FRunning);
    }
    // Whether the driver knows the link to the server to be broken.
    bool Dead() const
    {
        SQLUINTEGER dead = SQL_CD_FALSE;
        const SQLRETURN rc =
            SQLGetConnectAttrW(FConnection->Get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
        return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
    }
    bool Cancelled() const
    {
        const std::lock_guard lock(FMutex);
        return FCancelled;
    }
    void ResetCancel()
    {
        const std::lock_guard lock(FMutex);
        FCancelled = false;
    }

private:
    std::unique_ptr<TOdbcHandle> FEnvironment;
    std::unique_ptr<TOdbcHandle> FConnection;
    mutable std::mutex FMutex;
    SQLHANDLE FRunning = SQL_NULL_HANDLE;
    bool FCancelled = false;
};

namespace {

// Allocates the handles and logs in; throws TDbError.
std::shared_ptr<TDbConnection::TLink> Connect(const QString& odbc, SQLULEN seconds)
{
    auto environment = std::make_unique<TOdbcHandle>(SQL_HANDLE_ENV, SQLHANDLE(SQL_NULL_HANDLE));
    environment->Check(
        SQLSetEnvAttr(environment->Get(), SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3), 0));
    auto connection = std::make_unique<TOdbcHandle>(SQL_HANDLE_DBC, environment->Get());
    const SQLHANDLE dbc = connection->Get();
    connection->Check(
        SQLSetConnectAttrW(dbc, SQL_ATTR_ACCESS_MODE, AsPointer(SQL_MODE_READ_ONLY), 0));
    // The login has a time-out; a statement that is still answering has none.
    connection->Check(SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, AsPointer(seconds), 0));
    connection->Check(
        SQLSetConnectAttrW(dbc, SQL_ATTR_CONNECTION_TIMEOUT, AsPointer(ConnectionSeconds), 0));
    std::vector<SQLWCHAR> text(odbc.utf16(), odbc.utf16() + odbc.size() + 1);
    connection->Check(SQLDriverConnectW(dbc, nullptr, text.data(), SQLSMALLINT(odbc.size()),
                                        nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    return std::make_shared<TDbConnection::TLink>(std::move(environment), std::move(connection));
}

// Marks the statement as the one a cancel reaches while it runs.
class TRunningStatement
{
public:
    TRunningStatement(TDbConnection::TLink& link, const TOdbcStatement& statement) : FLink(link)
    {
        FLink.Begin(statement.Handle());
    }
    ~TRunningStatement() { FLink.End(); }
    TRunningStatement(const TRunningStatement&) = delete;
    TRunningStatement& operator=(const TRunningStatement&) = delete;

private:
    TDbConnection::TLink& FLink;
};

// Rows on their way from the worker that fetches them to the thread that
// shows them.
class TRowsInTransit
{
public:
    void Put(TResultSet&& rows)
    {
        const std::lock_guard lock(FMutex);
        FPending.Append(std::move(rows)); // the first piece brings the columns
        FHasPiece = true;
    }
    // The rows that arrived since the last call; false when none did (the
    // first piece counts even without rows: it brings the columns).
    bool Take(TResultSet& rows)
    {
        const std::lock_guard lock(FMutex);
        if (!FHasPiece || (FColumnsTaken && FPending.RowCount() == 0)) return false;
        rows = std::exchange(FPending, TResultSet());
        FColumnsTaken = true;
        return true;
    }

private:
    std::mutex FMutex;
    TResultSet FPending;
    bool FHasPiece = false;
    bool FColumnsTaken = false;
};

// Fetches the first result set into the transit, a piece at a time. A cancel
// while rows arrive stops the fetch and keeps them: returns false then.
bool RunBatchOn(TDbConnection::TLink& link, const QString& sql, TRowsInTransit& transit,
                bool blocks)
{
    TOdbcStatement statement(link.Connection());
    const TRunningStatement running(link, statement);
    statement.ExecuteDirect(sql);
    if (!statement.SeekRowSet()) throw TDbError(TDbConnection::NoResultSetText);

    // From here a cancel stops the fetch between rows; the driver is not
    // asked to cancel under a fetch, which it may not survive.
    link.End();
    TResultSet piece;
    statement.AddColumnsTo(piece);
    const TResultSet columns = piece.ColumnsOnly();
    const int columnCount = piece.ColumnCount();
    // Pieces small enough that the first rows show at once, large enough that
    // handing them over costs nothing.
    constexpr qsizetype MaxPieceRows = 65536;
    constexpr qint64 PieceMs = 50;
    QElapsedTimer sincePiece;
    sincePiece.start();
    bool complete = true;
    const auto handOver = [&] {
        if (piece.RowCount() >= MaxPieceRows || sincePiece.hasExpired(PieceMs)) {
            transit.Put(std::exchange(piece, columns.ColumnsOnly()));
            sincePiece.restart();
        }
    };
    try {
        if (blocks && statement.BindBlocks()) {
            // Rows a block at a time: one driver call for hundreds of values.
            while (statement.FetchBlock(piece)) {
                if (link.Cancelled()) {
                    complete = false;
                    break;
                }
                handOver();
            }
        } else {
            while (statement.Fetch()) {
                for (int i = 0; i < columnCount; ++i)
                    statement.AppendValue(i, piece);
                piece.EndRow();
                if (piece.RowCount() % 256 != 0) continue;
                if (link.Cancelled()) {
                    complete = false;
                    break;
                }
                handOver();
            }
        }
    } catch (const TDbError&) {
        // A failure after the user stopped the fetch leaves the rows so far,
        // unless the link broke.
        if (!link.Cancelled() || link.Dead()) throw;
        complete = false;
    }
    transit.Put(std::move(piece));
    return complete;
}

QStringList FetchProcSourceOn(TDbConnection::TLink& link, const QString& procName)
{
    // The name travels as a bound parameter, never as part of the SQL text.
    TOdbcStatement statement(link.Connection());
    const TRunningStatement running(link, statement);
    statement.Prepare(QStringLiteral("EXEC sp_helptext ?"));
    statement.BindText(1, procName);
    statement.Execute();
    if (!statement.SeekRowSet()) throw TDbError(TDbConnection::NoResultSetText);
    QStringList pieces;
    while (statement.Fetch())
        pieces << statement.Value(0).toString();
    return pieces;
}

} // namespace

const QString TDbConnection::NoResultSetText =
    QStringLiteral("CommandText does not return a result set");
const QString TDbConnection::ClosedText =
    QStringLiteral("Operation is not allowed when the object is closed.");
const QString TDbConnection::CancelledText = QStringLiteral("Запрос прерван пользователем.");
const QString TDbConnection::ConnectCancelledText =
    QStringLiteral("Подключение прервано пользователем.");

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
    const QString odbc = ToOdbcConnectionString(connectionString);
    auto attempt = std::make_shared<TConnectAttempt>();
    // The login runs on a worker: a server that accepts and never answers
    // holds the worker, not the window. An attempt given up is closed by its
    // worker when the login returns.
    TWorkerThread worker([attempt, odbc, seconds = SQLULEN(FLoginSeconds)] {
        std::shared_ptr<TLink> link;
        std::exception_ptr error;
        try {
            link = Connect(odbc, seconds);
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock lock(attempt->Mutex);
        if (attempt->Abandoned) {
            lock.unlock();
            link.reset(); // here, never on the thread that gave it up
            return;
        }
        attempt->Link = std::move(link);
        attempt->Error = error;
        attempt->Done = true;
    });

    FAttempt = attempt;
    const auto finished = [&attempt] {
        const std::lock_guard lock(attempt->Mutex);
        return attempt->Done || attempt->Abandoned;
    };
    if (FWaiter)
        FWaiter(finished);
    else
        WaitLocally(finished);
    FAttempt.reset();
    // A login that ended is waited for to the end of its thread; one given up
    // goes on alone.
    bool done = false;
    {
        const std::lock_guard lock(attempt->Mutex);
        done = attempt->Done;
    }
    if (done) worker.Join();

    const std::lock_guard lock(attempt->Mutex);
    if (attempt->Link) {
        FLink = std::move(attempt->Link);
        return;
    }
    if (!attempt->Done) throw TDbError(ConnectCancelledText);
    try {
        std::rethrow_exception(attempt->Error);
    } catch (const TDbError& e) {
        throw TDbError(TDiagnostics::ConnectMessage(e.Message(), e.State()), e.State());
    }
}

void TDbConnection::Close()
{
    // A statement still running keeps its link until it returns.
    if (FLink && FLink.use_count() > 1) FLink->Cancel();
    FLink.reset();
}

void TDbConnection::SetWaiter(TWaiter waiter)
{
    FWaiter = std::move(waiter);
}

void TDbConnection::Cancel()
{
    if (const std::shared_ptr<TConnectAttempt> attempt = FAttempt) {
        const std::lock_guard lock(attempt->Mutex);
        attempt->Abandoned = true;
        return;
    }
    if (const std::shared_ptr<TLink> link = FLink) link->Cancel();
}

TResultSet TDbConnection::RunBatch(const QString& sql)
{
    TResultSet result;
    if (!RunBatch(sql, [&result](TResultSet&& rows) { result.Append(std::move(rows)); }))
        throw TDbError(CancelledText);
    result.Squeeze();
    return result;
}

bool TDbConnection::RunBatch(const QString& sql, const std::function<void(TResultSet&&)>& onRows)
{
    auto transit = std::make_shared<TRowsInTransit>();
    const auto deliver = [&transit, &onRows] {
        TResultSet rows;
        while (transit->Take(rows))
            onRows(std::move(rows));
    };
    const bool complete =
        Run<bool>([sql, transit, blocks = FBlockFetch](
                      TLink& link) { return RunBatchOn(link, sql, *transit, blocks); },
                  deliver);
    deliver();
    return complete;
}

QStringList TDbConnection::FetchProcSource(const QString& procName)
{
    return Run<QStringList>([procName](TLink& link) { return FetchProcSourceOn(link, procName); });
}

template <typename T>
T TDbConnection::Run(std::function<T(TLink&)> work, const std::function<void()>& poll)
{
    if (!FLink) throw TDbError(ClosedText);
    const std::shared_ptr<TLink> link = FLink;
    link->ResetCancel();
    auto job = std::make_shared<TJob<T>>();
    // The worker owns what it touches, so nothing dangles if it is given up.
    TWorkerThread worker([link, job, work = std::move(work)] {
        try {
            const std::lock_guard serial(link->Serial);
            try {
                job->Result = work(*link);
            } catch (const TDbError& e) {
                if (!link->Dead() && !TDiagnostics::IsLinkFailure(e.State())) throw;
                job->Lost = true;
                throw TDbError(TDiagnostics::LostMessage(e.Message()), e.State());
            }
        } catch (...) {
            job->Error = std::current_exception();
        }
        job->Done = true;
    });

    QElapsedTimer sinceCancel;
    const int grace = FCancelGraceMs;
    const auto finished = [&] {
        if (poll) poll();
        if (job->Done) return true;
        if (!link->Cancelled()) return false;
        if (!sinceCancel.isValid()) sinceCancel.start();
        return sinceCancel.hasExpired(grace);
    };
    if (FWaiter)
        FWaiter(finished);
    else
        WaitLocally(finished);

    // A statement that ended is waited for to the end of its thread; one given
    // up goes on alone.
    const bool done = job->Done;
    if (done) worker.Join();
    if (!done) {
        // The server does not acknowledge the cancel: give the connection up.
        if (FLink == link) FLink.reset();
        throw TDbError(CancelledText + u'\n' + TDiagnostics::LostText);
    }
    // A broken link is closed at once: the viewer shows it released, and the
    // next connect starts afresh.
    if (job->Lost && FLink == link) FLink.reset();
    // A statement cancelled before its answer fails; a fetch stopped while
    // rows arrived keeps them.
    if (link->Cancelled() && !job->Lost && !job->Result) throw TDbError(CancelledText);
    if (job->Error) std::rethrow_exception(job->Error);
    return std::move(*job->Result);
}

void TDbConnection::WaitLocally(const std::function<bool()>& done)
{
    if (!QCoreApplication::instance()) {
        while (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    if (!done()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}
