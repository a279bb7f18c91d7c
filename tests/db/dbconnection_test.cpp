// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbcalls.h"
#include "dbconnection.h"
#include "dberror.h"
#include "dbvaluetext.h"
#include "diagnostics.h"
#include "tdstestserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <QTest>

// Drives the real client stack (ODBC, unixODBC, FreeTDS) against the
// loopback test server.
class TDbConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    // Starts the shared server, fills its tables and opens FDb once for the whole run. Tests that
    // take FDb rely on this, and LostConnection reopens FDb after dropping every connection.
    void initTestCase();
    // Each test starts with an empty request log, so Requests() and Engine().Statements() see only
    // that test's traffic. TextSentAsWritten, for example, expects exactly one request.
    void init();

    void Open_data();
    void Open();
    void OpenWithoutServer();
    void SilentServer_data();
    void SilentServer();
    void StatementOnClosedConnection();

    void Values_data();
    void Values();
    void ValueTexts_data();
    void ValueTexts();
    void CancelStalledStatement_data();
    void CancelStalledStatement();
    void FrozenServerGivenUp();
    void ExitsWhileWorkersEnd();
    void StopFetchKeepsRows_data();
    void StopFetchKeepsRows();
    void BlocksMatchValueByValue();
    void LostConnection_data();
    void LostConnection();
    void ColumnsAndRows();
    void FirstResultSet_data();
    void FirstResultSet();
    void FailingBatch_data();
    void FailingBatch();
    void TextSentAsWritten_data();
    void TextSentAsWritten();

    void ProcSource_data();
    void ProcSource();
    void ProcNameIsOneParameter();
    void UnknownProc();

private:
    // Static so that the in-class initializer of FServer can call it; the shared server then
    // expects the file's Password.
    static TTdsTestServer::TOptions ServerOptions();
    // Cancels once the server has the statement, as the user would.
    DbCalls::TWhileWaiting CancelWhenReceived(TDbConnection& db);
    // Returns the message of a TDbError thrown by action, or a null QString when nothing is
    // thrown. Other exceptions pass through. Callers compare against QString() for success.
    QString Error(const std::function<void()>& action);
    // Joins the pieces as received into the whole source; when pieces is given it also gets the
    // list, so callers can check where the source was split.
    QString FetchSource(const QString& name, QStringList* pieces = nullptr);

    // One server for the whole run, built with ServerOptions so that logins with Password succeed.
    TTdsTestServer FServer{ServerOptions()};
    // Opened in initTestCase and used by every test that does not open its own connection.
    TDbConnection FDb;
};

namespace {

// Braces and "=" must reach the server as typed. Under Wine FreeTDS stands
// in for Microsoft's driver and reads the doubled "}" of the Windows form as
// two braces, so there the password has opening braces only
// (db_connectionstring checks the doubling).
#ifdef Q_OS_WIN
const QString Password = "p{a=s{s";
#else
// Every successful login and the shared server use this value, so any mangling of these characters
// in the connection string shows up as a failed Open.
const QString Password = "p}a{s=s}";
#endif
// Four copies of the sentence cut to 200 characters, so the length is exactly 200. That gives a
// single non-ASCII line shorter than the 255-character piece seen in ProcSource.
const QString Cyrillic200 =
    QString("Съешь же ещё этих мягких французских булок, да выпей чаю. ").repeated(4).left(200);

QString Repeat(const QString& s, int count)
{
    return s.repeated(count);
}

} // namespace

TTdsTestServer::TOptions TDbConnectionTest::ServerOptions()
{
    TTdsTestServer::TOptions options;
    options.Password = Password;
    return options;
}

