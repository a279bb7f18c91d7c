// SPDX-License-Identifier: GPL-3.0-or-later

#include "connect/formconnect.h"
#include "dbconnection.h"
#include "dbuitest.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "synedit.h"
#include "tdstestserver.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// The connect button, the connection dialog and the remembered settings,
// against the loopback test server.
class TConnectTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Connect_data();
    void Connect();
    void FormShow_data();
    void FormShow();
    void CancelSilentLogin_data();
    void CancelSilentLogin();

private:
    // Presses the connect button and answers the dialog with the address.
    bool PressConnect(const QString& address, const QString& password);

    QTemporaryDir FDir;
    // Optional because the store is built from FDir, which is only checked in initTestCase, where
    // emplace creates it.
    std::optional<TTestSettingsStore> FStore;
    // Built with Options(), so its password is the "s3cr3t-pw" that the rows type; any other
    // password is refused.
    TTdsTestServer FServer{Options()};
    // The address of a server that went out of scope at the end of initTestCase; the "server not
    // running" row connects here and expects the failure message.
    QString FStoppedAddress;
    // Made anew in each init and handed to the form; the modal answers fill in only this dialog
    // and ignore any other window.
    TFormConnect* FConnect = nullptr;

    static TTdsTestServer::TOptions Options()
    {
        TTdsTestServer::TOptions options;
        options.Password = "s3cr3t-pw";
        return options;
    }
};

void TConnectTest::initTestCase()
{
    QVERIFY(FDir.isValid());
    FStore.emplace(FDir);
    FServer.Start();
    TTdsTestServer stopped;
    stopped.Start();
    FStoppedAddress = stopped.Address();
}

void TConnectTest::init()
{
    // The stored settings are removed before each test, so Exists() reflects only this test's save
    // and FormShow starts from nothing.
    FStore->Remove();
    QVERIFY(OpenMainWindow());
    FConnect = new TFormConnect(FForm);
    FForm->SetFormConnect(FConnect);
}

void TConnectTest::cleanup()
{
    CloseMainWindow();
}

void TConnectTest::Connect_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // ok picks Return (accept) or Escape (cancel); an empty message means no message is expected.
    QTest::newRow("success") << true << "s3cr3t-pw" << true << "";
    // The dialog is still accepted here; the refusal shows as the single message, not as a
    // cancelled dialog.
    QTest::newRow("wrong password")
        << true << "wrong-pw" << true
        << "Неверное имя пользователя или пароль.\nLogin failed for user 'user'.";
    QTest::newRow("server not running")
        << false << "s3cr3t-pw" << true
        << "Сервер не найден или недоступен.\n"
           "Unable to connect: Adaptive Server is unavailable or does not exist";
    QTest::newRow("cancelled") << true << "s3cr3t-pw" << false << "";
}

void TConnectTest::Connect()
{
    QFETCH(bool, running);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    const QString address = running ? FServer.Address() : FStoppedAddress;
    // For example, "wrong password" has a running server and ok, but a message, so connected is
    // false.
    const bool connected = running && ok && message.isEmpty();
    // Selected text lets the execute button depend only on the connection; the selection is
    // cleared later to show that it matters too.
    FForm->SynEdit->setText("select 1");
    FForm->SynEdit->selectAll();

    QString shown;
    const bool asked =
        WithModal([&] { FForm->tbDBConnect->click(); },
                  [&](QWidget* modal) {
                      if (modal != FConnect) return;
                      FConnect->edServer->setText(address);
                      FConnect->edDatabase->setText("orvo");
                      FConnect->edName->setText("user");
                      // Typing key by key goes through the edit as a user would, so displayText
                      // shows the masked form checked below.
                      QTest::keyClicks(FConnect->edPassword, password);
                      shown = FConnect->edPassword->displayText();
                      QTest::keyClick(FConnect->edPassword, ok ? Qt::Key_Return : Qt::Key_Escape);
                  });
    QVERIFY(asked);
    // One asterisk for each character typed, for example nine for "s3cr3t-pw".
    QCOMPARE(shown, QString(password.size(), u'*'));
    QCOMPARE(FForm->Db()->IsOpen(), connected);
    QCOMPARE(FForm->tbDBConnect->isChecked(), connected);
    QCOMPARE(FForm->tbQueryExec->isEnabled(), connected);
    if (message.isEmpty()) {
        QCOMPARE(FMessages, QStringList());
    } else {
        QCOMPARE(FMessages.size(), 1);
        // The server's or the network's own words, nothing of the driver's.
        QCOMPARE(FMessages[0], message);
    }

    // Saved on OK before the attempt, whatever its outcome; never the password.
    QCOMPARE(FStore->Exists(), ok);
    if (ok) {
        const auto stored = FStore->Open();
        // Exactly these three keys are stored, so no password key of any name exists.
        QCOMPARE(stored->allKeys(), (QStringList{"Database", "Server", "User"}));
        QCOMPARE(stored->value("Server").toString(), address);
        QCOMPARE(stored->value("Database").toString(), QString("orvo"));
        QCOMPARE(stored->value("User").toString(), QString("user"));
        QVERIFY(!FStore->Mentions(password));
    }

    if (connected) {
        // With no selection the execute button turns off even while connected.
        FForm->SynEdit->setSelection(0, 0, 0, 0);
        QVERIFY(!FForm->tbQueryExec->isEnabled());
        FForm->SynEdit->selectAll();
        QVERIFY(FForm->tbQueryExec->isEnabled());
        FForm->tbDBConnect->click(); // released: disconnects at once
        QVERIFY(!FForm->Db()->IsOpen());
        QVERIFY(!FForm->tbDBConnect->isChecked());
        QVERIFY(!FForm->tbQueryExec->isEnabled());
    }
}

