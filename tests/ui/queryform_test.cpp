// SPDX-License-Identifier: GPL-3.0-or-later

#include "connect/formconnect.h"
#include "dbcalls.h"
#include "dbconnection.h"
#include "dbuitest.h"
#include "diagnostics.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "queryexec/dbwaitdialog.h"
#include "queryexec/queryform.h"
#include "queryexec/resultgrid.h"
#include "synedit.h"
#include "tdstestserver.h"
#include "waitload.h"

#include "resulttablemodel.h"
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// Running the detail pane's selection: each run opens a query window.
class TQueryFormTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, then init, a test slot and cleanup for each test; each slot
    // ending in _data fills the rows for the slot of the same name, which reads them with QFETCH.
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
    void CancelAtOnce();
    void StopFetch();
    void NullAndEmpty();
    void ColumnWidths();
    void BlockCopy_data();
    void BlockCopy();
    void LostLink_data();
    void LostLink();
    void FollowWaitsForQuery();
    void CancelUnderMessageBox();
    void CloseDuringWait_data();
    void CloseDuringWait();

private:
    // Selects the text in the pane and presses Ctrl+E; returns the new
    // window once its statement has ended (Start: at once).
    TQueryForm* Run(const QString& text);
    TQueryForm* Start(const QString& text);
    // Whether the server has had a cancel (ATTENTION).
    bool Attention() const;
    // Query windows are found as children of the main form, so a window that has been deleted
    // drops out of the list, and closing the main window takes them all.
    QList<TQueryForm*> Windows() const { return FForm->findChildren<TQueryForm*>(); }
    static QString Grid(const QTableView& grid);

    // Holds the settings store's files for the whole run; initTestCase checks it is valid before
    // the store is built on it.
    QTemporaryDir FDir;
    // Optional only because it can be built only after the directory has been checked, in
    // initTestCase.
    std::optional<TTestSettingsStore> FStore;
    // The server the connection talks to; tests switch its reply mode and read its request log.
    TTdsTestServer FServer;
};

void TQueryFormTest::initTestCase()
{
    // A failure here fails the whole run, since no test could use the store without the directory.
    QVERIFY(FDir.isValid());
    FStore.emplace(FDir);
    FServer.Start();
    // people gives two small rows for the grid and copy tests, vals one row of each value kind for
    // ValueTexts, and wide two rows for ColumnWidths, where the long column repeats one word 40
    // times so it is far wider than any other value.
    FServer.Engine().Seed(
        "create table people (id int, name nvarchar(100), note nvarchar(100));"
        "insert into people values (1, 'Иванов', null), (2, 'Петров', 'x');"
        "create table vals (f float, g float, h float, r real, m money,"
        " d decimal(38,10), dt datetime, dt2 datetime2(7), t time(7), bi bigint,"
        " b bit, n int);"
        "insert into vals values (1234567.89, 123456789.125, 149977.5, 1.1,"
        " 12.5, cast('12345678901234567890.1234567890' as blob),"
        " '2026-03-14 10:22:31.123', '2026-03-14 10:22:31.1234567',"
        " '10:22:31.1234567', 9007199254740993, 1, null);"
        "create table wide (d decimal(38,10), m money, bi bigint,"
        " dt2 datetime2(7), u uniqueidentifier, tiny int, long nvarchar(300));"
        "insert into wide values (cast('12345678901234567890.1234567890' as blob),"
        " cast('922337203685477.5807' as blob), -9223372036854775807,"
        " '2026-03-14 10:22:31.1234567', '6F9619FF-8B86-D011-B42D-00C04FC964FF',"
        " 1, '" +
        QString("Ширина ").repeated(40) +
        "'),"
        " (1, 1, 1, '2026-03-14 10:22:31.1234567',"
        " '6F9619FF-8B86-D011-B42D-00C04FC964FF', null, 'x');");
}

void TQueryFormTest::init()
{
    QVERIFY(OpenMainWindow(true));
    // Each test starts with a connection already open to the test server under the same database,
    // name and password.
    DbCalls::Open(*FForm->Db(), FServer.Address(), "orvo", "user", "pass");
    // The log is cleared after connecting, so Requests and Attention see only what the test itself
    // sends.
    FServer.ClearLog();
}