void TDbConnectionTest::initTestCase()
{
    // The server starts before it is seeded and before Open, which needs its Address().
    FServer.Start();
    // people has a NULL note for id 1 and an empty name for id 2. texts holds values of 10000,
    // 5000 and 4000 characters. In vals, row 1 has a value for each column and row 2 sets only id,
    // so row 2 gives a NULL of each declared type.
    FServer.Engine().Seed(
        "create table people (id int, name nvarchar(100), note nvarchar(100));"
        "insert into people values (1, 'Иванов', null), (2, '', 'x'), (3, 'Петров', 'y');"
        "create table texts (id int, body ntext, big nvarchar(max), full nvarchar(4000));"
        "insert into texts values (1, '" +
        Repeat("x", 10000) + "', '" + Repeat("Ж", 5000) + "', '" + Repeat("Ю", 4000) +
        "');"
        // Declared types choose the wire types. Decimals cast to blob keep
        // every digit in SQLite.
        "create table vals (id int, f float, g float, h float, r real, big decimal(38,10),"
        " neg decimal(10,4), whole numeric(5,0), m money, m2 money, bi bigint, b bit,"
        " ti tinyint, si smallint, d date, t7 time(7), t0 time(0), dt datetime,"
        " dt27 datetime2(7), dt23 datetime2(3), u uniqueidentifier, vb varbinary(16), n int);"
        "insert into vals values (1, 1234567.89, 123456789.125, 149977.5, 1.1,"
        " cast('12345678901234567890.1234567890' as blob), -0.5, 12345,"
        " cast('922337203685477.5807' as blob), 12.5, 9007199254740993, 1, 255, -32768,"
        " '2026-03-14', '10:22:31.1234567', '10:22:31', '2026-03-14 10:22:31.123',"
        " '2026-03-14 10:22:31.1234567', '2026-03-14 10:22:31.123',"
        " '6F9619FF-8B86-D011-B42D-00C04FC964FF', x'00FF10', 42);"
        "insert into vals (id) values (2);");
    // Shared connection. Tests that break it must reopen it.
    DbCalls::Open(FDb, FServer.Address(), "orvo", "user", Password);
}

void TDbConnectionTest::init()
{
    FServer.ClearLog();
}

QString TDbConnectionTest::Error(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TDbError& e) {
        return e.Message();
    }
    return {};
}

QString TDbConnectionTest::FetchSource(const QString& name, QStringList* pieces)
{
    // The source arrives as a list of pieces; joining with an empty separator gives back the text
    // exactly as stored.
    const QStringList received = DbCalls::FetchProcSource(FDb, name);
    if (pieces) *pieces = received;
    return received.join(QString());
}

void TDbConnectionTest::Open_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // An empty error marks a row where the login must succeed.
    QTest::addColumn<QString>("error");
    QTest::newRow("success") << "orvo"
                             << "user" << Password << "";
    // The expected message has two lines joined by "\n": a Russian first line, then the server's
    // login failure.
    QTest::newRow("wrong password") << "orvo"
                                    << "user"
                                    << "wrong"
                                    << "Неверное имя пользователя или пароль.\n"
                                       "Login failed for user 'user'.";
    QTest::newRow("unknown user") << "orvo"
                                  << "nobody" << Password
                                  << "Неверное имя пользователя или пароль.\n"
                                     "Login failed for user 'nobody'.";
    // Three lines: the Russian first line, the server's database error, and the login failure that
    // follows it.
    QTest::newRow("unknown database")
        << "other"
        << "user" << Password
        << "База данных не найдена или недоступна пользователю.\n"
           "Cannot open database \"other\" requested by the login. The login failed.\n"
           "Login failed for user 'user'.";
}

void TDbConnectionTest::Open()
{
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, error);

    // A fresh connection, so failed logins never touch FDb.
    TDbConnection db;
    const QString message =
        Error([&] { DbCalls::Open(db, FServer.Address(), database, user, password); });
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        QVERIFY(db.IsOpen());
        // Beyond IsOpen, a query must work: one row holding the single value 1.
        QCOMPARE(DbCalls::RunBatch(db, "select 1 as one").Rows(), (QList<QVariantList>{{1}}));
    } else {
        // The server's own words, without the driver's prefixes or its
        // generic closing line.
        QCOMPARE(message, error);
        QVERIFY(!db.IsOpen());
    }
}

void TDbConnectionTest::OpenWithoutServer()
{
    // A server is started and stopped only to obtain an address where nothing listens.
    TTdsTestServer stopped;
    stopped.Start();
    const QString address = stopped.Address();
    stopped.Stop();

    TDbConnection db;
    const QString message = Error([&] { DbCalls::Open(db, address, "orvo", "user", "pass"); });
    // A Russian first line, then the network's own words; the generic
    // closing line goes.
    QCOMPARE(message,
             QString("Сервер не найден или недоступен.\n"
                     "Unable to connect: Adaptive Server is unavailable or does not exist"));
    QVERIFY(!db.IsOpen());
}

void TDbConnectionTest::SilentServer_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("given up by the user") << true;
    QTest::newRow("login time-out") << false;
}