bool TConnectTest::PressConnect(const QString& address, const QString& password)
{
    // Unlike Connect, the password is set directly and the dialog is always accepted with Return.
    return WithModal([&] { FForm->tbDBConnect->click(); },
                     [&](QWidget* modal) {
                         if (modal != FConnect) return;
                         FConnect->edServer->setText(address);
                         FConnect->edDatabase->setText("orvo");
                         FConnect->edName->setText("user");
                         FConnect->edPassword->setText(password);
                         QTest::keyClick(FConnect->edPassword, Qt::Key_Return);
                     });
}

void TConnectTest::CancelSilentLogin_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Esc") << true;
    QTest::newRow("button") << false;
}

// A server that accepts and never answers the login: the window's thread
// goes on (a timer keeps ticking under the wait window), the cancel gives
// the attempt up at once, and the next connect works with one press.
void TConnectTest::CancelSilentLogin()
{
    QFETCH(bool, byEsc);
    TTdsTestServer silent;
    silent.SetSilentLogin(true);
    silent.Start();
    FForm->SynEdit->setText("select 1");
    FForm->SynEdit->selectAll();
    {
        // With ticks 20 and a poll every 10 ms, the cancel comes on the 21st poll that sees the
        // wait window, roughly 200 ms in, which shows the window's thread kept running meanwhile.
        const TCancelWhenWaiting cancel(byEsc, 20);
        QVERIFY(PressConnect(silent.Address(), "s3cr3t-pw"));
        QVERIFY(cancel.Cancelled());
        QCOMPARE(cancel.Title(), QString("Подключение к БД"));
    }
    // After the cancel no modal window is left open, neither the wait window nor a message box.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(FMessages, QStringList()); // the user gave it up: nothing to tell
    QVERIFY(!FForm->Db()->IsOpen());
    QVERIFY(!FForm->tbDBConnect->isChecked());
    QVERIFY(!FForm->tbQueryExec->isEnabled());

    // The next attempt against the working server must open the connection on its first press,
    // with no leftover state from the cancelled one.
    QVERIFY(PressConnect(FServer.Address(), "s3cr3t-pw"));
    QCOMPARE(FMessages, QStringList());
    QVERIFY(FForm->Db()->IsOpen());
    QVERIFY(FForm->tbDBConnect->isChecked());
    QVERIFY(FForm->tbQueryExec->isEnabled());
}

void TConnectTest::FormShow_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("focus");
    // The expected focus widget: the password edit when server and database are both known,
    // otherwise the server edit.
    QTest::newRow("server and database known") << "srv"
                                               << "bank"
                                               << "edPassword";
    QTest::newRow("server only") << "srv"
                                 << ""
                                 << "edServer";
    QTest::newRow("nothing remembered") << ""
                                        << ""
                                        << "edServer";
}

void TConnectTest::FormShow()
{
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, focus);
    // An empty server means nothing is stored, so the store stays as init left it after removing
    // it.
    if (!server.isEmpty()) {
        const auto stored = FStore->Open();
        stored->setValue("Server", server);
        stored->setValue("Database", database);
        stored->setValue("User", "ivanov");
    }

    // The fields are compared before show, so the dialog has to fill them from the store when it
    // is constructed.
    TFormConnect dialog(FForm);
    QCOMPARE(dialog.edServer->text(), server);
    QCOMPARE(dialog.edDatabase->text(), database);
    QCOMPARE(dialog.edName->text(), server.isEmpty() ? QString() : QString("ivanov"));
    // Text placed in the password edit before showing is expected to be cleared by the show.
    dialog.edPassword->setText("left over");
    dialog.show();
    // Activation happens asynchronously, so QTRY waits until the dialog becomes the active window
    // before focus is checked.
    QTRY_COMPARE(QApplication::activeWindow(), &dialog);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(dialog.edPassword->text(), QString());
}

QTEST_MAIN(TConnectTest)
#include "connect_test.moc"
