// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbcalls.h"
#include "dbconnection.h"
#include "dbuitest.h"
#include "diagnostics.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "orvoapplication.h"
#include "procview/formprocview.h"
#include "synedit.h"
#include "tdstestserver.h"
#include "waitload.h"

#include <QAbstractButton>
#include <QAction>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace {

// The exact event type the procedure command accepts; the "type in other case" row shows that its
// lower-case form is refused, so the match is case-sensitive.
const QString ProcType = "Trace.Server.Proc";
// The sentence is repeated four times and then cut to exactly 200 UTF-16 units. This gives a long
// line of mostly non-ASCII text that must come back from the fetch whole.
const QString Cyrillic200 =
    QString("Съешь же ещё этих мягких французских булок, да выпей чаю. ").repeated(4).left(200);

} // namespace

// The procedure source command and its viewer, against the loopback test
// server. Runs under the application object, whose error handler shows what
// the command throws.
class TProcViewTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    // FDir and FServer live across all test functions, so the server is started once here rather
    // than in init().
    void initTestCase();
    void init();
    void cleanup();
    void CanViewProcCode_data();
    void CanViewProcCode();
    void Source_data();
    void Source();
    void NameIsOneParameter();
    void UnknownProcedureShowsError();
    void FailureStopsAtTheCommand();
    void CancelStalledFetch();
    void LostLink();
    void SearchKeys_data();
    void SearchKeys();
    void EscCloses();

private:
    void Load(const TTraceEvent& event);
    // Ctrl+Enter on the event tree; false when the tree could not get the focus.
    bool PressCtrlEnter();
    // Loads a procedure event and opens its viewer with Ctrl+Enter or the menu.
    TFormProcView* Open(const QString& name, const QString& source, bool byMenu = false);
    static QList<TFormProcView*> Viewers();
    static QString Selection(const TSynEdit& editor);

    QTemporaryDir FDir;
    TTdsTestServer FServer;
};

void TProcViewTest::initTestCase()
{
    QVERIFY(FDir.isValid());
    FServer.Start();
}

void TProcViewTest::init()
{
    // Each test gets a fresh main window connected to the loopback server. The server log is
    // cleared only after connecting, so the requests that NameIsOneParameter inspects are only
    // those made by the test's own command.
    QVERIFY(OpenMainWindow(true));
    DbCalls::Open(*FForm->Db(), FServer.Address(), "orvo", "user", "pass");
    FServer.ClearLog();
}

void TProcViewTest::cleanup()
{
    // Viewers have no parent widget (see Source), so they are deleted here. That way each test's
    // Viewers() starts from none.
    qDeleteAll(Viewers());
    CloseMainWindow();
}

void TProcViewTest::Load(const TTraceEvent& event)
{
    // The trace file is written into the shared temporary directory, and the load is awaited
    // before any command is tried on its event.
    FForm->LoadLogFile(WriteTrace(FDir, {event}));
    QVERIFY(WaitLoaded(*FForm));
}

bool TProcViewTest::PressCtrlEnter()
{
    // The window must be active for the tree to take focus. If activation fails the helper reports
    // false rather than sending a key that may reach nothing.
    FForm->activateWindow();
    if (!QTest::qWaitForWindowActive(FForm)) return false;
    FForm->LogVT->setFocus();
    QTest::keyClick(FForm->LogVT, Qt::Key_Return, Qt::ControlModifier);
    // The key may start a database fetch. The helper's result is whether that work finished.
    return WaitDbIdle();
}