void TQueryFormTest::cleanup()
{
    CloseMainWindow();
}

TQueryForm* TQueryFormTest::Run(const QString& text)
{
    // Start returns as soon as the window exists; the window is returned only if the connection
    // then goes idle, so a caller's QVERIFY(w) also fails on a statement that never ends.
    TQueryForm* w = Start(text);
    return WaitDbIdle() ? w : nullptr;
}

bool TQueryFormTest::Attention() const
{
    // Scans the whole log since init cleared it, so a cancel from any moment of the test counts.
    for (const TTdsRequest& r : FServer.Requests())
        if (r.Kind == TTdsRequest::rqAttention) return true;
    return false;
}

TQueryForm* TQueryFormTest::Start(const QString& text)
{
    // The window lists are compared before and after the key press; the first window missing from
    // the old list is the new one, and null means Ctrl+E opened none.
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
    // Cells are read through the model's display role, not the delegate, so an empty string stays
    // empty and only an invalid QVariant prints as <null>; the first people row becomes
    // 1|Иванов|<null>.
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
    // Each row gives the statement, the grid as Grid prints it, and the memo text.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("info"); // empty: the memo stays hidden
    QTest::newRow("Cyrillic and NULL") << "select id, name as \"Имя\", note from people order by id"
                                       << "id|Имя|note\n1|Иванов|<null>\n2|Петров|x"
                                       << "";
    // Two statements in one run, split by CR LF: the grid shows the select's rows, already holding
    // the update's change.
    QTest::newRow("update, then select")
        << "update people set note = 'y' where id = 2;\r\nselect note from people where id = 2"
        << "note\ny"
        << "";
    // With no result set the model has no columns, so Grid returns an empty string (one empty
    // title line, no rows), and the memo shows the connection's no-result text.
    QTest::newRow("update alone") << "update people set note = 'z' where id = 2"
                                  << "" << TDbConnection::NoResultSetText;
    // The error text is the server's own, passed to the memo unchanged.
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
    // The memo is hidden exactly when the row expects no text.
    QCOMPARE(w->mmInfo->isHidden(), info.isEmpty());
    if (!info.isEmpty()) QCOMPARE(w->mmInfo->toPlainText(), info);
    // The result is read-only: the first cell carries no editable flag.
    QVERIFY(
        !w->DBGrid->model()->flags(w->DBGrid->model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

void TQueryFormTest::TwoRunsTwoWindows()
{
    // Part of each line selected, across a line break; the colon goes as written.
    const QString second = "   as v from people where id = 1";
    // The pane holds a commented line, then a line that ends in a trailing comment.
    FForm->SynEdit->setText("-- select ':name'\r\n" + second + " -- tail\r\n");
    FForm->SynEdit->setSelection(0, 3, 1, second.size());
    const QString selected = "select ':name'\r\n" + second;
    QCOMPARE(FForm->SynEdit->selectedText(), selected);
    // The toolbar button runs the selection just as Ctrl+E does, and each click waits for idle
    // before the next.
    FForm->tbQueryExec->click();
    QVERIFY(WaitDbIdle());
    FForm->tbQueryExec->click();
    QVERIFY(WaitDbIdle());
    const QList<TQueryForm*> windows = Windows();
    // Each run opens its own window, and both show the same one-row result.
    QCOMPARE(windows.size(), 2);
    for (TQueryForm* w : windows)
        QCOMPARE(Grid(*w->DBGrid), QString("v\n:name"));
    const QList<TTdsRequest> requests = FServer.Requests();
    // The server sees exactly two requests, each the selection byte for byte, CR LF included.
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
    // The misspelled statement fails, so the memo is shown and can take the focus; the valid one
    // leaves only the grid.
    QPointer<TQueryForm> w = Run(error ? "selec" : "select 1 as v");
    QVERIFY(w);
    // Key clicks go to the focused widget of the active window, so the window is activated and
    // waited for first.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The cast gives both branches of the conditional one type; the memo and grid types differ.
    QWidget* target = error ? static_cast<QWidget*>(w->mmInfo) : w->DBGrid;
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape, modifiers);
    // QPointer becomes null once the window is deleted, so Esc must close and delete it; QTRY
    // waits for the deferred deletion.
    QTRY_VERIFY(w.isNull());
}

void TQueryFormTest::ValueTexts()
{
    // The texts as the grid draws them, through its delegate and locale.
    TQueryForm* w = Run("select * from vals");
    QVERIFY(w);
    QVERIFY(w->mmInfo->isHidden());
    const QAbstractItemModel* m = w->DBGrid->model();
    // displayText is a QStyledItemDelegate method, so the grid's delegate must be one for the
    // texts to be read as drawn.
    auto* delegate = qobject_cast<QStyledItemDelegate*>(w->DBGrid->itemDelegate());
    QVERIFY(delegate);
    QStringList shown;
    for (int c = 0; c < m->columnCount(); ++c)
        shown << delegate->displayText(m->index(0, c).data(), w->DBGrid->locale());
    // Money shows four decimals (12.5 as 12.5000), the bigint keeps its last digit although it is
    // past 2^53 where a double would lose it, and the NULL in n displays as an empty text.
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
    // The server holds the statement unanswered, so only a cancel can end it.
    FServer.SetReplyMode(TTdsTestServer::rmStall);
    QPointer<TQueryForm> w;
    {
        // Run returns only after the statement ends, so Seen() checked inside this scope confirms
        // the cancel helper acted during the wait.
        const TCancelWhenWaiting cancel(byEsc);
        w = Run("select 1 as v");
        QVERIFY(cancel.Seen());
    }
    // The server answers normally again before the follow-up statement is sent.
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->mmInfo->toPlainText(), TDbConnection::CancelledText);
    QVERIFY(w->mmInfo->isVisible());
    // No dialog from the wait is left modal.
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
    QVERIFY(WaitDbIdle());
    // The cancelled window stays beside the new one.
    QCOMPARE(Windows().size(), 2);
    QCOMPARE(Grid(*Windows().last()->DBGrid), QString("v\nafter"));
    // Esc closes the cancelled window as any other.
    w->DBGrid->setFocus();
    QTest::keyClick(w->DBGrid, Qt::Key_Escape);
    QTRY_VERIFY(w.isNull());
}

// Esc pressed before the wait window shows cancels the statement as well;
// the window that waited stays.
void TQueryFormTest::CancelAtOnce()
{
    FServer.SetReplyMode(TTdsTestServer::rmStall);
    // Fires 50 ms into Run's wait, before any wait dialog shows, and sends Esc to whatever holds
    // the keyboard at that moment.
    QTimer::singleShot(50, qApp, [] {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget()
                                                  : QApplication::activeWindow();
        // A failed QVERIFY here records the failure and leaves only the lambda, not the test.
        QVERIFY(to);
        // No modal widget yet: this is the case under test, an Esc that comes before the wait
        // dialog.
        QVERIFY(!QApplication::activeModalWidget());
        // Posted, not sent, so the key arrives through the event loop as a real press would.
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    });
    const QPointer<TQueryForm> w = Run("select 1 as v");
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QVERIFY(w);
    QCOMPARE(w->mmInfo->toPlainText(), TDbConnection::CancelledText);
    QVERIFY(FForm->Db()->IsOpen());
}

// Esc in the wait window once rows show stops the fetch: the rows so far
// stay in the grid, the memo says how many, and the connection goes on.
void TQueryFormTest::StopFetch()
{
    // Polls every 5 ms from inside Run's wait, since the test's own code does not run until Run
    // returns.
    QTimer poll;
    int shown = -1;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        const QList<TQueryForm*> windows = Windows();
        // shown at or above 0 means Esc was already sent, so it goes only once, and only when a
        // modal dialog is up and the newest window has rows.
        if (shown >= 0 || !modal || windows.isEmpty()) return;
        const int rows = windows.last()->Query->rowCount();
        if (rows == 0) return;
        shown = rows;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent to the modal wait dialog, which owns the keyboard during the fetch.
        QApplication::sendEvent(modal, &press);
    });
    poll.start(5);
    // Trickle mode on a 300000-row result keeps the fetch going long enough to stop it part way.
    FServer.SetReplyMode(TTdsTestServer::rmTrickle);
    TQueryForm* w = Run("with recursive r(n) as (select 1 union all select n + 1 from r"
                        " where n < 300000) select n, 'row ' || n as name from r");
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    poll.stop();
    QVERIFY(w);
    QVERIFY(shown > 0);
    const int rows = w->Query->rowCount();
    // The grid keeps at least the rows seen when Esc went and fewer than the whole result.
    QVERIFY(rows >= shown && rows < 300000);
    // The memo gives the count kept through the StoppedText pattern.
    QCOMPARE(w->mmInfo->toPlainText(), TQueryForm::StoppedText.arg(rows));
    QVERIFY(w->mmInfo->isVisible());
    const QAbstractItemModel* m = w->DBGrid->model();
    // n starts at 1, so row rows - 1 holds n = rows when the rows kept are the first ones in
    // order; with 1200 rows the last cells read 1200 and row 1200.
    QCOMPARE(m->index(rows - 1, 0).data().toString(), QString::number(rows));
    QCOMPARE(m->index(rows - 1, 1).data().toString(), "row " + QString::number(rows));
    QVERIFY(FForm->Db()->IsOpen());
    QVERIFY(FForm->tbDBConnect->isChecked());
    QCOMPARE(Grid(*Run("select 'after' as v")->DBGrid), QString("v\nafter"));
}