// A server that accepts and never answers the login: the login runs on a
// worker while the waiter keeps going, and the user may give it up.
void TDbConnectionTest::SilentServer()
{
    QFETCH(bool, cancel);
    // This server never answers a login, so only a cancel or the time-out can end Open.
    TTdsTestServer silent;
    silent.SetSilentLogin(true);
    silent.Start();
    TDbConnection db;
    // A login time-out of 1, so the "login time-out" row ends on its own without a cancel.
    db.SetLoginTimeout(1);
    // Counts the calls of the waiting callback while the login is pending.
    int rounds = 0;
    const QString message = Error([&] {
        DbCalls::Open(db, silent.Address(), "orvo", "user", Password, [&] {
            // The calling thread is free: it goes round, and it cancels.
            if (++rounds == 20 && cancel) db.Cancel();
        });
    });
    // Both rows need at least 20 rounds. This shows the callback kept running during the login,
    // including in the time-out row, where nothing is cancelled.
    QVERIFY(rounds >= 20);
    QVERIFY(!db.IsOpen());
    // The cancelled row has a fixed text. The time-out row checks only the first line, since the
    // driver's own words follow it.
    if (cancel)
        QCOMPARE(message, TDbConnection::ConnectCancelledText);
    else
        QVERIFY2(message.startsWith("Сервер не ответил за отведённое время.\n"),
                 qPrintable(message));
    // The next connect works at once, the abandoned login still waiting.
    DbCalls::Open(db, FServer.Address(), "orvo", "user", Password);
    QCOMPARE(DbCalls::RunBatch(db, "select 1 as one").Rows().size(), 1);
}

void TDbConnectionTest::StatementOnClosedConnection()
{
    TDbConnection db;
    // A connection that was never opened gives ClosedText rather than a driver error.
    QCOMPARE(Error([&] { DbCalls::RunBatch(db, "select 1"); }), TDbConnection::ClosedText);
}

void TDbConnectionTest::Values_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("Cyrillic") << "select name from people where id = 1" << QVariant("Иванов");
    QTest::newRow("NULL") << "select note from people where id = 1" << QVariant();
    QTest::newRow("empty string") << "select name from people where id = 2" << QVariant("");
    QTest::newRow("int") << "select id from people where id = 3" << QVariant(3);
    QTest::newRow("float") << "select 2.5 as f" << QVariant(2.5);
    QTest::newRow("10000 characters, ntext")
        << "select body from texts" << QVariant(Repeat("x", 10000));
    QTest::newRow("5000 Cyrillic, nvarchar(max)")
        << "select big from texts" << QVariant(Repeat("Ж", 5000));
    QTest::newRow("4000 Cyrillic, nvarchar(4000)")
        << "select full from texts" << QVariant(Repeat("Ю", 4000));
    // The batch itself spans several packets.
    QTest::newRow("long batch text")
        << "select '" + Repeat("q", 9000) + "' as v" << QVariant(Repeat("q", 9000));
}

void TDbConnectionTest::Values()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, expected);
    const TResultSet result = DbCalls::RunBatch(FDb, sql);
    QCOMPARE(result.Rows().size(), 1);
    const QVariant value = result.Rows()[0].value(0);
    // Nullness is compared first, so a NULL and the empty string of the "empty string" row are
    // kept apart. Values are compared only when not NULL.
    QCOMPARE(value.isNull(), expected.isNull());
    if (!expected.isNull()) QCOMPARE(value, expected);
}

void TDbConnectionTest::ValueTexts_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    // Each expected text is the literal inserted into vals, so the conversion may neither add nor
    // drop digits. The decimal scale shows as padding: -0.5 in decimal(10,4) reads "-0.5000", and
    // money 12.5 reads "12.5000".
    QTest::newRow("float 1234567.89") << "f"
                                      << "1234567.89";
    QTest::newRow("float 123456789.125") << "g"
                                         << "123456789.125";
    QTest::newRow("float 149977.5") << "h"
                                    << "149977.5";
    QTest::newRow("real 1.1") << "r"
                              << "1.1";
    QTest::newRow("decimal(38,10)") << "big"
                                    << "12345678901234567890.1234567890";
    QTest::newRow("decimal(10,4) negative") << "neg"
                                            << "-0.5000";
    QTest::newRow("numeric(5,0)") << "whole"
                                  << "12345";
    QTest::newRow("money, largest") << "m"
                                    << "922337203685477.5807";
    QTest::newRow("money 12.5") << "m2"
                                << "12.5000";
    // 9007199254740993 is 2^53 + 1, which no double holds exactly. A text of all its digits means
    // the value was never turned into a double.
    QTest::newRow("bigint beyond a double") << "bi"
                                            << "9007199254740993";
    QTest::newRow("bit") << "b"
                         << "1";
    QTest::newRow("tinyint") << "ti"
                             << "255";
    QTest::newRow("smallint") << "si"
                              << "-32768";
    QTest::newRow("date") << "d"
                          << "2026-03-14";
    QTest::newRow("time(7)") << "t7"
                             << "10:22:31.1234567";
    QTest::newRow("time(0)") << "t0"
                             << "10:22:31";
    QTest::newRow("datetime") << "dt"
                              << "2026-03-14 10:22:31.123";
    QTest::newRow("datetime2(7)") << "dt27"
                                  << "2026-03-14 10:22:31.1234567";
    QTest::newRow("datetime2(3)") << "dt23"
                                  << "2026-03-14 10:22:31.123";
    QTest::newRow("uniqueidentifier") << "u"
                                      << "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    QTest::newRow("varbinary") << "vb"
                               << "0x00FF10";
    QTest::newRow("int") << "n"
                         << "42";
}