TFormProcView* TProcViewTest::Open(const QString& name, const QString& source, bool byMenu)
{
    // The procedure is registered with the server's engine before the event is loaded, so the
    // fetch finds its source.
    FServer.Engine().AddProcedure(name, source);
    Load({ProcType, "", name});
    // The new viewer is found by difference with this snapshot. Nullptr means no viewer opened, or
    // the wait failed.
    const auto before = Viewers();
    if (byMenu) {
        // The popup handler runs before the item is triggered, as it would on a right-click.
        FForm->mnVTPopup();
        FForm->mnViewCode->trigger();
        if (!WaitDbIdle()) return nullptr;
    } else if (!PressCtrlEnter()) {
        return nullptr;
    }
    for (TFormProcView* v : Viewers())
        if (!before.contains(v)) return v;
    return nullptr;
}

// Viewers are top-level widgets, so they are searched among all of the application's top-level
// windows rather than the main form's children.
QList<TFormProcView*> TProcViewTest::Viewers()
{
    QList<TFormProcView*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TFormProcView*>(w)) out << v;
    return out;
}

// "line,index-line,index" of the selection, or "" when there is none.
QString TProcViewTest::Selection(const TSynEdit& editor)
{
    int l1, i1, l2, i2;
    editor.getSelection(&l1, &i1, &l2, &i2);
    // Lines and indexes are zero-based. For example, "gamma" in "alpha beta\r\nalpha gamma" gives
    // "1,6-1,11". A negative first line means there is no selection.
    return l1 < 0 ? QString() : QString("%1,%2-%3,%4").arg(l1).arg(i1).arg(l2).arg(i2);
}

void TProcViewTest::CanViewProcCode_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("can");
    // Only the first two rows allow the command: the exact type or an empty one, no class name, a
    // method, a connection and a focused row. Each other row breaks one of these.
    QTest::newRow("procedure trace") << ProcType << ""
                                     << "usp_a" << true << true << true;
    QTest::newRow("empty type") << ""
                                << ""
                                << "usp_a" << true << true << true;
    QTest::newRow("type in other case") << ProcType.toLower() << ""
                                        << "usp_a" << true << true << false;
    QTest::newRow("other type") << "Trace.Server.Sql"
                                << ""
                                << "usp_a" << true << true << false;
    QTest::newRow("class name") << ProcType << "Cls"
                                << "usp_a" << true << true << false;
    QTest::newRow("empty method") << ProcType << ""
                                  << "" << true << true << false;
    QTest::newRow("not connected") << ProcType << ""
                                   << "usp_a" << false << true << false;
    QTest::newRow("no focused row") << ProcType << ""
                                    << "usp_a" << true << false << false;
}

void TProcViewTest::CanViewProcCode()
{
    QFETCH(QString, type);
    QFETCH(QString, className);
    QFETCH(QString, method);
    QFETCH(bool, connected);
    QFETCH(bool, focused);
    QFETCH(bool, can);
    FServer.Engine().AddProcedure("usp_a", "select 1\r\n");
    Load({type, className, method});
    // The connection and focus are removed after loading, so only these conditions differ from the
    // allowed case.
    if (!connected) FForm->Db()->Close();
    if (!focused) FForm->LogVT->setCurrentIndex({});

    // The check, the menu item's state after the popup, and Ctrl+Enter must all agree.
    QCOMPARE(FForm->CanViewProcCode(), can);
    FForm->mnVTPopup();
    QCOMPARE(FForm->mnViewCode->isEnabled(), can);
    // PressCtrlEnter still succeeds when the command is refused. Refusal shows only as no new
    // viewer.
    QVERIFY(PressCtrlEnter());
    QCOMPARE(Viewers().size(), can ? 1 : 0);
}