namespace {

// The delegate's look of a cell, as it draws it.
struct TDelegateProbe : TResultGridDelegate
{
    using TResultGridDelegate::initStyleOption;
};

} // namespace

void TQueryFormTest::NullAndEmpty()
{
    TQueryForm* w = Run("select null as n, '' as e, 'x' as v");
    QVERIFY(w);
    TResultGrid* grid = w->DBGrid;
    // A separate delegate instance draws from the grid's model, so its look matches the grid's own
    // delegate for the same index.
    TDelegateProbe probe;
    QStringList drawn;
    for (int c = 0; c < 3; ++c) {
        QStyleOptionViewItem option;
        // initFrom copies the grid's palette, so the text colour compared is the one the grid
        // would use.
        option.initFrom(grid);
        probe.initStyleOption(&option, grid->model()->index(0, c));
        // Each entry is the drawn text and its colour name, such as NULL|#rrggbb for the NULL
        // cell.
        drawn << option.text + "|" + option.palette.color(QPalette::Text).name();
    }
    const QString normal = grid->palette().color(QPalette::Text).name();
    // NULL stands out from an empty text; copying gives empty text for both.
    QCOMPARE(drawn, (QStringList{"NULL|" + TResultGridDelegate::NullColor.name(), "|" + normal,
                                 "x|" + normal}));
    for (int c = 0; c < 3; ++c) {
        // The clipboard is set first, so a copy that does nothing shows as before rather than
        // passing.
        QGuiApplication::clipboard()->setText("before");
        grid->setCurrentIndex(grid->model()->index(0, c));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        // A single cell copies with CR LF after it; NULL and an empty string both copy as empty
        // text.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringList({"\r\n", "\r\n", "x\r\n"})[c]);
    }
}

