// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "resultset.h"

#include <QString>
#include <functional>
#include <memory>

// The application's one database connection (SQL Server through ODBC), and
// the two kinds of statement the viewer runs over it. Every failure is a
// TDbError whose message is the server's or the network's own text.
//
// A statement runs on a worker thread of its own while the calling thread
// waits through the waiter, which keeps that thread's events going (the
// window stays painted) and may call Cancel. A cancelled statement fails with
// CancelledText; one whose server does not acknowledge the cancel in time is
// given up with its connection, which the viewer then counts as closed. So is
// a connection whose link is found broken under a statement.
class TDbConnection
{
public:
    // What a batch without any result set reports.
    static const QString NoResultSetText;
    // What a statement on a closed connection reports.
    static const QString ClosedText;
    // What a statement cancelled by the user reports.
    static const QString CancelledText;
    // What a connect given up by the user reports.
    static const QString ConnectCancelledText;

    // Waits until done() holds; called on the thread that runs the statement.
    using TWaiter = std::function<void(const std::function<bool()>& done)>;

    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Opens with an OLE DB connection string (BuildConnectionString), asking
    // for read-only access; an unreachable server fails within seconds. The
    // login runs on a worker while the waiter waits; Cancel gives it up
    // (ConnectCancelledText). The common failures are told in Russian first.
    // An open connection is closed first.
    void Open(const QString& connectionString);
    void Open(const QString& server, const QString& database, const QString& user,
              const QString& password);
    void Close();
    bool IsOpen() const { return FLink != nullptr; }

    // Sends the text as one batch, exactly as written, and returns its first
    // result set; row counts before it are passed over.
    TResultSet RunBatch(const QString& sql);
    // The same, handing the rows over in pieces as they arrive, on this
    // thread while it waits: the first piece brings the columns. A Cancel
    // while rows arrive stops the fetch: the rows so far stay, and it
    // returns false.
    bool RunBatch(const QString& sql, const std::function<void(TResultSet&&)>& onRows);

    // Fetches a stored procedure's source with sp_helptext, the name bound as
    // a parameter, and returns the first column of every row (a NULL as an
    // empty text).
    QStringList FetchProcSource(const QString& procName);

    // The default waiter runs a local event loop that holds back user input.
    void SetWaiter(TWaiter waiter);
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
    struct TConnectAttempt;

private:
    // Runs the work on a worker while the waiter waits, calling poll on
    // this thread as it goes.
    template <typename T>
    T Run(std::function<T(TLink&)> work, const std::function<void()>& poll = {});
    static void WaitLocally(const std::function<bool()>& done);

    std::shared_ptr<TLink> FLink;
    std::shared_ptr<TConnectAttempt> FAttempt; // while a login runs
    TWaiter FWaiter;
    int FCancelGraceMs = 5000;
    int FLoginSeconds = 15;
    bool FBlockFetch = true;
};
