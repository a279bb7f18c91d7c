// SPDX-License-Identifier: GPL-3.0-or-later

#include "calltimes.h"
#include "encodedtrace.h"
#include "slowcalls/formslowcalls.h"
#include "slowcalls/slowcallsmodel.h"
#include "threadfilter.h"
#include "traceloader.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Checks the slowest-calls form and its model against small traces built as text. Header writes
// one event's tab-separated header line from a millisecond offset, split into two-digit seconds
// and three-digit milliseconds, with type, method and thread, and repeats the offset in a later
// field so every row shows its own start. Body adds the nesting level. init loads the six-event
// Trace, reads call times and opens a fresh form for each test, whose calls and methods grids are
// then sorted, filtered, navigated and copied. Two tests build their own logs for untimed calls
// and for thread names across encodings.
QString Header(int ms, const QString& type, const QString& method, int thread)
{
    return QStringLiteral("2026-03-14 10:00:%1.%2\tINFO\t%3\tC\t%4\t%5\t%6\tS\t0\t0\r\n")
        .arg(ms / 1000, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'))
        .arg(type, method)
        .arg(thread)
        .arg(ms);
}

// The level decides which later event ends a call: in these traces a call ends at the next event
// of its thread that is not deeper, so a (level 1) runs past b and c (level 2) to the next a.
QString Body(int level)
{
    return QStringLiteral("@nestlevel=%1@\r\n").arg(level);
}

// Thread 1: a (0 … 900) calls b (100 … 400) and c (400 … 900); thread 2:
// d (50 … 650) then b (650, its thread's last).
QByteArray Trace()
{
    // Event indices follow this order: a 0, d 1, b 2, c 3, b 4, a 5; enterAndCopy relies on them.
    const QString text = Header(0, "Call", "a", 1) + Body(1) + Header(50, "Sql", "d", 2) + Body(1) +
                         Header(100, "Call", "b", 1) + Body(2) + Header(400, "Sql", "c", 1) +
                         Body(2) + Header(650, "Call", "b", 2) + Body(1) +
                         Header(900, "Call", "a", 1) + Body(1);
    return "\xEF\xBB\xBF" + text.toUtf8();
}

// Reads the display text of every row in the view's current order, so the lists compared below
// follow whatever sort or filter the grid has at that moment.
QStringList Column(const QTableView* grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, column).data().toString();
    return out;
}

} // namespace

class TSlowCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void longestFirstAndSorted();
    void byTypeAndByMethod();
    void enterAndCopy();
    void untimedCallsCounted();
    void oneThreadEverywhere_data();
    void oneThreadEverywhere();

private:
    TLoadResult FLoad;
    // FTimes outlives each test function, which is why init clears it before reading the new log.
    TCallTimes FTimes;
    // Created in init and deleted in cleanup, so no sort, filter or selection carries from one
    // test to the next.
    TFormSlowCalls* FForm = nullptr;
};

void TSlowCallsTest::init()
{
    FLoad = LoadTraceData(Trace());
    // Stops before the form is built if the loader did not read each of the six header lines as
    // its own event.
    QCOMPARE(FLoad.Log.Count(), 6);
    FTimes.Clear();
    FTimes.ReadOn(FLoad.Log);
    FForm = new TFormSlowCalls(FLoad.Log, FTimes.Clock());
    FForm->show();
}

void TSlowCallsTest::cleanup()
{
    delete FForm;
}

void TSlowCallsTest::longestFirstAndSorted()
{
    const QTableView* grid = FForm->CallsGrid;
    // Durations 900, 600, 500, 300, 0, 0: ties keep file order.
    QCOMPARE(Column(grid, 3), QStringList({"a", "d", "c", "b", "b", "a"}));
    // The duration reads as the number, a non-breaking space and the unit; column 1 holds the
    // header's timestamp with its milliseconds.
    QCOMPARE(Column(grid, 0).first(), QStringLiteral("900\u00A0мс"));
    QCOMPARE(Column(grid, 1).first(), QStringLiteral("2026-03-14 10:00:00.000"));
    // By method, then by thread, then by time, each from the header.
    FForm->CallsGrid->sortByColumn(3, Qt::AscendingOrder);
    QCOMPARE(Column(grid, 3), QStringList({"a", "a", "b", "b", "c", "d"}));
    FForm->CallsGrid->sortByColumn(4, Qt::DescendingOrder);
    // Descending thread order puts both thread-2 events, d and the second b, first.
    QCOMPARE(Column(grid, 4), QStringList({"2", "2", "1", "1", "1", "1"}));
    FForm->CallsGrid->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(Column(grid, 5), QStringList({"0", "50", "100", "400", "650", "900"}));
}