void TDbConnectionTest::ValueTexts()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    // Ordering by id puts the filled row first and the id-only row second.
    const TResultSet result = DbCalls::RunBatch(FDb, "select " + column + " from vals order by id");
    QCOMPARE(result.Rows().size(), 2);
    QCOMPARE(DbValueText(result.Rows()[0].value(0)), text);
    QVERIFY(DbValueText(result.Rows()[1].value(0)).isNull()); // NULL of the same type
}

DbCalls::TWhileWaiting TDbConnectionTest::CancelWhenReceived(TDbConnection& db)
{
    // Held in shared_ptr because the returned callback is copied into std::function and must
    // outlive this call. Every copy sees the same timer and the same cancelled flag.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto cancelled = std::make_shared<bool>(false);
    // db is captured by reference, so the connection must outlive the callback.
    return [this, &db, clock, cancelled] {
        // After 20000 ms the test fails instead of waiting for ever on a statement that never
        // ends.
        if (clock->hasExpired(20000)) QFAIL("the statement neither ended nor was given up");
        // Cancels only once, and only after the server has logged a request, so the cancel meets a
        // statement already in flight. This relies on the log having been cleared after the login.
        if (!*cancelled && FServer.Requests().size() > 0) {
            db.Cancel();
            *cancelled = true;
        }
    };
}

void TDbConnectionTest::CancelStalledStatement_data()
{
    QTest::addColumn<bool>("procSource");
    QTest::newRow("batch") << false;
    QTest::newRow("procedure source") << true;
}

void TDbConnectionTest::CancelStalledStatement()
{
    QFETCH(bool, procSource);
    // Gives the procedure-source row something to ask for; the stalled reply means its source
    // never arrives.
    FServer.Engine().AddProcedure("usp_stall", "select 1");
    TDbConnection db;
    DbCalls::Open(db, FServer.Address(), "orvo", "user", Password);
    // Cleared after Open, so the login's traffic cannot make CancelWhenReceived cancel early.
    FServer.ClearLog();
    FServer.SetReplyMode(TTdsTestServer::rmStall);
    const auto cancel = CancelWhenReceived(db);
    const QString message = Error([&] {
        if (procSource)
            DbCalls::FetchProcSource(db, "usp_stall", cancel);
        else
            DbCalls::RunBatch(db, "select 1 as v", cancel);
    });
    // Normal replies are restored before any check. A failing QCOMPARE returns at once, and
    // FServer is shared by the later tests.
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QCOMPARE(message, TDbConnection::CancelledText);
    QVERIFY(db.IsOpen());
    // The driver sent its cancel, and the connection goes on working.
    bool attention = false;
    // Looks through the log for the attention request that the cancel sends.
    for (const TTdsRequest& r : FServer.Requests())
        attention = attention || r.Kind == TTdsRequest::rqAttention;
    QVERIFY(attention);
    QCOMPARE(DbCalls::RunBatch(db, "select 'after' as v").Rows().value(0).value(0).toString(),
             QString("after"));
}

void TDbConnectionTest::FrozenServerGivenUp()
{
    TDbConnection db;
    DbCalls::Open(db, FServer.Address(), "orvo", "user", Password);
    FServer.ClearLog();
    FServer.SetReplyMode(TTdsTestServer::rmFreeze);
    // A grace of 300 after the cancel. The frozen server never answers the attention, so the
    // connection is given up once the grace runs out.
    db.SetCancelGrace(300);
    const QString message =
        Error([&] { DbCalls::RunBatch(db, "select 1 as v", CancelWhenReceived(db)); });
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    // The message joins the cancel text and the lost-connection text with a newline, and the
    // connection is closed.
    QCOMPARE(message, TDbConnection::CancelledText + "\n" + TDiagnostics::LostText);
    QVERIFY(!db.IsOpen());
    FServer.DropConnections(); // lets the worker that was given up end
}

