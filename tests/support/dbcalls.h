// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The connection's calls, each run to its end as a test waits for it: the
// event loop goes on meanwhile (the calls end through it), and whileWaiting
// runs between its rounds. Failures are thrown as TDbError.

#include "dbconnection.h"
#include "dberror.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <functional>

namespace DbCalls {

using TWhileWaiting = std::function<void()>;

// Polls the flag that the call's end handler sets. Each round runs whileWaiting, then
// QTest::qWait(5), which lets the event loop run so the end can arrive. After 60 seconds it throws
// instead of waiting forever.
inline void WaitFor(const bool& done, const TWhileWaiting& whileWaiting)
{
    QElapsedTimer clock;
    clock.start();
    while (!done) {
        if (clock.hasExpired(60000)) throw TDbError(QStringLiteral("the call never ended"));
        if (whileWaiting) whileWaiting();
        QTest::qWait(5);
    }
}

inline void Open(TDbConnection& db, const QString& server, const QString& database,
                 const QString& user, const QString& password,
                 const TWhileWaiting& whileWaiting = {})
{
    // The end handler captures these locals by reference, so they must outlive the call. WaitFor
    // keeps the function here until done is set.
    QObject context;
    bool done = false;
    std::exception_ptr failure;
    db.Open(&context, server, database, user, password, [&](std::exception_ptr error) {
        failure = error;
        done = true;
    });
    WaitFor(done, whileWaiting);
    // An error handed to the end handler is thrown again here, in the test's own stack, once the
    // wait is over.
    if (failure) std::rethrow_exception(failure);
}

// Whether every row came (false: the fetch was stopped).
inline bool RunBatch(TDbConnection& db, const QString& sql,
                     const std::function<void(TResultSet&&)>& onRows,
                     const TWhileWaiting& whileWaiting = {})
{
    QObject context;
    bool done = false;
    bool whole = false;
    std::exception_ptr failure;
    // Rows reach onRows in pieces before this handler runs. complete is false when the fetch was
    // stopped before its last row.
    db.RunBatch(&context, sql, onRows, [&](bool complete, std::exception_ptr error) {
        whole = complete;
        failure = error;
        done = true;
    });
    WaitFor(done, whileWaiting);
    if (failure) std::rethrow_exception(failure);
    return whole;
}

inline TResultSet RunBatch(TDbConnection& db, const QString& sql,
                           const TWhileWaiting& whileWaiting = {})
{
    TResultSet result;
    // Each piece is appended to one result. A stopped fetch is thrown as TDbError with the
    // connection's CancelledText, so Squeeze runs only on a whole result.
    if (!RunBatch(
            db, sql, [&result](TResultSet&& rows) { result.Append(std::move(rows)); },
            whileWaiting))
        throw TDbError(TDbConnection::CancelledText);
    result.Squeeze();
    return result;
}

inline QStringList FetchProcSource(TDbConnection& db, const QString& name,
                                   const TWhileWaiting& whileWaiting = {})
{
    QObject context;
    bool done = false;
    QStringList source;
    std::exception_ptr failure;
    // pieces are copied out before done is set, so source holds them when the wait ends.
    db.FetchProcSource(&context, name, [&](const QStringList& pieces, std::exception_ptr error) {
        source = pieces;
        failure = error;
        done = true;
    });
    WaitFor(done, whileWaiting);
    if (failure) std::rethrow_exception(failure);
    return source;
}

} // namespace DbCalls
