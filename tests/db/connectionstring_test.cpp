// SPDX-License-Identifier: GPL-3.0-or-later

#include "connectionstring.h"
#include "dberror.h"

#include <QTest>

// Checks how the connection string is built from four fields, how it is translated to a FreeTDS or
// a Windows ODBC string, and how a SQL Server ODBC driver is picked.
class TConnectionStringTest : public QObject
{
    Q_OBJECT

private slots:
    void Build_data();
    void Build();
    void ToOdbc_data();
    void ToOdbc();
    void ValueThatWouldEndItsBraces();
    void ToWindows_data();
    void ToWindows();
    void PickDriver_data();
    void PickDriver();
};

void TConnectionStringTest::Build_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("expected");
    // Fields go in as server, database, user and password, and come out under fixed OLE DB keys
    // joined by ";" with no quoting.
    QTest::newRow("all fields") << QStringList{"srv", "bank", "ivanov", "secret"}
                                << "Provider=sqloledb;Data source=srv;Initial Catalog=bank;"
                                   "User Id=ivanov;Password=secret";
    // Empty fields still give every key, with an empty value.
    QTest::newRow("all empty")
        << QStringList{"", "", "", ""}
        << "Provider=sqloledb;Data source=;Initial Catalog=;User Id=;Password=";
    // A ";" typed in a field is not escaped, so the text after it becomes a setting of its own and
    // Initial Catalog appears twice.
    QTest::newRow("semicolon kept as typed")
        << QStringList{"srv;Initial Catalog=other", "bank", "u", "p"}
        << "Provider=sqloledb;Data source=srv;Initial Catalog=other;Initial Catalog=bank;"
           "User Id=u;Password=p";
}

void TConnectionStringTest::Build()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, expected);
    QCOMPARE(BuildConnectionString(fields[0], fields[1], fields[2], fields[3]), expected);
}

void TConnectionStringTest::ToOdbc_data()
{
    QTest::addColumn<QString>("oledb");
    QTest::addColumn<QString>("odbc");
    // Every FreeTDS string ends with this protocol version and client charset, whatever the OLE DB
    // string held.
    const QString tail = ";TDS_Version=7.4;ClientCharset=UTF-8";

    QTest::newRow("plain") << BuildConnectionString("srv", "bank", "ivanov", "secret")
                           << "DRIVER={FreeTDS};SERVER={srv};DATABASE={bank};UID={ivanov};"
                              "PWD={secret}" +
                                  tail;
    // For FreeTDS, the host and the port after the comma go to separate SERVER and PORT keys.
    QTest::newRow("host,port") << BuildConnectionString("127.0.0.1,14330", "bank", "u", "p")
                               << "DRIVER={FreeTDS};SERVER={127.0.0.1};PORT=14330;DATABASE={bank};"
                                  "UID={u};PWD={p}" +
                                      tail;
    QTest::newRow("instance name stays") << BuildConnectionString("host\\SQL2019", "d", "u", "p")
                                         << "DRIVER={FreeTDS};SERVER={host\\SQL2019};DATABASE={d};"
                                            "UID={u};PWD={p}" +
                                                tail;
    // An empty password still gives PWD, with empty braces.
    QTest::newRow("empty password")
        << BuildConnectionString("s", "d", "u", "")
        << "DRIVER={FreeTDS};SERVER={s};DATABASE={d};UID={u};PWD={}" + tail;
    // A field with ";" adds a setting of the OLE DB string, which wins when
    // it comes last; keys the translation does not know never reach ODBC.
    QTest::newRow("later key wins")
        << BuildConnectionString("s", "d", "u", "p;Initial Catalog=x")
        << "DRIVER={FreeTDS};SERVER={s};DATABASE={x};UID={u};PWD={p}" + tail;
    // A DRIVER from the user cannot replace FreeTDS, and TDS_Version=5.0 does not reach the
    // output, which keeps the tail's 7.4.
    QTest::newRow("unknown key dropped")
        << BuildConnectionString("s", "d", "u", "p;DRIVER={Evil};TDS_Version=5.0")
        << "DRIVER={FreeTDS};SERVER={s};DATABASE={d};UID={u};PWD={p}" + tail;
    // Braces and "=" go inside the braces as they are, not doubled: "a}b{c=d}" becomes
    // "{a}b{c=d}}".
    QTest::newRow("braces and = quoted") << BuildConnectionString("s", "d", "u", "a}b{c=d}")
                                         << "DRIVER={FreeTDS};SERVER={s};DATABASE={d};UID={u};"
                                            "PWD={a}b{c=d}}" +
                                                tail;
    // This row is a raw OLE DB string. The double-quoted value loses its outer quotes, each ""
    // turns into ", and its ";" stays in the value; the absent keys give DATABASE={} and UID={}.
    QTest::newRow("quoted value keeps ;") << "Data source=s;Password=\"x;\"\"y\"\";z\""
                                          << "DRIVER={FreeTDS};SERVER={s};DATABASE={};UID={};"
                                             "PWD={x;\"y\";z}" +
                                                 tail;
}

