// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbconnection.h"

#include "connectionstring.h"
#include "dberror.h"
#include "diagnostics.h"
#include "odbchandle.h"
#include "odbcstatement.h"
#include "workerthread.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <mutex>
#include <vector>

namespace {

constexpr SQLULEN ConnectionSeconds = 15;

SQLPOINTER AsPointer(SQLULEN value)
{
    return reinterpret_cast<SQLPOINTER>(value);
}

} // namespace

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
// shows them; the thread is told of each piece.
class TRowsInTransit
{
public:
    // Told of each piece; set before the fetch starts.
    void SetArrived(std::function<void()> arrived) { FArrived = std::move(arrived); }
    void Put(TResultSet&& rows)
    {
        {
            const std::lock_guard lock(FMutex);
            FPending.Append(std::move(rows)); // the first piece brings the columns
            FHasPiece = true;
        }
        if (FArrived) FArrived();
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
    std::function<void()> FArrived;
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

// One work on its worker, shared by the worker and this thread. The worker
// fills it and tells its owner; a work given up has no owner and tells no
// one.
struct TDbConnection::TWork
{
    explicit TWork(TDbConnection* owner) : Owner(owner) {}

    // Tells the owner there is news, once until it has looked.
    static void Notify(const std::shared_ptr<TWork>& work)
    {
        const std::lock_guard lock(work->Mutex);
        if (!work->Owner || work->Posted) return;
        work->Posted = true;
        // Under the lock: the owner gives the work up under it before it goes.
        QMetaObject::invokeMethod(
            work->Owner,
            [owner = work->Owner, weak = std::weak_ptr<TWork>(work)] {
                if (const std::shared_ptr<TWork> w = weak.lock()) owner->Wake(w);
            },
            Qt::QueuedConnection);
    }

    std::mutex Mutex;
    TDbConnection* Owner;
    bool Posted = false;
    bool Done = false;
    bool Returned = false; // the job ended without a failure
    bool Lost = false;     // the link broke under the statement
    std::exception_ptr Error;

    // What the jobs hand back, read once Done holds.
    std::shared_ptr<TLink> NewLink; // a login's
    bool Complete = true;           // a batch's
    QStringList Source;             // sp_helptext's
    TRowsInTransit Rows;
};

const QString TDbConnection::NoResultSetText =
    QStringLiteral("CommandText does not return a result set");
const QString TDbConnection::ClosedText =
    QStringLiteral("Operation is not allowed when the object is closed.");
const QString TDbConnection::CancelledText = QStringLiteral("Запрос прерван пользователем.");
const QString TDbConnection::ConnectCancelledText =
    QStringLiteral("Подключение прервано пользователем.");
const QString TDbConnection::BusyText =
    QStringLiteral("Соединение занято: дождитесь конца выполняемого запроса.");

TDbConnection::TDbConnection() : FGrace(new QTimer(this))
{
    FGrace->setSingleShot(true);
    connect(FGrace, &QTimer::timeout, this, &TDbConnection::GiveUp);
}

TDbConnection::~TDbConnection()
{
    Close();
}

void TDbConnection::Open(QObject* context, const QString& server, const QString& database,
                         const QString& user, const QString& password, TDone done)
{
    Open(context, BuildConnectionString(server, database, user, password), std::move(done));
}

void TDbConnection::Open(QObject* context, const QString& connectionString, TDone done)
{
    if (IsBusy()) {
        FailLater(context, BusyText, std::move(done));
        return;
    }
    Close();
    const QString odbc = ToOdbcConnectionString(connectionString);
    auto work = std::make_shared<TWork>(this);
    FWorkLink.reset();
    FLogin = true;
    FContext = context ? context : this;
    FOnRows = nullptr;
    FOnEnd = [done = std::move(done)](TWork&, std::exception_ptr error) { done(error); };
    // The login runs on a worker: a server that accepts and never answers
    // holds the worker, not the window. A login given up is closed by its
    // worker when it returns.
    FWorker = std::make_unique<TWorkerThread>([work, odbc, seconds = SQLULEN(FLoginSeconds)] {
        std::shared_ptr<TLink> link;
        std::exception_ptr error;
        try {
            link = Connect(odbc, seconds);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::unique_lock lock(work->Mutex);
            if (!work->Owner) {
                lock.unlock();
                link.reset(); // here, never on the thread that gave it up
                return;
            }
            work->NewLink = std::move(link);
            work->Error = error;
            work->Done = true;
        }
        TWork::Notify(work);
    });
    Begin(work);
}

void TDbConnection::Close()
{
    if (FWork) {
        Abandon();
        FWork.reset();
        FOnRows = nullptr;
        FOnEnd = nullptr;
        FGrace->stop();
    }
    // A statement still running keeps its link until it returns.
    if (FLink && FLink.use_count() > 1) FLink->Cancel();
    FLink.reset();
}

void TDbConnection::Cancel()
{
    const std::shared_ptr<TWork> work = FWork;
    if (!work) return;
    if (FLogin) {
        // The login goes on alone; its caller hears at once.
        Abandon();
        QMetaObject::invokeMethod(
            this,
            [this, work] {
                if (FWork == work)
                    Finish(work, std::make_exception_ptr(TDbError(ConnectCancelledText)));
            },
            Qt::QueuedConnection);
        return;
    }
    FWorkLink->Cancel();
    if (!FGrace->isActive()) FGrace->start(FCancelGraceMs);
}

void TDbConnection::RunBatch(QObject* context, const QString& sql, TRows onRows, TBatchDone done)
{
    FOnRows = std::move(onRows);
    Start(
        context,
        [sql, blocks = FBlockFetch](TLink& link, const std::shared_ptr<TWork>& work) {
            work->Complete = RunBatchOn(link, sql, work->Rows, blocks);
        },
        [done = std::move(done)](TWork& work, std::exception_ptr error) {
            done(work.Complete, error);
        });
}

void TDbConnection::FetchProcSource(QObject* context, const QString& procName, TSourceDone done)
{
    FOnRows = nullptr;
    Start(
        context,
        [procName](TLink& link, const std::shared_ptr<TWork>& work) {
            work->Source = FetchProcSourceOn(link, procName);
        },
        [done = std::move(done)](TWork& work, std::exception_ptr error) {
            done(error ? QStringList() : work.Source, error);
        });
}

void TDbConnection::Start(QObject* context, TJob job,
                          std::function<void(TWork&, std::exception_ptr)> onEnd)
{
    if (IsBusy() || !FLink) {
        FOnRows = nullptr;
        FailLater(context, IsBusy() ? BusyText : ClosedText,
                  [onEnd = std::move(onEnd)](std::exception_ptr error) {
                      TWork none(nullptr);
                      none.Complete = false;
                      onEnd(none, error);
                  });
        return;
    }
    const std::shared_ptr<TLink> link = FLink;
    link->ResetCancel();
    auto work = std::make_shared<TWork>(this);
    FWorkLink = link;
    FLogin = false;
    FContext = context ? context : this;
    FOnEnd = std::move(onEnd);
    // Rows are told of as they arrive.
    work->Rows.SetArrived([weak = std::weak_ptr<TWork>(work)] {
        if (const std::shared_ptr<TWork> w = weak.lock()) TWork::Notify(w);
    });
    // The worker owns what it touches, so nothing dangles if it is given up.
    FWorker = std::make_unique<TWorkerThread>([link, work, job = std::move(job)] {
        std::exception_ptr error;
        bool lost = false;
        bool returned = false;
        try {
            const std::lock_guard serial(link->Serial);
            try {
                job(*link, work);
                returned = true;
            } catch (const TDbError& e) {
                if (!link->Dead() && !TDiagnostics::IsLinkFailure(e.State())) throw;
                lost = true;
                throw TDbError(TDiagnostics::LostMessage(e.Message()), e.State());
            }
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(work->Mutex);
            work->Error = error;
            work->Lost = lost;
            work->Returned = returned;
            work->Done = true;
        }
        TWork::Notify(work);
    });
    Begin(work);
}

void TDbConnection::Begin(const std::shared_ptr<TWork>& work)
{
    FWork = work;
    emit BusyChanged(true);
}

void TDbConnection::Wake(const std::shared_ptr<TWork>& work)
{
    if (work != FWork) return; // given up
    bool done = false;
    {
        const std::lock_guard lock(work->Mutex);
        work->Posted = false;
        done = work->Done;
    }
    // The rows so far, to a caller that may cancel or go away meanwhile.
    if (FOnRows) {
        const QPointer<TDbConnection> self(this);
        TResultSet rows;
        while (self && FWork == work && FContext && work->Rows.Take(rows))
            FOnRows(std::move(rows));
        if (!self || FWork != work) return;
    }
    if (done) Finish(work, Outcome(*work));
}

std::exception_ptr TDbConnection::Outcome(TWork& work)
{
    // A work that ended is waited for to the end of its thread.
    FWorker->Join();
    if (FLogin) {
        if (work.NewLink) {
            FLink = std::move(work.NewLink);
            return {};
        }
        try {
            std::rethrow_exception(work.Error);
        } catch (const TDbError& e) {
            return std::make_exception_ptr(
                TDbError(TDiagnostics::ConnectMessage(e.Message(), e.State()), e.State()));
        } catch (...) {
            return std::current_exception();
        }
    }
    // A broken link is closed at once: the viewer shows it released, and the
    // next connect starts afresh.
    if (work.Lost && FLink == FWorkLink) FLink.reset();
    // A statement cancelled before its answer fails; a fetch stopped while
    // rows arrived keeps them.
    if (FWorkLink->Cancelled() && !work.Lost && !work.Returned)
        return std::make_exception_ptr(TDbError(CancelledText));
    return work.Error;
}

void TDbConnection::Finish(const std::shared_ptr<TWork>& work, std::exception_ptr error)
{
    FGrace->stop();
    const QPointer<QObject> context = FContext;
    const auto onEnd = std::move(FOnEnd);
    FOnEnd = nullptr;
    FOnRows = nullptr;
    FWork.reset();
    FWorker.reset();
    FWorkLink.reset();
    const QPointer<TDbConnection> self(this);
    if (context && onEnd) onEnd(*work, error);
    if (self && !IsBusy()) emit BusyChanged(false);
}

void TDbConnection::GiveUp()
{
    const std::shared_ptr<TWork> work = FWork;
    if (!work) return;
    {
        const std::lock_guard lock(work->Mutex);
        if (work->Done) return; // its end is on its way
    }
    // The server does not acknowledge the cancel: give the connection up.
    Abandon();
    if (FLink == FWorkLink) FLink.reset();
    Finish(work, std::make_exception_ptr(TDbError(CancelledText + u'\n' + TDiagnostics::LostText)));
}

// The work's worker goes on alone and tells no one.
void TDbConnection::Abandon()
{
    {
        const std::lock_guard lock(FWork->Mutex);
        FWork->Owner = nullptr;
    }
    if (FWorker) FWorker->Release();
}

void TDbConnection::FailLater(QObject* context, const QString& message, TDone done)
{
    QMetaObject::invokeMethod(
        context ? context : this,
        [message, done = std::move(done)] { done(std::make_exception_ptr(TDbError(message))); },
        Qt::QueuedConnection);
}
