// SPDX-License-Identifier: GPL-3.0-or-later

// The event search without a window: hits, tree order, the ends of the
// tree and the hits' validity, over logs read from memory.
#include "main/eventsearch.h"
#include "main/eventview.h"
#include "searchfixture.h"
#include "traceloader.h"
#include "tracetext.h"

#include <QTest>

namespace {

TEventLog Read(const QList<TTestEvent>& events)
{
    TLoadResult r = LoadTraceData(TraceBytes(events));
    return std::move(r.Log);
}

QString Num(const TEventView& view, const QModelIndex& i)
{
    return i.isValid() ? view.Log()->EvtNum(*view.EventAt(i)) : QString("none");
}

QModelIndex RowOf(const TEventView& view, int num)
{
    const TLogTreeModel& m = view.Model();
    for (QModelIndex i = m.NextRow({}, true); i.isValid(); i = m.NextRow(i, true))
        if (Num(view, i) == QString::number(num)) return i;
    return {};
}

// Events 0-5 are the interesting ones; 6 ends the tree.
QList<TTestEvent> Fixture()
{
    return SearchEvents() << TTestEvent{.Method = "last", .Msg = "foo at the end"};
}

} // namespace

class TEventSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void treeOrderNotFileOrder_data();
    void treeOrderNotFileOrder();
    void list();
    void hitsFollowTheView();
};

void TEventSearchTest::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("from"); // event number, -1 for no row
    QTest::addColumn<QString>("found");
    QTest::newRow("the row itself is never tested") << "foo" << true << 0 << "6";
    QTest::newRow("forward from the last row misses") << "foo" << true << 6 << "none";
    QTest::newRow("backward from the last row") << "foo" << false << 6 << "0";
    QTest::newRow("nested under collapsed rows") << "NEEDLE" << true << 0 << "2";
    QTest::newRow("backward into collapsed rows") << "needle" << false << 3 << "2";
    QTest::newRow("method only, A-Z folded") << "uppercase" << true << 0 << "3";
    QTest::newRow("capital Cyrillic is not folded") << "ПРИВЕТ" << true << 0 << "none";
    QTest::newRow("Cyrillic as written") << "Привет" << true << 0 << "4";
    QTest::newRow("small Cyrillic is not folded either") << "Плюс" << true << 0 << "none";
    QTest::newRow("argument text is never searched") << "argonly" << true << 0 << "none";
    QTest::newRow("no row: backward tests the last row") << "end" << false << -1 << "6";
    QTest::newRow("no row: forward tests the first row") << "where" << true << -1 << "0";
    QTest::newRow("empty text") << "" << true << -1 << "none";
}

void TEventSearchTest::find()
{
    QFETCH(QString, text);
    QFETCH(bool, forward);
    QFETCH(int, from);
    QFETCH(QString, found);
    TEventLog log = Read(Fixture());
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    TEventSearch search(view);
    const QModelIndex start = from >= 0 ? RowOf(view, from) : QModelIndex();
    QCOMPARE(Num(view, search.Find(text, start, forward)), found);
}

void TEventSearchTest::treeOrderNotFileOrder_data()
{
    TreeOrderSearches();
}

void TEventSearchTest::treeOrderNotFileOrder()
{
    QFETCH(bool, forward);
    QFETCH(int, from);
    QFETCH(QString, found);
    TEventLog log = Read(TreeOrderEvents());
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    TEventSearch search(view);
    QCOMPARE(Num(view, search.Find("needle", RowOf(view, from), forward)), found);
}

void TEventSearchTest::list()
{
    TEventLog log = Read(EventsAtLevels({1, 3, 0, 2}));
    TEventView view(QFont{});
    view.SetViewStyle(vsList);
    view.Rebuild(&log, true);
    TEventSearch search(view);
    const TLogTreeModel& m = view.Model();
    QCOMPARE(Num(view, search.Find("select 2", m.index(0, 0), true)), QString("2"));
    QCOMPARE(Num(view, search.Find("select", m.index(3, 0), true)), QString("none"));
    QCOMPARE(Num(view, search.Find("select", m.index(3, 0), false)), QString("2"));
    QCOMPARE(Num(view, search.Find("select 3", {}, false)), QString("3"));
}

// What was found in one log or one filtered view is never a hit in another
// of the same size.
void TEventSearchTest::hitsFollowTheView()
{
    TEventLog first = Read({{.Msg = "x"}, {.Msg = "foo"}});
    TEventLog second = Read({{.Msg = "x"}, {.Msg = "y"}});
    TEventView view(QFont{});
    TEventSearch search(view);
    view.Rebuild(&first, true);
    QCOMPARE(Num(view, search.Find("foo", {}, true)), QString("1"));
    view.Rebuild(&second, true);
    QCOMPARE(Num(view, search.Find("foo", {}, true)), QString("none"));

    TEventLog typed = Read({{.Type = "A", .Msg = "x"},
                            {.Type = "A", .Msg = "y"},
                            {.Type = "B", .Msg = "z"},
                            {.Type = "B", .Msg = "foo"}});
    view.Rebuild(&typed, false, {"B"});
    QCOMPARE(Num(view, search.Find("foo", {}, true)), QString("3"));
    view.Rebuild(&typed, false, {"A"});
    QCOMPARE(Num(view, search.Find("foo", {}, true)), QString("none"));
    // A view of the same events in another style.
    view.Rebuild(&typed, true);
    QCOMPARE(Num(view, search.Find("foo", {}, true)), QString("3"));
    search.Clear();
    QCOMPARE(Num(view, search.Find("foo", {}, false)), QString("3"));
}

QTEST_MAIN(TEventSearchTest)
#include "eventsearch_test.moc"
