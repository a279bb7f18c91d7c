#include "dbconnection.h"
#include "dbuitest.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "queryexec/queryform.h"
#include "synedit.h"
#include "tdstestserver.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// Running the detail pane's selection: each run opens a query window.
class TQueryFormTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Run_data();
    void Run();
    void TwoRunsTwoWindows();
    void EscCloses_data();
    void EscCloses();
    void ValueTexts();
    void CancelStalled_data();
    void CancelStalled();

private:
    // Selects the text in the pane and presses Ctrl+E; returns the new window.
    TQueryForm* Run(const QString& text);
    QList<TQueryForm*> Windows() const { return FForm->findChildren<TQueryForm*>(); }
    static QString Grid(const QTableView& grid);

    TTdsTestServer FServer;
};

void TQueryFormTest::initTestCase()
{
    FServer.Start();
    FServer.Engine().Seed("create table people (id int, name nvarchar(100), note nvarchar(100));"
                          "insert into people values (1, 'Иванов', null), (2, 'Петров', 'x');"
                          "create table vals (f float, g float, h float, r real, m money,"
                          " d decimal(38,10), dt datetime, dt2 datetime2(7), t time(7), bi bigint,"
                          " b bit, n int);"
                          "insert into vals values (1234567.89, 123456789.125, 149977.5, 1.1,"
                          " 12.5, cast('12345678901234567890.1234567890' as blob),"
                          " '2026-03-14 10:22:31.123', '2026-03-14 10:22:31.1234567',"
                          " '10:22:31.1234567', 9007199254740993, 1, null);");
}

void TQueryFormTest::init()
{
    QVERIFY(OpenMainWindow(true));
    FForm->Db()->Open(FServer.Address(), "orvo", "user", "pass");
    FServer.ClearLog();
}

void TQueryFormTest::cleanup()
{
    CloseMainWindow();
}

TQueryForm* TQueryFormTest::Run(const QString& text)
{
    const auto before = Windows();
    FForm->SynEdit->setText(text);
    FForm->SynEdit->selectAll();
    FForm->SynEdit->setFocus();
    QTest::keyClick(FForm->SynEdit, Qt::Key_E, Qt::ControlModifier);
    const auto after = Windows();
    for (TQueryForm* w : after)
        if (!before.contains(w)) return w;
    return nullptr;
}

// Titles, then each row, cells joined by "|", a NULL as "<null>".
QString TQueryFormTest::Grid(const QTableView& grid)
{
    const QAbstractItemModel* m = grid.model();
    QStringList lines;
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    lines << titles.join('|');
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QVariant v = m->index(r, c).data();
            cells << (v.isValid() ? v.toString() : "<null>");
        }
        lines << cells.join('|');
    }
    return lines.join('\n');
}

void TQueryFormTest::Run_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("info"); // empty: the memo stays hidden
    QTest::newRow("Cyrillic and NULL") << "select id, name as \"Имя\", note from people order by id"
                                       << "id|Имя|note\n1|Иванов|<null>\n2|Петров|x"
                                       << "";
    QTest::newRow("update, then select")
        << "update people set note = 'y' where id = 2;\r\nselect note from people where id = 2"
        << "note\ny"
        << "";
    QTest::newRow("update alone") << "update people set note = 'z' where id = 2"
                                  << "" << TDbConnection::NoResultSetText;
    QTest::newRow("syntax error") << "selec * frm people"
                                  << ""
                                  << "near \"selec\": syntax error";
}