void TConnectionStringTest::ToOdbc()
{
    QFETCH(QString, oledb);
    QFETCH(QString, odbc);
    QCOMPARE(ToFreeTdsConnectionString(oledb), odbc);
}

// The password's double quotes keep "a};UID={x}" as one value in the OLE DB string; for FreeTDS
// the translation throws TDbError rather than write it.
void TConnectionStringTest::ValueThatWouldEndItsBraces()
{
    // The driver would read "{a};UID={x}" as PWD=a and then UID=x.
    QVERIFY_THROWS_EXCEPTION(TDbError, ToFreeTdsConnectionString(
                                           BuildConnectionString("s", "d", "u", "\"a};UID={x}\"")));
}

// Windows strings differ from FreeTDS ones: there is no tail, a ";" follows PWD, and each "}" of a
// value is doubled, so "a};UID={x}" becomes "{a}};UID={x}}}".
void TConnectionStringTest::ToWindows_data()
{
    QTest::addColumn<QString>("oledb");
    QTest::addColumn<QString>("odbc");
    // This is the driver name given to ToWindowsConnectionString, placed in braces.
    const QString driver = "DRIVER={ODBC Driver 18 for SQL Server};";

    QTest::newRow("plain") << BuildConnectionString("srv", "bank", "ivanov", "secret")
                           << driver + "SERVER={srv};DATABASE={bank};UID={ivanov};PWD={secret};";
    // Microsoft's drivers read the port and the instance in the server's name.
    QTest::newRow("host,port") << BuildConnectionString("10.0.0.5,14330", "bank", "u", "p")
                               << driver +
                                      "SERVER={10.0.0.5,14330};DATABASE={bank};UID={u};PWD={p};";
    QTest::newRow("instance") << BuildConnectionString("host\\SQL2019", "d", "u", "p")
                              << driver + "SERVER={host\\SQL2019};DATABASE={d};UID={u};PWD={p};";
    // Trusted_Connection=yes is dropped along with the user's DRIVER.
    QTest::newRow("unknown key dropped")
        << BuildConnectionString("s", "d", "u", "p;DRIVER={Evil};Trusted_Connection=yes")
        << driver + "SERVER={s};DATABASE={d};UID={u};PWD={p};";
    // A doubled "}" is a brace of the value: "};" cannot end it early.
    QTest::newRow("value that would end its braces")
        << BuildConnectionString("s", "d", "u", "\"a};UID={x}\"")
        << driver + "SERVER={s};DATABASE={d};UID={u};PWD={a}};UID={x}}};";
}

void TConnectionStringTest::ToWindows()
{
    QFETCH(QString, oledb);
    QFETCH(QString, odbc);
    QCOMPARE(ToWindowsConnectionString(oledb, "ODBC Driver 18 for SQL Server"), odbc);
}

void TConnectionStringTest::PickDriver_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("picked");
    // With no driver installed, the name "SQL Server" is still returned.
    QTest::newRow("none") << QStringList{} << "SQL Server";
    QTest::newRow("only the old one")
        << QStringList{"SQL Server", "Microsoft Access Driver (*.mdb)"} << "SQL Server";
    // Versions compare as numbers: 17 beats 11 and 9, though "9" sorts after "17" as text.
    QTest::newRow("newest by number, not by text")
        << QStringList{"ODBC Driver 9 for SQL Server", "SQL Server",
                       "ODBC Driver 17 for SQL Server", "ODBC Driver 11 for SQL Server"}
        << "ODBC Driver 17 for SQL Server";
    // Only names of the exact form "ODBC Driver N for SQL Server" count; a suffix or a prefix
    // rules a name out, which leaves "SQL Server".
    QTest::newRow("look-alikes ignored")
        << QStringList{"ODBC Driver 18 for SQL Server Preview", "My ODBC Driver 99 for SQL Server",
                       "SQL Server"}
        << "SQL Server";
}

void TConnectionStringTest::PickDriver()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, picked);
    QCOMPARE(PickSqlServerDriver(installed), picked);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TConnectionStringTest)
#include "connectionstring_test.moc"