namespace {

// The child's part: statements that end, then one given up on a frozen
// server whose worker returns as the program exits (the server goes first).
int RunThenExit()
{
    // This runs in the child process, so it starts its own server instead of using FServer.
    TTdsTestServer server(TTdsTestServer::TOptions{});
    server.Start();
    TDbConnection db;
    DbCalls::Open(db, server.Address(), "orvo", "user", "pass");
    for (int i = 0; i < 20; ++i)
        DbCalls::RunBatch(db, "select 1 as v");
    // Cleared so that the callback below waits for the frozen statement itself, not the earlier
    // ones.
    server.ClearLog();
    server.SetReplyMode(TTdsTestServer::rmFreeze);
    db.SetCancelGrace(100);
    bool cancelled = false;
    try {
        DbCalls::RunBatch(db, "select 2 as v", [&] {
            // Cancels once, after the frozen statement reaches the server.
            if (cancelled || server.Requests().isEmpty()) return;
            db.Cancel();
            cancelled = true;
        });
    } catch (const TDbError&) {
        // The expected end is a TDbError, giving exit code 0. A statement that returns normally
        // gives 1, which the parent reports as a failure.
        return 0;
    }
    return 1;
}

} // namespace

// The program ends at once after its statements, with a worker ending as it
// exits: no thread is cut off while it ends, which under Windows would leave
// the runtime's locks held and the exit waiting for ever.
void TDbConnectionTest::ExitsWhileWorkersEnd()
{
    // Three runs in a row, since a hang at exit need not happen on every run.
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        // Merged channels, so each failure message carries all of the child's output.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test binary with the flag that main routes to RunThenExit.
        child.start(QCoreApplication::applicationFilePath(), {"--run-then-exit"});
        QVERIFY(child.waitForStarted());
        // Waits up to 60000 ms, then kills the child so a hung exit fails the test instead of
        // blocking it. The output is read in either case.
        const bool ended = child.waitForFinished(60000);
        if (!ended) child.kill();
        const QByteArray out = child.readAll();
        QVERIFY2(ended, ("the child did not end:\n" + out).constData());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, ("crashed:\n" + out).constData());
        QVERIFY2(child.exitCode() == 0, out.constData());
    }
}

// Rows come in pieces while the caller waits; a cancel once they arrive
// stops the fetch and keeps them, in order, and the connection goes on.
void TDbConnectionTest::StopFetchKeepsRows_data()
{
    QTest::addColumn<bool>("blocks");
    QTest::newRow("in blocks") << true;
    QTest::newRow("value by value") << false;
}

void TDbConnectionTest::StopFetchKeepsRows()
{
    QFETCH(bool, blocks);
    TDbConnection db;
    DbCalls::Open(db, FServer.Address(), "orvo", "user", Password);
    TResultSet rows;
    // rmTrickle makes the server send the rows in pieces, so the callback runs several times.
    FServer.SetReplyMode(TTdsTestServer::rmTrickle);
    // Chooses between block fetch and value-by-value fetch, the two rows of the data.
    db.SetBlockFetch(blocks);
    // With a piece callback, RunBatch returns whether the fetch completed instead of returning the
    // rows.
    const bool complete = DbCalls::RunBatch(
        db,
        "with recursive r(n) as (select 1 union all select n + 1 from r where n < 300000)"
        " select n, 'row ' || n as name from r",
        [&](TResultSet&& piece) {
            rows.Append(std::move(piece));
            // Cancels on every piece that leaves rows collected, from the first one on.
            if (rows.RowCount() > 0) db.Cancel();
        });
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QVERIFY(!complete);
    QCOMPARE(rows.Columns, (QStringList{"n", "name"}));
    QVERIFY(rows.RowCount() > 0);
    // Fewer than 300000 rows shows that the fetch really stopped.
    QVERIFY2(rows.RowCount() < 300000, qPrintable(QString::number(rows.RowCount())));
    // Row r must hold n = r + 1 and "row " + n. For example, row 0 holds 1 and "row 1". This
    // checks order and that no row is lost between pieces.
    for (qsizetype r = 0; r < rows.RowCount(); ++r) {
        QCOMPARE(rows.Value(r, 0).toLongLong(), r + 1);
        QCOMPARE(rows.Text(r, 1), "row " + QString::number(r + 1));
    }
    QVERIFY(db.IsOpen());
    QCOMPARE(DbCalls::RunBatch(db, "select 'after' as v").Rows().value(0).value(0).toString(),
             QString("after"));
    // Without a cancel every row comes, however many pieces bring them.
    const TResultSet all = DbCalls::RunBatch(
        db, "with recursive r(n) as (select 1 union all select n + 1 from r where n < 100000)"
            " select n from r");
    // Without a cancel, 100000 rows arrive, and index 99999 holds 100000.
    QCOMPARE(all.RowCount(), 100000);
    QCOMPARE(all.Value(99999, 0).toLongLong(), 100000);
}