void TQueryFormTest::Run()
{
    QFETCH(QString, sql);
    QFETCH(QString, grid);
    QFETCH(QString, info);
    TQueryForm* w = Run(sql);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Выполнение запроса"));
    QCOMPARE(Grid(*w->DBGrid), grid);
    QCOMPARE(w->mmInfo->isHidden(), info.isEmpty());
    if (!info.isEmpty()) QCOMPARE(w->mmInfo->toPlainText(), info);
    QVERIFY(
        !w->DBGrid->model()->flags(w->DBGrid->model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

void TQueryFormTest::TwoRunsTwoWindows()
{
    // Part of each line selected, across a line break; the colon goes as written.
    const QString second = "   as v from people where id = 1";
    FForm->SynEdit->setText("-- select ':name'\r\n" + second + " -- tail\r\n");
    FForm->SynEdit->setSelection(0, 3, 1, second.size());
    const QString selected = "select ':name'\r\n" + second;
    QCOMPARE(FForm->SynEdit->selectedText(), selected);
    FForm->tbQueryExec->click();
    FForm->tbQueryExec->click();
    const QList<TQueryForm*> windows = Windows();
    QCOMPARE(windows.size(), 2);
    for (TQueryForm* w : windows)
        QCOMPARE(Grid(*w->DBGrid), QString("v\n:name"));
    const QList<TTdsRequest> requests = FServer.Requests();
    QCOMPARE(requests.size(), 2);
    for (const TTdsRequest& r : requests)
        QCOMPARE(r.Text, selected);
}

void TQueryFormTest::EscCloses_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("grid focused") << false << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("memo focused, Shift") << true << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void TQueryFormTest::EscCloses()
{
    QFETCH(bool, error);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QPointer<TQueryForm> w = Run(error ? "selec" : "select 1 as v");
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QWidget* target = error ? static_cast<QWidget*>(w->mmInfo) : w->DBGrid;
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape, modifiers);
    QTRY_VERIFY(w.isNull());
}

void TQueryFormTest::ValueTexts()
{
    // The texts as the grid draws them, through its delegate and locale.
    TQueryForm* w = Run("select * from vals");
    QVERIFY(w);
    QVERIFY(w->mmInfo->isHidden());
    const QAbstractItemModel* m = w->DBGrid->model();
    auto* delegate = qobject_cast<QStyledItemDelegate*>(w->DBGrid->itemDelegate());
    QVERIFY(delegate);
    QStringList shown;
    for (int c = 0; c < m->columnCount(); ++c)
        shown << delegate->displayText(m->index(0, c).data(), w->DBGrid->locale());
    QCOMPARE(shown, (QStringList{"1234567.89", "123456789.125", "149977.5", "1.1", "12.5000",
                                 "12345678901234567890.1234567890", "2026-03-14 10:22:31.123",
                                 "2026-03-14 10:22:31.1234567", "10:22:31.1234567",
                                 "9007199254740993", "1", ""}));
}

void TQueryFormTest::CancelStalled_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Esc") << true;
    QTest::newRow("button") << false;
}

void TQueryFormTest::CancelStalled()
{
    QFETCH(bool, byEsc);
    FServer.SetReplyMode(TTdsTestServer::rmStall);
    QPointer<TQueryForm> w;
    {
        const TCancelWhenWaiting cancel(byEsc);
        w = Run("select 1 as v");
        QVERIFY(cancel.Seen());
    }
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->mmInfo->toPlainText(), TDbConnection::CancelledText);
    QVERIFY(w->mmInfo->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    // The connection stays: the next statement runs.
    QVERIFY(FForm->tbDBConnect->isChecked() == FForm->Db()->IsOpen());
    QVERIFY(FForm->Db()->IsOpen());
    // The window that waited has the keyboard again.
    QTRY_COMPARE(QApplication::activeWindow(), w.data());
    FForm->SynEdit->setText("select 'after' as v");
    FForm->SynEdit->selectAll();
    QVERIFY(FForm->tbQueryExec->isEnabled());
    FForm->tbQueryExec->click();
    QCOMPARE(Windows().size(), 2);
    QCOMPARE(Grid(*Windows().last()->DBGrid), QString("v\nafter"));
    // Esc closes the cancelled window as any other.
    w->DBGrid->setFocus();
    QTest::keyClick(w->DBGrid, Qt::Key_Escape);
    QTRY_VERIFY(w.isNull());
}

QTEST_MAIN(TQueryFormTest)
#include "queryform_test.moc"
