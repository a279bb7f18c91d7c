// SPDX-License-Identifier: GPL-3.0-or-later

#include "connectsettings.h"
#include "dberror.h"
#include "settingsstore.h"

#include <QTest>
#include <optional>

// The settings live in a temporary folder (on Windows the user's own key,
// put back afterwards).
class TConnectSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void RoundTrip_data();
    void RoundTrip();
    void MissingValuesLeaveFields();
    void NonTextValueStopsReading();

private:
    // The folder is kept for the whole run, so it outlives every test function.
    QTemporaryDir FDir;
    // The store stays empty until initTestCase has checked the folder, since the store is built on
    // it.
    std::optional<TTestSettingsStore> FStore;
};

void TConnectSettingsTest::initTestCase()
{
    QVERIFY(FDir.isValid());
    FStore.emplace(FDir);
}

void TConnectSettingsTest::init()
{
    // QtTest runs init before every test function, so each one starts with nothing stored.
    FStore->Remove();
}

void TConnectSettingsTest::RoundTrip_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::newRow("plain") << "srv"
                           << "bank"
                           << "ivanov";
    QTest::newRow("host,port and Cyrillic") << "127.0.0.1,14330"
                                            << "Банк"
                                            << "Иванов";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TConnectSettingsTest::RoundTrip()
{
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, user);
    TConnectSettings{server, database, user}.Save();

    // Starting from "x" proves every field came from the store, the empty row included, where the
    // saved empty strings replace the "x".
    TConnectSettings loaded{"x", "x", "x"};
    loaded.Load();
    QCOMPARE(loaded.Server, server);
    QCOMPARE(loaded.Database, database);
    QCOMPARE(loaded.User, user);

    // Exactly the three values, and nothing that could hold a password.
    QCOMPARE(FStore->Open()->allKeys(), (QStringList{"Database", "Server", "User"}));
}

void TConnectSettingsTest::MissingValuesLeaveFields()
{
    TConnectSettings first{"", "", ""};
    first.Load();
    QCOMPARE(first.Server, QString());
    QVERIFY2(!FStore->Exists(), "reading must not create the store");

    // Only Database is stored, so only Database changes; Server and User keep the values they were
    // constructed with.
    FStore->Open()->setValue("Database", "bank");
    TConnectSettings loaded{"srv", "", "ivanov"};
    loaded.Load();
    QCOMPARE(loaded.Server, QString("srv"));
    QCOMPARE(loaded.Database, QString("bank"));
    QCOMPARE(loaded.User, QString("ivanov"));
}

void TConnectSettingsTest::NonTextValueStopsReading()
{
    {
        const auto store = FStore->Open();
        store->setValue("Server", "srv");
        store->setValue("Database", QByteArray("\x01\x02")); // as a binary registry value
        store->setValue("User", "ivanov");
    }
    TConnectSettings loaded;
    try {
        loaded.Load();
        QFAIL("no error");
    } catch (const TDbError& e) {
        // The message names the key of the bad value.
        QCOMPARE(e.Message(), QString("Invalid data type for 'Database'"));
    }
    // Reading goes Server, Database, User and stops at the bad value: Server already holds "srv",
    // while User stays empty although "ivanov" is stored.
    QCOMPARE(loaded.Server, QString("srv"));
    QCOMPARE(loaded.User, QString());
}

QTEST_GUILESS_MAIN(TConnectSettingsTest)
#include "connectsettings_test.moc"