void TProcViewTest::Source_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("lines");
    // A break at the very end ends the last line and adds no empty one.
    QTest::newRow("one leading break, CR LF at the end")
        << "\r\ncreate procedure p as\r\nselect 1\r\n"
        << "create procedure p as\r\nselect 1" << 2;
    // Only one leading break is dropped. The second stays as an empty first line, giving three
    // lines.
    QTest::newRow("two leading breaks") << "\r\n\r\ncreate procedure p as\r\nselect 1"
                                        << "\r\ncreate procedure p as\r\nselect 1" << 3;
    // Bare LF breaks are shown as CR LF, and the leading one is dropped.
    QTest::newRow("LF only") << "\nselect 1\nselect 2"
                             << "select 1\r\nselect 2" << 2;
    // Of two trailing breaks only the last is dropped. The one before it leaves an empty second
    // line, so "select 1\r\n" counts 2 lines.
    QTest::newRow("empty last line kept") << "select 1\r\n\r\n"
                                          << "select 1\r\n"
                                          << 2;
    QTest::newRow("Cyrillic line of 200") << "create procedure p as\r\n-- " + Cyrillic200 + "\r\n"
                                          << "create procedure p as\r\n-- " + Cyrillic200 << 2;
}

void TProcViewTest::Source()
{
    QFETCH(QString, source);
    QFETCH(QString, shown);
    QFETCH(int, lines);
    TFormProcView* view = Open("usp_source", source);
    QVERIFY(view);
    QCOMPARE(view->SynMemo->text(), shown);
    QCOMPARE(view->SynMemo->lines(), lines);
    // The viewer's title is the procedure name.
    QCOMPARE(view->windowTitle(), QString("usp_source"));
    QVERIFY(view->isVisible());
    QVERIFY(!view->parentWidget()); // a task-bar entry of its own
}

void TProcViewTest::NameIsOneParameter()
{
    // The name holds a quote and a statement separator. It must reach the server only as a
    // parameter value.
    const QString name = "x'; delete from people; --";
    QVERIFY(Open(name, "select 1\r\n", true));
    int carriers = 0;
    // No request may be a plain batch, and exactly one parameter across all requests carries the
    // name.
    for (const TTdsRequest& request : FServer.Requests()) {
        QVERIFY2(request.Kind != TTdsRequest::rqBatch, qPrintable(request.Text));
        for (const auto& param : request.Params)
            carriers += param.Value.toString() == name ? 1 : 0;
    }
    QCOMPARE(carriers, 1);
    // The engine ran exactly one statement, with the name bound to the placeholder.
    QCOMPARE(FServer.Engine().Statements(), QStringList{"EXEC sp_helptext @P1"});
}

void TProcViewTest::UnknownProcedureShowsError()
{
    Load({ProcType, "", "usp_nosuch"});
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The first lambda runs the command, and the second handles each modal that appears. Its
    // result is taken as whether a modal was shown.
    const bool shown = WithModal([&] { QVERIFY(PressCtrlEnter()); },
                                 [&](QWidget* modal) {
                                     auto* box = qobject_cast<QMessageBox*>(modal);
                                     // Modals other than message boxes are left alone here.
                                     if (!box) return;
                                     title = box->windowTitle();
                                     text = box->text();
                                     icon = box->icon();
                                     box->button(QMessageBox::Ok)->click();
                                 });
    QVERIFY(shown);
    QCOMPARE(title, QString("Orvo Log"));
    QCOMPARE(icon, QMessageBox::Critical);
    // The server's own error text reaches the box.
    QVERIFY2(text.contains("'usp_nosuch' does not exist"), qPrintable(text));
    QCOMPARE(Viewers(), QList<TFormProcView*>());
}