// Each column fits its title and its widest value, up to a bound; the user
// can still resize it.
void TQueryFormTest::ColumnWidths()
{
    TQueryForm* w = Run("select * from wide");
    QVERIFY(w);
    TResultGrid* grid = w->DBGrid;
    const QAbstractItemModel* m = grid->model();
    const QFontMetrics cell(grid->font());
    const QFontMetrics title(grid->horizontalHeader()->font());
    // The fit bound is the width of MaxFitChars digits in the cell font.
    const int bound = cell.horizontalAdvance('0') * TResultGrid::MaxFitChars;
    for (int c = 0; c < m->columnCount(); ++c) {
        // Every value measured whole, the slow way.
        int widest = 0;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QVariant v = m->index(r, c).data();
            // A NULL is measured as the word NULL, the text the delegate draws for it.
            widest = std::max(widest, cell.horizontalAdvance(v.isValid() ? v.toString() : "NULL"));
        }
        const int width = grid->columnWidth(c);
        const QString name = m->headerData(c, Qt::Horizontal).toString();
        // Every column is at least as wide as its title in the header font.
        QVERIFY2(width >= title.horizontalAdvance(name), qPrintable(name));
        // A fitting column gets its widest value plus 4 to 40 pixels (a value of 120 px gives 124
        // to 160); a wider one is held between the bound and 40 pixels past it.
        if (widest <= bound)
            QVERIFY2(width >= widest + 4 && width <= widest + 40, qPrintable(name));
        else
            QVERIFY2(width <= bound + 40 && width >= bound, qPrintable(name));
    }
    QHeaderView* titles = grid->horizontalHeader();
    // Interactive mode lets the user drag the section; resizing it by code proves the fitted width
    // is not fixed.
    QCOMPARE(titles->sectionResizeMode(0), QHeaderView::Interactive);
    titles->resizeSection(0, 33);
    QCOMPARE(grid->columnWidth(0), 33);
}

