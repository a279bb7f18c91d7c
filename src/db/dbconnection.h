// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "resultset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QTimer;
class TWorkerThread;

// The application's one database connection (SQL Server through ODBC), and
// the two kinds of statement the viewer runs over it. Every failure is a
// TDbError whose message is the server's or the network's own text.
//
// A login or a statement runs on a worker thread of its own and the call
// returns at once; its end comes back as a queued call on this thread, to a
// caller that has gone on with its events meanwhile. One work runs at a time
// (IsBusy). A cancelled statement fails with CancelledText; one whose server
// does not acknowledge the cancel in time is given up with its connection,
// which the viewer then counts as closed. So is a connection whose link is
// found broken under a statement.
class TDbConnection : public QObject
{
    Q_OBJECT

public:
    // What a batch without any result set reports.
    static const QString NoResultSetText;
    // What a statement on a closed connection reports.
    static const QString ClosedText;
    // What a statement cancelled by the user reports.
    static const QString CancelledText;
    // What a connect given up by the user reports.
    static const QString ConnectCancelledText;
    // What a work started while another runs reports.
    static const QString BusyText;

    // A work's end: its failure, or null.
    using TDone = std::function<void(std::exception_ptr error)>;
    using TRows = std::function<void(TResultSet&& rows)>;
    // A batch's end: false when the user stopped the fetch (the rows so
    // far were handed over).
    using TBatchDone = std::function<void(bool complete, std::exception_ptr error)>;
    using TSourceDone = std::function<void(const QStringList& pieces, std::exception_ptr error)>;

    TDbConnection();
    ~TDbConnection() override;
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Each work calls back on this thread, never before it returns, and only
    // while its context lives: a caller that goes away drops its callbacks
    // (the work itself is not stopped by that; Cancel does).

    // Opens with an OLE DB connection string (BuildConnectionString), asking
    // for read-only access; an unreachable server fails within seconds.
    // Cancel gives the login up (ConnectCancelledText). The common failures
    // are told in Russian first. An open connection is closed first.
    void Open(QObject* context, const QString& connectionString, TDone done);
    void Open(QObject* context, const QString& server, const QString& database, const QString& user,
              const QString& password, TDone done);
    // Closes the connection; a work under way is given up without calling
    // back.
    void Close();
    bool IsOpen() const { return FLink != nullptr; }
    // Whether a work runs.
    bool IsBusy() const { return FWork != nullptr; }

    // Sends the text as one batch, exactly as written, and hands its first
    // result set over in pieces as they arrive: the first piece brings the
    // columns. Row counts before it are passed over. A Cancel while rows
    // arrive stops the fetch: the rows so far stay, and done gets false.
    void RunBatch(QObject* context, const QString& sql, TRows onRows, TBatchDone done);

    // Fetches a stored procedure's source with sp_helptext, the name bound as
    // a parameter: the first column of every row (a NULL as an empty text).
    void FetchProcSource(QObject* context, const QString& procName, TSourceDone done);

    // Asks the driver to cancel the running statement, or gives up the
    // login under way.
    void Cancel();
    // Whether rows whose columns allow it are fetched in blocks (the
    // default) or one value at a time; the results are the same.
    void SetBlockFetch(bool on) { FBlockFetch = on; }
    // How long a login may wait for the server's answer.
    void SetLoginTimeout(int seconds) { FLoginSeconds = seconds; }
    // How long a cancelled statement may take to end before it is given up.
    void SetCancelGrace(int milliseconds) { FCancelGraceMs = milliseconds; }

    class TLink;
    struct TWork;

signals:
    // A work has started or ended; the end comes after its callbacks.
    void BusyChanged(bool busy);

private:
    using TJob = std::function<void(TLink& link, const std::shared_ptr<TWork>& work)>;
    using TEnd = std::function<void(TWork& work, std::exception_ptr error)>;
    // Runs the job on a worker over the open link; rows (FOnRows) and the
    // end come back through Wake.
    void Start(QObject* context, TJob job, TEnd onEnd);
    void Begin(const std::shared_ptr<TWork>& work);
    // The worker has news: rows, or its end.
    void Wake(const std::shared_ptr<TWork>& work);
    void Finish(const std::shared_ptr<TWork>& work, std::exception_ptr error);
    // The server did not acknowledge the cancel in time.
    void GiveUp();
    void Abandon();
    std::exception_ptr Outcome(TWork& work);
    void FailLater(QObject* context, const QString& message, TDone done);

    std::shared_ptr<TLink> FLink;
    // The work under way: its worker, the link it runs on (none for a
    // login), who hears of it.
    std::shared_ptr<TWork> FWork;
    std::unique_ptr<TWorkerThread> FWorker;
    std::shared_ptr<TLink> FWorkLink;
    bool FLogin = false;
    QPointer<QObject> FContext;
    TRows FOnRows;
    TEnd FOnEnd;
    QTimer* FGrace = nullptr;
    int FCancelGraceMs = 5000;
    int FLoginSeconds = 15;
    bool FBlockFetch = true;
};