// The command shows its own failure: nothing is left for the event loop's
// handler, whoever calls it.
void TProcViewTest::FailureStopsAtTheCommand()
{
    Load({ProcType, "", "usp_nosuch"});
    QString text;
    const bool shown = WithModal(
        [&] {
            try {
                // The command is called directly rather than through a key. An exception escaping
                // it would land in this catch instead of the application's handler.
                FForm->mnViewCodeClick();
                WaitDbIdle();
            } catch (...) {
                QFAIL("the failure left the command");
            }
        },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    QVERIFY(shown);
    QVERIFY2(text.contains("'usp_nosuch' does not exist"), qPrintable(text));
    QCOMPARE(Viewers(), QList<TFormProcView*>());
}

void TProcViewTest::CancelStalledFetch()
{
    FServer.Engine().AddProcedure("usp_slow", "select 1\r\n");
    Load({ProcType, "", "usp_slow"});
    // In stall mode the server does not answer, so the fetch waits until the wait is cancelled.
    FServer.SetReplyMode(TTdsTestServer::rmStall);
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool waited = false;
    const bool shown = WithModal(
        [&] {
            // While in scope, the cancel object watches for the wait and cancels it. It records
            // whether it saw the wait and what title the wait had.
            const TCancelWhenWaiting cancel(true);
            QVERIFY(PressCtrlEnter());
            waited = cancel.Seen();
            title = cancel.Title();
        },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            text = box->text();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
    // Reply mode is restored before the checks, because the server is shared by later tests and a
    // failed check returns at once.
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QVERIFY(waited);
    QVERIFY(shown);
    // The wait names what it waits for; the cancel asked for is no error.
    QCOMPARE(title, QString("Получение кода процедуры"));
    // A requested cancel is reported as information with the connection's own cancelled text, not
    // as an error.
    QCOMPARE(text, TDbConnection::CancelledText);
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(Viewers(), QList<TFormProcView*>());
    // The connection goes on: the same fetch now opens the viewer.
    QVERIFY(FForm->Db()->IsOpen());
    QVERIFY(PressCtrlEnter());
    QCOMPARE(Viewers().size(), 1);
}

// A link lost under the fetch: one error box says so, and the connection is
// closed with the buttons showing it.
void TProcViewTest::LostLink()
{
    FServer.Engine().AddProcedure("usp_lost", "select 1\r\n");
    Load({ProcType, "", "usp_lost"});
    // In drop mode the server cuts the link while the fetch is under way.
    FServer.SetReplyMode(TTdsTestServer::rmDrop);
    QStringList texts;
    bool releasedFirst = false;
    WithModal([&] { QVERIFY(PressCtrlEnter()); },
              [&](QWidget* modal) {
                  auto* box = qobject_cast<QMessageBox*>(modal);
                  if (!box) return;
                  texts << box->text();
                  // The connect button is read while the box is still open. The connection must
                  // already show as released before the error is dismissed.
                  releasedFirst = !FForm->tbDBConnect->isChecked();
                  box->button(QMessageBox::Ok)->click();
              });
    // Restored before the checks for the same reason as in CancelStalledFetch.
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QCOMPARE(texts.size(), 1);
    // The lost-link text starts the message and appears only once, so one failure is not reported
    // twice.
    QVERIFY2(texts[0].startsWith(TDiagnostics::LostText), qPrintable(texts[0]));
    QCOMPARE(texts[0].count(TDiagnostics::LostText), 1);
    QVERIFY(releasedFirst);
    // After the loss every path to the command is closed: the check, the menu item and Ctrl+Enter.
    QVERIFY(!FForm->Db()->IsOpen());
    QVERIFY(!FForm->tbDBConnect->isChecked());
    QVERIFY(!FForm->CanViewProcCode());
    FForm->mnVTPopup();
    QVERIFY(!FForm->mnViewCode->isEnabled());
    QVERIFY(PressCtrlEnter());
    QCOMPARE(Viewers(), QList<TFormProcView*>());
}

void TProcViewTest::SearchKeys_data()
{
    QTest::addColumn<QString>("stored"); // found by an earlier Ctrl+F; "" for a new viewer
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("answer"); // typed into the input box; null: Cancel
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("selection");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+F") << "" << int(Qt::Key_F) << ctrl << "gamma" << true << "1,6-1,11";
    // No prompt appears, and the stored "alpha" hit at 0,0-0,5 stays selected.
    QTest::newRow("Ctrl+Shift+F does nothing")
        << "alpha" << int(Qt::Key_F) << (ctrl | Qt::ShiftModifier) << "gamma" << false << "0,0-0,5";
    // Cancelling the prompt still searches again with the stored text, moving to the next "alpha".
    QTest::newRow("Ctrl+F, Cancel searches again")
        << "alpha" << int(Qt::Key_F) << ctrl << QString() << true << "1,0-1,5";
    QTest::newRow("Ctrl+F, a miss keeps the selection")
        << "alpha" << int(Qt::Key_F) << ctrl << "zzz" << true << "0,0-0,5";
    // With nothing stored, F3 asks first. "beta" is found at 0,6-0,10.
    QTest::newRow("F3 in a new viewer asks")
        << "" << int(Qt::Key_F3) << none << "beta" << true << "0,6-0,10";
    QTest::newRow("F3 goes on") << "alpha" << int(Qt::Key_F3) << none << "" << false << "1,0-1,5";
    // Shift+F3 and Ctrl+F3 go forward like plain F3, to the next "alpha".
    QTest::newRow("Shift+F3") << "alpha" << int(Qt::Key_F3)
                              << Qt::KeyboardModifiers(Qt::ShiftModifier) << "" << false
                              << "1,0-1,5";
    QTest::newRow("Ctrl+F3") << "alpha" << int(Qt::Key_F3) << ctrl << "" << false << "1,0-1,5";
    // "gamma" is the last hit, so F3 leaves the selection where it is.
    QTest::newRow("F3 after the last hit does not wrap")
        << "gamma" << int(Qt::Key_F3) << none << "" << false << "1,6-1,11";
}

void TProcViewTest::SearchKeys()
{
    QFETCH(QString, stored);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(QString, selection);
    TFormProcView* view = Open("usp_search", "alpha beta\r\nalpha gamma\r\n");
    QVERIFY(view);
    TSynEdit* memo = view->SynMemo;

    QString prompt;
    // The handler records the dialog as "title|label|text" and then types the answer. A null
    // answer cancels and any other accepts, so QString() and "" differ here.
    const auto reply = [&](const QString& text) {
        return [&prompt, text](QWidget* modal) {
            auto* box = qobject_cast<QInputDialog*>(modal);
            if (!box) return;
            prompt = box->windowTitle() + "|" + box->labelText() + "|" + box->textValue();
            box->setTextValue(text);
            if (text.isNull())
                box->reject();
            else
                box->accept();
        };
    };
    // A first Ctrl+F stores the search text and selects its first hit, setting up the state the
    // row describes.
    if (!stored.isEmpty()) {
        QVERIFY(WithModal([&] { QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier); },
                          reply(stored)));
        QVERIFY(!Selection(*memo).isEmpty());
    }
    // Cleared so that the checked prompt is the one from the second key, not from the setup
    // search.
    prompt.clear();
    // The key must show the input dialog exactly when the row expects it.
    QCOMPARE(WithModal([&] { QTest::keyClick(memo, Qt::Key(key), modifiers); }, reply(answer)),
             asked);
    // When asked again, the dialog is prefilled with the stored text, which is empty for a new
    // viewer.
    if (asked) QCOMPARE(prompt, "Строка для поиска|Строка|" + stored);
    QCOMPARE(Selection(*memo), selection);
}

void TProcViewTest::EscCloses()
{
    // The QPointer becomes null when the viewer is destroyed, which lets the test see the close
    // without touching a freed object.
    QPointer<TFormProcView> view = Open("usp_esc", "select 1\r\n");
    QVERIFY(view);
    QTest::keyClick(view->SynMemo, Qt::Key_Escape, Qt::ShiftModifier);
    // QTRY_VERIFY keeps processing events until the check passes or times out, since the viewer
    // may be deleted later rather than at once.
    QTRY_VERIFY(view.isNull());
}

int main(int argc, char** argv)
{
    // The application object exists before the test object and for the whole run. The same
    // arguments go to qExec, so its command-line options still apply.
    TOrvoApplication app(argc, argv);
    TProcViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "procview_test.moc"