void TQueryFormTest::BlockCopy_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("copied");
    // The same rule as the data grid's: CR LF after every row, one cell's too.
    QTest::newRow("1x1") << "keys:"
                         << "1\r\n";
    // Each R is Shift+Right and each D Shift+Down, from the first cell.
    QTest::newRow("1x2") << "keys:R"
                         << "1\tИванов\r\n";
    QTest::newRow("2x2") << "keys:RD"
                         << "1\tИванов\r\n2\tПетров\r\n";
    // Click on row 0 column 1, Shift+click on row 1 column 2: a two by two block whose NULL note
    // copies empty, leaving a tab before the first CR LF.
    QTest::newRow("Shift+click") << "click"
                                 << "Иванов\t\r\nПетров\tx\r\n";
    QTest::newRow("Ctrl+A") << "all"
                            << "1\tИванов\t\r\n2\tПетров\tx\r\n";
}

void TQueryFormTest::BlockCopy()
{
    QFETCH(QString, how);
    QFETCH(QString, copied);
    // The same two rows as people, built from literals, so earlier updates to the table cannot
    // change them.
    TQueryForm* w = Run("select 1 as id, 'Иванов' as name, null as note"
                        " union all select 2, 'Петров', 'x'");
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    TResultGrid* grid = w->DBGrid;
    const QAbstractItemModel* m = grid->model();
    grid->setFocus();
    if (how.startsWith("keys:")) {
        grid->setCurrentIndex(m->index(0, 0));
        // Each letter after the five-character prefix is one Shift+arrow.
        for (const QChar key : how.mid(5))
            QTest::keyClick(grid, key == 'R' ? Qt::Key_Right : Qt::Key_Down, Qt::ShiftModifier);
    } else if (how == "click") {
        // Clicks go to the viewport, the widget that takes mouse input for the cells.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(m->index(0, 1)).center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          grid->visualRect(m->index(1, 2)).center());
    } else {
        // Ctrl+A selects the whole grid, titles left out of the copy.
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    }
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TQueryFormTest::LostLink_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("between statements") << "between";
    QTest::newRow("during a statement") << "statement";
    QTest::newRow("during a fetch") << "fetch";
}