// Rows fetched in blocks through bound buffers are the rows read one value
// at a time, on generated values: NULLs, empty and full-length texts,
// Cyrillic, extreme numbers.
void TDbConnectionTest::BlocksMatchValueByValue()
{
    // A fixed seed, so the generated rows are the same on every run and a failure can be
    // reproduced.
    QRandomGenerator random(7);
    // The apostrophe tests quoting: text() doubles it, so a'b becomes the literal 'a''b'.
    const QString letters = "aZ09 ЖюЁ'";
    // Returns a quoted SQL literal of 0 to max characters drawn from letters.
    const auto text = [&](int max) {
        QString t;
        for (int n = random.bounded(max + 1); n > 0; --n)
            t += letters[random.bounded(letters.size())];
        return "'" + t.replace("'", "''") + "'";
    };
    QStringList values;
    for (int r = 0; r < 3000; ++r) {
        // One row in six is NULL in i, f and bt together.
        const bool null = random.bounded(6) == 0;
        values << QString("(%1, %2, %3, %4, %5, %6)")
                      .arg(null ? "null" : QString::number(qint32(random.generate())))
                      .arg(r % 97 == 0 ? "-9223372036854775807"
                                       : QString::number(qint64(random.generate64()) >> 8))
                      .arg(null ? "null" : QString::number(random.generateDouble() * 1e9, 'g', 17))
                      .arg(r % 5 == 0 ? "null" : text(12))
                      .arg(r % 50 == 0 ? "'" + QString("Я").repeated(4000) + "'" : text(40))
                      .arg(null ? "null" : QString::number(r % 2));
    }
    // Each statement inserts 50 rows, so the 3000 rows take 60 inserts: at = 0, 50, …, 2950.
    FServer.Engine().Seed("create table gen (i int, b bigint, f float, s nvarchar(12),"
                          " t nvarchar(4000), bt bit);");
    for (qsizetype at = 0; at < values.size(); at += 50)
        FServer.Engine().Seed("insert into gen values " + values.mid(at, 50).join(',') + ";");
    const QString sql = "select i, b, f, s, t, bt from gen";
    TDbConnection db;
    DbCalls::Open(db, FServer.Address(), "orvo", "user", Password);
    // The same connection and query are read once each way, so any difference comes from the fetch
    // mode alone.
    db.SetBlockFetch(false);
    const TResultSet plain = DbCalls::RunBatch(db, sql);
    db.SetBlockFetch(true);
    const TResultSet blocks = DbCalls::RunBatch(db, sql);
    QCOMPARE(plain.RowCount(), 3000);
    QCOMPARE(blocks.Columns, plain.Columns);
    QCOMPARE(blocks.RowCount(), plain.RowCount());
    for (qsizetype r = 0; r < plain.RowCount(); ++r) {
        for (int c = 0; c < plain.ColumnCount(); ++c) {
            // IsNull and Text are compared cell by cell, so a NULL and an empty text cannot pass
            // for each other.
            QCOMPARE(blocks.IsNull(r, c), plain.IsNull(r, c));
            QCOMPARE(blocks.Text(r, c), plain.Text(r, c));
        }
    }
}

void TDbConnectionTest::LostConnection_data()
{
    QTest::addColumn<int>("mode"); // a reply mode, or -1: dropped before the statement
    QTest::addColumn<bool>("procSource");
    QTest::newRow("dropped between statements") << -1 << false;
    QTest::newRow("dropped on receiving the statement") << int(TTdsTestServer::rmDrop) << false;
    QTest::newRow("dropped during the fetch") << int(TTdsTestServer::rmCut) << false;
    QTest::newRow("procedure source, dropped") << int(TTdsTestServer::rmDrop) << true;
}