void TSlowCallsTest::byTypeAndByMethod()
{
    const QTableView* methods = FForm->MethodsGrid;
    // Totals: a 900, d 600, b 300 + 0, c 500: largest total first.
    QCOMPARE(Column(methods, 0), QStringList({"a", "d", "c", "b"}));
    // Counts include zero-length calls: a and b each have one timed call and one that lasts until
    // their thread's last event.
    QCOMPARE(Column(methods, 1), QStringList({"2", "1", "1", "2"}));
    QCOMPARE(Column(methods, 3).last(), QStringLiteral("300\u00A0мс"));
    // b's total of 300 + 0 over two calls gives the 150 average.
    QCOMPARE(Column(methods, 4).last(), QStringLiteral("150\u00A0мс"));
    // Picking Sql in the type box filters both grids at once, leaving only the two Sql events, d
    // and c.
    FForm->cbType->setCurrentIndex(FForm->cbType->findText("Sql"));
    QCOMPARE(Column(FForm->CallsGrid, 3), QStringList({"d", "c"}));
    QCOMPARE(Column(methods, 0), QStringList({"d", "c"}));
    // Index 0 lifts the filter, and all six calls come back.
    FForm->cbType->setCurrentIndex(0);
    QCOMPARE(FForm->CallsGrid->model()->rowCount(), 6);
}

void TSlowCallsTest::enterAndCopy()
{
    // Stays -1 unless the form calls OnGoToEvent with an event index.
    qsizetype chosen = -1;
    FForm->OnGoToEvent = [&](qsizetype i) { chosen = i; };
    QTableView* grid = FForm->CallsGrid;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0)); // d, event 1
    // Return on a calls row reports that call's event index, here 1 for d.
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(chosen, 1);
    // A method's row goes to its longest call.
    FForm->pcViews->setCurrentIndex(1);
    FForm->MethodsGrid->setFocus();
    FForm->MethodsGrid->setCurrentIndex(FForm->MethodsGrid->model()->index(3, 0)); // b
    // Enter acts like Return; b's longest call, 300 ms, starts at event 2, not at the zero-length
    // one at event 4.
    QTest::keyClick(FForm->MethodsGrid, Qt::Key_Enter);
    QCOMPARE(chosen, 2);
    const QModelIndex first = grid->model()->index(0, 0);
    // Rows 0 and 2, a and c in duration order, are selected; row 1 between them is not, and the
    // copy leaves it out.
    grid->selectionModel()->select(first,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->selectionModel()->select(grid->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The physical C key under a Cyrillic layout ("с"): X11 keycode 54,
    // Windows' virtual key C.
    QApplication::clipboard()->clear();
    // Sent straight to the grid rather than through QTest::keyClick so the native scan code and
    // virtual key reach it together with the Cyrillic key value.
    QKeyEvent cyrillic(QEvent::KeyPress, 0x0421, Qt::ControlModifier, 54, 'C', 0,
                       QString::fromUtf8("\u0441"));
    QApplication::sendEvent(grid, &cyrillic);
    // Each copied row joins the six columns with tabs and ends in CR LF, in grid order.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("900\u00A0мс\t2026-03-14 10:00:00.000\tCall\ta\t1\t0\r\n"
                            "500\u00A0мс\t2026-03-14 10:00:00.400\tSql\tc\t1\t400\r\n"));
}