// However the link is lost, the viewer ends in one state: the connection
// closed, the connect button released, Ctrl+E disabled, the loss told once;
// and one press connects again.
void TQueryFormTest::LostLink()
{
    QFETCH(QString, when);
    QString sql = "select 1 as v";
    QTimer drop;
    if (when == "between") {
        // Dropped before the run, so the statement meets a link that is already gone.
        FServer.DropConnections();
    } else if (when == "statement") {
        // A 20-second wait with the drop at 500 ms puts the loss inside the statement.
        sql = "waitfor delay '00:00:20'; select 1 as v";
        drop.setSingleShot(true);
        connect(&drop, &QTimer::timeout, this, [this] { FServer.DropConnections(); });
        drop.start(500);
    } else {
        // Nine copies of the two-row people table give 2^9 = 512 rows, a fetch under way when the
        // cut reply mode breaks the link.
        FServer.SetReplyMode(TTdsTestServer::rmCut);
        sql = "select p.name, n.name from people p, people n, people m, people k, people q,"
              " people r, people s, people t, people u";
    }
    // Counted before Run, so the check after Ctrl+E shows that only Run's window was added.
    const int windows = Windows().size();
    TQueryForm* w = Run(sql);
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QVERIFY(w);
    const QString info = w->mmInfo->toPlainText();
    // The loss text leads the memo and appears once, however many layers reported it.
    QVERIFY2(info.startsWith(TDiagnostics::LostText), qPrintable(info));
    QCOMPARE(info.count(TDiagnostics::LostText), 1);
    QVERIFY(!FForm->Db()->IsOpen());
    QVERIFY(!FForm->tbDBConnect->isChecked());
    QVERIFY(!FForm->tbQueryExec->isEnabled());
    QVERIFY(!FForm->CanViewProcCode());
    // Ctrl+E with no connection opens no window.
    QTest::keyClick(FForm->SynEdit, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(Windows().size(), windows + 1);

    // A real connect dialog is given to the form, so the press goes through the dialog the user
    // would see.
    auto* dialog = new TFormConnect(FForm);
    FForm->SetFormConnect(dialog);
    // WithModal clicks the connect button, then fills and accepts the dialog when it shows; other
    // modals are left alone.
    QVERIFY(WithModal([&] { FForm->tbDBConnect->click(); },
                      [&](QWidget* modal) {
                          if (modal != dialog) return;
                          dialog->edServer->setText(FServer.Address());
                          dialog->edDatabase->setText("orvo");
                          dialog->edName->setText("user");
                          dialog->edPassword->setText("pass");
                          QTest::keyClick(dialog->edPassword, Qt::Key_Return);
                      }));
    QVERIFY(FForm->Db()->IsOpen());
    QVERIFY(FForm->tbDBConnect->isChecked());
    // Reconnecting recorded no messages.
    QCOMPARE(FMessages, QStringList());
    QCOMPARE(Grid(*Run("select 'again' as v")->DBGrid), QString("v\nagain"));
}

// A follow tick due while a statement runs waits for its end, then reads
// the file's growth once; meanwhile another statement cannot start.
void TQueryFormTest::FollowWaitsForQuery()
{
    // Two events written and loaded before following starts.
    const QString path = WriteTraceFile(FDir, EventsAtLevels({1, 1}), "follow.rti");
    FForm->LoadLogFile(path);
    QVERIFY(WaitLoaded(*FForm));
    FForm->tbFollow->click();
    FServer.SetReplyMode(TTdsTestServer::rmStall);
    // Start, not Run: the statement is stalled, so Run would wait for its end.
    QPointer<TQueryForm> w = Start("select 1 as v");
    QVERIFY(w);
    {
        // The file grows by one event while the statement runs.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write(TraceText(EventsAtLevels({1})).toUtf8());
    }
    // The tick made due at once, inside the first moment of the wait (no
    // dialog shows yet), then the watcher's own ticks under the dialog.
    QList<QTimer*> ticks;
    // The follow tick is the form's only single-shot 300 ms timer; the count check makes sure the
    // right one is picked.
    for (QTimer* t : FForm->findChildren<QTimer*>())
        if (t->isSingleShot() && t->interval() == 300) ticks << t;
    QCOMPARE(ticks.size(), 1);
    QTimer* tick = ticks.front();
    // Starting it at 0 makes the tick due at once; 50 ms later, still before the wait dialog, the
    // interval is restored so later ticks run under the dialog.
    tick->start(0);
    QTest::qWait(50);
    tick->setInterval(300);
    // The tick waited: the view still shows two rows, and still does a second later.
    QCOMPARE(FForm->TreeModel()->rowCount(), 2);
    QTest::qWait(1000);
    QCOMPARE(FForm->TreeModel()->rowCount(), 2);
    QVERIFY(FForm->Db()->IsBusy());
    // While the connection is busy neither a new statement nor a reconnect can start, and
    // procedure code cannot be viewed.
    QVERIFY(!FForm->tbQueryExec->isEnabled());
    QVERIFY(!FForm->tbDBConnect->isEnabled());
    QVERIFY(!FForm->CanViewProcCode());

    auto* wait = w->findChild<TDbWaitDialog*>();
    QVERIFY(wait && wait->isVisible());
    wait->btnCancel->click();
    QVERIFY(WaitDbIdle());
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QCOMPARE(w->mmInfo->toPlainText(), TDbConnection::CancelledText);
    // After the cancel the delayed tick reads the growth once, giving three rows within 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(FForm->TreeModel()->rowCount(), 3, 5000);
    QVERIFY(FForm->tbDBConnect->isEnabled());
}

// A message box raised elsewhere while a statement runs holds nothing up:
// under it "Прервать" still cancels, the server gets the cancel and the
// query window shows its end, all before the box closes.
void TQueryFormTest::CancelUnderMessageBox()
{
    FServer.SetReplyMode(TTdsTestServer::rmStall);
    QPointer<TQueryForm> w = Start("select 1 as v");
    QVERIFY(w);
    // The wait dialog must be showing before the box opens over it.
    QTRY_VERIFY(w->findChild<TDbWaitDialog*>() && w->findChild<TDbWaitDialog*>()->isVisible());
    QMessageBox box(QMessageBox::Critical, "Orvo Log", "Неверный формат файла.", QMessageBox::Ok,
                    FForm);
    bool ended = false;
    bool attention = false;
    QString info;
    // The outer shot runs box.exec(), a nested loop; the inner shot fires 100 ms inside that loop,
    // cancels, waits up to 10 s for idle, records the results and only then closes the box.
    QTimer::singleShot(0, &box, [&] {
        QTimer::singleShot(100, &box, [&] {
            w->findChild<TDbWaitDialog*>()->btnCancel->click();
            ended = QTest::qWaitFor([&] { return !FForm->Db()->IsBusy(); }, 10000);
            attention = Attention();
            info = w->mmInfo->toPlainText();
            box.done(0);
        });
        box.exec();
    });
    // The test's own loop waits until the box has closed and the statement has ended.
    QTRY_VERIFY(!box.isVisible() && ended);
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    QVERIFY(attention);
    QCOMPARE(info, TDbConnection::CancelledText);
    // Both the wait dialog and the busy cursor are gone after the cancel.
    QVERIFY(!w->findChild<TDbWaitDialog*>());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(Grid(*Run("select 'after' as v")->DBGrid), QString("v\nafter"));
}

void TQueryFormTest::CloseDuringWait_data()
{
    QTest::addColumn<bool>("mainWindow");
    // True keeps the query window alive after closing, so the statement's end reaches a closed
    // window.
    QTest::addColumn<bool>("deletedLater"); // the end reaches the closed window
    QTest::newRow("query window") << false << false;
    QTest::newRow("query window, deleted after the end") << false << true;
    QTest::newRow("main window") << true << false;
}

// Closing the window that waits, or the main window, cancels the statement
// on the server; the busy cursor goes, and the connection goes on.
void TQueryFormTest::CloseDuringWait()
{
    QFETCH(bool, mainWindow);
    QFETCH(bool, deletedLater);
    FServer.SetReplyMode(TTdsTestServer::rmStall);
    QPointer<TQueryForm> w = Start("select 1 as v");
    QVERIFY(w);
    QTRY_VERIFY(w->findChild<TDbWaitDialog*>() && w->findChild<TDbWaitDialog*>()->isVisible());
    // Without delete-on-close, close only hides the window, which outlives the statement and is
    // deleted by hand after the end.
    if (deletedLater) w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (mainWindow)
        CloseMainWindow();
    else
        w->close();
    if (deletedLater) {
        // The end has reached the closed window, which still exists.
        QVERIFY(WaitDbIdle());
        QVERIFY(w);
        delete w;
    }
    QTRY_VERIFY(w.isNull());
    // Closing either window sends the server a cancel.
    QTRY_VERIFY(Attention());
    QVERIFY(!QApplication::overrideCursor());
    FServer.SetReplyMode(TTdsTestServer::rmAnswer);
    // With the main window closed there is no connection left to check.
    if (mainWindow) return;
    QVERIFY(WaitDbIdle());
    QVERIFY(FForm->Db()->IsOpen());
    QVERIFY(FForm->tbQueryExec->isEnabled());
    QCOMPARE(Grid(*Run("select 'after' as v")->DBGrid), QString("v\nafter"));
}

// Builds the application object and runs every slot of the test class; the moc include is needed
// because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TQueryFormTest)
#include "queryform_test.moc"