// However the link breaks, the connection is closed at once, and the
// message says it was lost.
void TDbConnectionTest::LostConnection()
{
    QFETCH(int, mode);
    QFETCH(bool, procSource);
    // Source for the procedure-source row. It ends in "\r\n".
    FServer.Engine().AddProcedure("usp_lost", "select 1\r\n");
    TDbConnection db;
    DbCalls::Open(db, FServer.Address(), "orvo", "user", Password);
    // Shows the link works before it is broken.
    QCOMPARE(DbCalls::RunBatch(db, "select 1 as v").Rows().size(), 1);
    // A negative mode drops every connection before the statement is sent. Otherwise the reply
    // mode makes the server drop the link when the statement arrives, or cut it during the fetch.
    if (mode < 0)
        FServer.DropConnections();
    else
        FServer.SetReplyMode(TTdsTestServer::TReplyMode(mode));
    // FreeTDS says only "Unknown error", or "Unexpected EOF from the server".
    // A fetch gets rows of the first packet, then the link breaks.
    const QString first = Error([&] {
        if (procSource)
            DbCalls::FetchProcSource(db, "usp_lost");
        else
            DbCalls::RunBatch(db, "select n.id, p.name from people p, people n, people m, people k,"
                                  " people q, people r");
    });
    // Normal replies are restored before the checks, for the later tests.
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    // The lost-connection text comes first and only once, with the driver's "[FreeTDS]" prefix
    // removed.
    QVERIFY2(first.startsWith(TDiagnostics::LostText), qPrintable(first));
    QCOMPARE(first.count(TDiagnostics::LostText), 1);
    QVERIFY2(!first.contains("[FreeTDS]"), qPrintable(first));
    QVERIFY(!db.IsOpen());
    // Once lost, the connection behaves as one that is closed.
    QCOMPARE(Error([&] { DbCalls::RunBatch(db, "select 3 as v"); }), TDbConnection::ClosedText);
    // The same object can open again and run statements.
    DbCalls::Open(db, FServer.Address(), "orvo", "user", Password);
    QCOMPARE(DbCalls::RunBatch(db, "select 4 as v").Rows().size(), 1);
    DbCalls::Open(FDb, FServer.Address(), "orvo", "user", Password); // dropped with the others
}

void TDbConnectionTest::ColumnsAndRows()
{
    const TResultSet result =
        DbCalls::RunBatch(FDb, "select id, name as \"Имя\" from people order by id");
    QCOMPARE(result.Columns, (QStringList{"id", "Имя"}));
    QCOMPARE(result.Rows().size(), 3);
    // Because of the ordering, index 2 is id 3.
    QCOMPARE(result.Rows()[2], (QVariantList{3, "Петров"}));
}

void TDbConnectionTest::FirstResultSet_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("first");
    // The update produces no result set, so the first set returned is the select's. This holds
    // even when the update touches no row.
    QTest::newRow("update, then select") << "update people set note = 'z' where id = 3;\r\n"
                                            "select note from people where id = 3"
                                         << "z";
    QTest::newRow("update of no row, then select")
        << "update people set note = 'z' where id = 99;\r\n"
           "select note from people where id = 3"
        << "z";
    QTest::newRow("settings before the select") << "set nocount on\r\nselect 'a' as v"
                                                << "a";
    // The unread second result set is cancelled (ATTENTION) and the
    // connection goes on working.
    QTest::newRow("two selects") << "select 'first' as v; select 'second' as v"
                                 << "first";
}

void TDbConnectionTest::FirstResultSet()
{
    QFETCH(QString, sql);
    QFETCH(QString, first);
    // value(0).value(0) yields an empty QVariant when there is no row, so a missing row fails the
    // comparison instead of crashing.
    QCOMPARE(DbCalls::RunBatch(FDb, sql).Rows().value(0).value(0).toString(), first);
    // A second statement shows the connection still works after the batch.
    QCOMPARE(DbCalls::RunBatch(FDb, "select 'next' as v").Rows().value(0).value(0).toString(),
             QString("next"));
}

void TDbConnectionTest::FailingBatch_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error");
    // Batches that produce no result set fail with NoResultSetText, whether or not a row changed.
    QTest::newRow("update alone") << "update people set note = 'w' where id = 3"
                                  << TDbConnection::NoResultSetText;
    QTest::newRow("update of no row")
        << "update people set note = 'w' where id = 99" << TDbConnection::NoResultSetText;
    // A batch of spaces only.
    QTest::newRow("empty batch") << "  " << TDbConnection::NoResultSetText;
    // The seeded engine's own error text is passed on unchanged.
    QTest::newRow("syntax error") << "selec * frm people"
                                  << "near \"selec\": syntax error";
    QTest::newRow("error after update")
        << "update people set note = 'v' where id = 3; select * from nosuch"
        << "no such table: nosuch";
}