// Calls that end at an event without a time are left out of the calls and
// counted apart by method.
void TSlowCallsTest::untimedCallsCounted()
{
    // Open 0 ends at Open 210 (210 ms); Open 210 and Inner 300 both end at the event without a
    // time and get no duration; X 1000 is last and gets 0.
    const QString text =
        Header(0, "Call", "Open", 1) + Body(1) + Header(210, "Call", "Open", 1) + Body(1) +
        Header(300, "Call", "Inner", 1) + Body(2) +
        QStringLiteral("время не указано-------\tINFO\tCall\tC\tX\t1\t9\tS\t0\t0\r\n") + Body(1) +
        Header(1000, "Call", "X", 1) + Body(1);
    const TLoadResult r = LoadTraceData("\xEF\xBB\xBF" + text.toUtf8());
    // The line without a time still loads as an event, making five.
    QCOMPARE(r.Log.Count(), 5);
    TCallTimes times;
    times.ReadOn(r.Log);
    TSlowCallsModel calls(TSlowCallsModel::svCalls, r.Log, times.Clock());
    // Only Open 0 (210 ms) and X 1000 (0 ms) have durations, so two rows, longest first.
    QCOMPARE(calls.rowCount(), 2);
    QCOMPARE(calls.index(0, 0).data().toString(), QStringLiteral("210\u00A0мс"));
    TSlowCallsModel methods(TSlowCallsModel::svMethods, r.Log, times.Clock());
    // Sorting by name gives Inner, Open, X, the order of the expected rows.
    methods.sort(0, Qt::AscendingOrder);
    QCOMPARE(methods.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Без длительности"));
    // Inner has no timed call, so its count is 0 and its three duration cells are empty; the last
    // column counts one untimed call for each method, X's being the event without a time itself.
    const QStringList expected = {"Inner\t0\t\t\t\t1\r\n",
                                  "Open\t1\t210\u00A0мс\t210\u00A0мс\t210\u00A0мс\t1\r\n",
                                  "X\t1\t0\u00A0мс\t0\u00A0мс\t0\u00A0мс\t1\r\n"};
    // RowsText joins the given rows' cells with tabs, each row ending in CR LF.
    QCOMPARE(methods.RowsText({0, 1, 2}), expected.join(QString()));
}

void TSlowCallsTest::oneThreadEverywhere_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("threads");
    // Each row gives the thread field of the first and third events, that of the second, and how
    // many threads they must make.
    QTest::newRow("plain, equal") << "7"
                                  << "7" << 1;
    QTest::newRow("plain, apart") << "7"
                                  << "8" << 2;
    QTest::newRow("quoted and plain") << "\"7\""
                                      << "7" << 1;
    // Inside quotes a doubled quote stands for one, so the quoted 1""2 equals the plain 1"2, while
    // left unquoted 1""2 keeps both quotes and is another thread.
    QTest::newRow("doubled quotes and a plain quote") << "\"1\"\"2\""
                                                      << "1\"2" << 1;
    QTest::newRow("doubled quotes, quoted or not") << "\"1\"\"2\""
                                                   << "1\"\"2" << 2;
    QTest::newRow("Cyrillic, quoted and plain") << "Ж"
                                                << "\"Ж\"" << 1;
    QTest::newRow("empty, quoted and plain") << ""
                                             << "\"\"" << 1;
    // A NUL ends the text: the second event's header is cut short.
    QTest::newRow("a NUL inside") << "7" << QStringLiteral("7") + QChar(0) + "8" << 1;
}

// Threads A, B, A at one level: the durations, the thread filter and the
// slowest calls count the same threads, and B ends A's call only when it is A.
void TSlowCallsTest::oneThreadEverywhere()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, threads);
    // %1 appears twice, so the three-digit millisecond also fills the later time field; the thread
    // text goes in as given, quotes included.
    const auto header = [](int ms, const QString& thread) {
        return QStringLiteral("2026-03-14 10:00:00.%1\tINFO\tT\tC\tm\t%2\t%1\tS\t0\t0\r\n")
                   .arg(ms, 3, 10, QChar('0'))
                   .arg(thread) +
               Body(1);
    };
    const QString text = header(0, first) + header(100, second) + header(300, first);
    // Runs the same text through every encoding from teCp1251 to teUtf16Be, so thread text must
    // compare equal however it was stored.
    for (int encoding = teCp1251; encoding <= teUtf16Be; ++encoding) {
        const TLoadResult r = LoadTraceData(EncodeTrace(text, encoding));
        // With a NUL the loader keeps only the first event, so just the counts that one event can
        // give are checked.
        const bool cut = text.contains(QChar(0));
        QCOMPARE(r.Log.Count(), cut ? 1 : 3);
        TCallTimes times;
        times.ReadOn(r.Log);
        QCOMPARE(times.ThreadCount(), threads);
        // Event 0 ends at the next event of its thread: at 100 when the second event shares it,
        // otherwise at the third event, 300.
        if (!cut) QCOMPARE(times.Clock().Duration(0), threads == 1 ? 100 : 300);
        TWhoValues values;
        values.ReadOn(r.Log);
        QCOMPARE(int(values.Values(wfThread).size()), threads);
        TThreadFilter filter;
        // Filters on event 0's thread, which must pick all three events for one thread, or events
        // 0 and 2 for two.
        filter.SetKeys(wfThread, {WhoKey(r.Log, r.Log[0], wfThread)});
        int picked = 0;
        for (const TOrvoEvent& e : r.Log)
            picked += filter.Picks(r.Log, e) ? 1 : 0;
        QCOMPARE(picked, cut ? 1 : threads == 1 ? 3 : 2);
        TSlowCallsModel calls(TSlowCallsModel::svCalls, r.Log, times.Clock());
        QSet<QString> shown;
        for (int row = 0; row < calls.rowCount(); ++row)
            shown.insert(calls.index(row, 4).data().toString());
        QCOMPARE(int(shown.size()), threads);
    }
}

QTEST_MAIN(TSlowCallsTest)
#include "slowcalls_test.moc"