void TDbConnectionTest::FailingBatch()
{
    QFETCH(QString, sql);
    QFETCH(QString, error);
    QCOMPARE(Error([&] { DbCalls::RunBatch(FDb, sql); }), error);
    // Statement errors leave the connection open.
    QVERIFY(FDb.IsOpen());
}

void TDbConnectionTest::TextSentAsWritten_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("value");
    // Colons, braces and an ODBC escape such as {fn now()} must not be read as parameter markers
    // or escapes. The text must reach the server unchanged.
    QTest::newRow("colon and a word") << "select ':abc' as v"
                                      << ":abc";
    QTest::newRow("time in a literal") << "select '10:22:31' as v"
                                       << "10:22:31";
    QTest::newRow("line breaks and a comment") << "select 'a' as v\r\n-- :p {fn now()}\r\n"
                                               << "a";
}

void TDbConnectionTest::TextSentAsWritten()
{
    QFETCH(QString, sql);
    QFETCH(QString, value);
    QCOMPARE(DbCalls::RunBatch(FDb, sql).Rows().value(0).value(0).toString(), value);
    const QList<TTdsRequest> requests = FServer.Requests();
    // Exactly one request, a plain batch, whose text equals the SQL as written.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].Kind, TTdsRequest::rqBatch);
    QCOMPARE(requests[0].Text, sql);
}

void TDbConnectionTest::ProcSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("pieces");
    const QString longLine = Repeat("0123456789", 60); // 600 characters
    // The source comes back in pieces split after each "\r\n". The last piece has none.
    QTest::newRow("Cyrillic line of 200")
        << "\r\ncreate procedure p_ru as\r\n-- " + Cyrillic200 + "\r\nselect 1"
        << QStringList{"\r\n", "create procedure p_ru as\r\n", "-- " + Cyrillic200 + "\r\n",
                       "select 1"};
    // The 600-character line is split into 255 + 255 + 90 characters; the last piece also carries
    // the "\r\n".
    QTest::newRow("line longer than the column")
        << "create procedure p_long as\r\n" + longLine + "\r\n"
        << QStringList{"create procedure p_long as\r\n", longLine.left(255), longLine.mid(255, 255),
                       longLine.mid(510) + "\r\n"};
}

void TDbConnectionTest::ProcSource()
{
    QFETCH(QString, source);
    QFETCH(QStringList, pieces);
    FServer.Engine().AddProcedure("usp_source", source);
    QStringList received;
    QCOMPARE(FetchSource("usp_source", &received), source);
    QCOMPARE(received, pieces);
}

void TDbConnectionTest::ProcNameIsOneParameter()
{
    // A name with a quote and a second statement. It must travel as data, never as SQL text.
    const QString name = "x'; delete from people; --";
    FServer.Engine().AddProcedure(name, "create procedure odd as select 1\r\n");
    QCOMPARE(FetchSource(name), QString("create procedure odd as select 1\r\n"));

    int carriers = 0;
    for (const TTdsRequest& request : FServer.Requests()) {
        // No request may be a batch, since that would put the name into SQL text.
        QVERIFY2(request.Kind != TTdsRequest::rqBatch, qPrintable(request.Text));
        for (const auto& param : request.Params)
            carriers += param.Value.toString().contains("delete") ? 1 : 0;
    }
    // The name travels exactly once, inside a single parameter value.
    QCOMPARE(carriers, 1);
    // The engine ran only the parameterized sp_helptext call.
    QCOMPARE(FServer.Engine().Statements(), QStringList{"EXEC sp_helptext @P1"});
    // people still has its 3 rows.
    QCOMPARE(DbCalls::RunBatch(FDb, "select count(*) as n from people").Rows().value(0).value(0),
             QVariant(3));
}

void TDbConnectionTest::UnknownProc()
{
    QStringList received;
    const QString message = Error([&] { FetchSource("usp_nosuch", &received); });
    QCOMPARE(message, QString("The object 'usp_nosuch' does not exist in "
                              "database 'orvo' or is invalid for this operation."));
    // A failed fetch leaves the pieces list untouched.
    QVERIFY(received.isEmpty());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // With exactly this one flag, the process is the child of ExitsWhileWorkersEnd and skips the
    // tests.
    if (argc == 2 && qstrcmp(argv[1], "--run-then-exit") == 0) return RunThenExit();
    TDbConnectionTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "dbconnection_test.moc"
