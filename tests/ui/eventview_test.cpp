// SPDX-License-Identifier: GPL-3.0-or-later

// The event view without a window: which events are picked, how they nest,
// the walks in tree order and the marks, over logs read from memory.
#include "main/eventview.h"
#include "readontrace.h"
#include "traceloader.h"
#include "tracereader.h"
#include "tracetext.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds trace text from the test events, loads it from memory and moves the log out of the load
// result, so the caller owns the loaded events.
TEventLog Read(const QList<TTestEvent>& events)
{
    TLoadResult r = LoadTraceData(TraceBytes(events));
    return std::move(r.Log);
}

// The tree as text: each row's EvtNum, children in parentheses.
QString Shape(const TLogTreeModel& m, const QModelIndex& parent = {})
{
    // Prints the rows under parent as their EvtNums and recurses only where a row reports
    // children, so levels 1,2,3,2,1 give "0(1(2),3),4"; hasChildren and the recursion take the
    // column-0 sibling, and only the text comes from the lcEvtNum column.
    QStringList rows;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, lcEvtNum, parent);
        QString s = i.data().toString();
        const QModelIndex i0 = i.siblingAtColumn(0);
        if (m.hasChildren(i0)) s += "(" + Shape(m, i0) + ")";
        rows << s;
    }
    return rows.join(',');
}

// The tree by each row's Method, which names an event in every file made of it.
QString MethodShape(const TLogTreeModel& m, const QModelIndex& parent = {})
{
    // Serves where two views hold the same events at different positions, as in oneThread: there a
    // thread's event keeps its Method "e<i>" in a file of that thread alone, while its EvtNum can
    // differ.
    QStringList rows;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i0 = m.index(r, 0, parent);
        QString s = m.index(r, lcMethod, parent).data().toString();
        if (m.hasChildren(i0)) s += "(" + MethodShape(m, i0) + ")";
        rows << s;
    }
    return rows.join(',');
}

// Maps a valid index to its event through EventAt and prints the log's EvtNum. An invalid index
// reads as "none", so a NextMarked that finds nothing, or the parent of a top-level row, still
// compares as text.
QString Num(const TEventView& view, const QModelIndex& i)
{
    return i.isValid() ? view.Log()->EvtNum(*view.EventAt(i)) : QString("none");
}

// The rows a walk passes from the start, as EvtNums.
QString Walk(const TEventView& view, bool createChildren, bool forward = true)
{
    // createChildren chooses the walk. With true, NextRow, PrevRow and LastRow create children as
    // they pass; with false, the walk passes only rows already created.
    const TLogTreeModel& m = view.Model();
    QStringList out;
    QModelIndex i = forward ? m.NextRow({}, createChildren) : m.LastRow(createChildren);
    for (; i.isValid(); i = forward ? m.NextRow(i, createChildren) : m.PrevRow(i, createChildren))
        out << Num(view, i);
    // The backward list is reversed, so both directions give the same string when the model's
    // order agrees.
    if (!forward) std::reverse(out.begin(), out.end());
    return out.join(',');
}

// The row of an event, found by a full walk.
QModelIndex RowOf(const TEventView& view, int num)
{
    // Steps with createChildren true, so it creates the children of every row it passes; marks()
    // calls it once just for that.
    const TLogTreeModel& m = view.Model();
    for (QModelIndex i = m.NextRow({}, true); i.isValid(); i = m.NextRow(i, true))
        if (Num(view, i) == QString::number(num)) return i;
    // An event that no row shows yields an invalid index.
    return {};
}

// The rows that exist, each with its parent's EvtNum.
QStringList ExistingRows(const TEventView& view)
{
    // Walks without creating rows, so calling it does not change what it reports. A top-level row
    // prints its parent as "none", as in "none>0"; a child of event 0 prints as "0>1".
    QStringList out;
    const TLogTreeModel& m = view.Model();
    for (QModelIndex i = m.NextRow({}, false); i.isValid(); i = m.NextRow(i, false))
        out << Num(view, m.parent(i)) + ">" + Num(view, i);
    return out;
}

} // namespace

class TEventViewTest : public QObject
{
    Q_OBJECT

private slots:
    void shape_data();
    void shape();
    void modelTester();
    void walks();
    void filter_data();
    void filter();
    void identity();
    void marks();
    void cells();
    void append_data();
    void append();
    void oneThread_data();
    void oneThread();
};

void TEventViewTest::shape_data()
{
    // tree is Shape's text of the built model; roots lists the EvtNums that Tree() reports as
    // top-level rows.
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("roots");
    QTest::newRow("1,2,3,2,1") << QList<int>{1, 2, 3, 2, 1} << "0(1(2),3),4"
                               << "0,4";
    // Event 0 gets no children because the next picked event, at level 3, is not exactly one level
    // deeper; event 2 then has no row to hang from.
    QTest::newRow("level skips a step") << QList<int>{1, 3, 2} << "0"
                                        << "0";
    // Event 1's children run until the next level-2 event, so 2 and 4 both become its children
    // across the level-1 event 3. Event 3 shows none, because the event after it is at level 3.
    QTest::newRow("shallower does not end the scan")
        << QList<int>{1, 2, 3, 1, 3, 2} << "0(1(2,4)),3"
        << "0,3";
    // Only level-1 events become roots, so the level-2 and level-3 events before event 2 are not
    // shown.
    QTest::newRow("deeper levels before the first root") << QList<int>{2, 3, 1} << "2"
                                                         << "2";
    // Levels 0 and -1 never show, so event 3, at level 0, is neither a root nor a child.
    QTest::newRow("zero and negative levels") << QList<int>{0, -1, 1, 0} << "2"
                                              << "2";
    QTest::newRow("flat") << QList<int>{1, 1, 1} << "0,1,2"
                          << "0,1,2";
    QTest::newRow("empty") << QList<int>{} << ""
                           << "";
}

void TEventViewTest::shape()
{
    QFETCH(QList<int>, levels);
    QFETCH(QString, tree);
    QFETCH(QString, roots);
    TEventLog log = Read(EventsAtLevels(levels));
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    QCOMPARE(Shape(view.Model()), tree);
    QStringList rootNums;
    // Root(r) is a position in Picked, and Picked holds positions in the log, so each root goes
    // through both to reach its EvtNum.
    for (quint32 r = 0; r < view.Tree().RootCount(); ++r)
        rootNums << log.EvtNum(log[view.Picked()[view.Tree().Root(r)]]);
    QCOMPARE(rootNums.join(','), roots);
    // With all set, every event is picked, even those that no tree row shows.
    QCOMPARE(view.Picked().size(), size_t(levels.size()));
    // PickOf turns a log position back into its place in Picked, and this checks it for every
    // pick.
    for (size_t i = 0; i < view.Picked().size(); ++i)
        QCOMPARE(view.Tree().PickOf(view.Picked()[i]), quint32(i));
    // The list shows every picked event flat, whatever its level.
    view.SetViewStyle(vsList);
    view.Rebuild(&log, true);
    QStringList all;
    for (int i = 0; i < levels.size(); ++i)
        all << QString::number(i);
    QCOMPARE(Shape(view.Model()), all.join(','));
    // In the list every picked event is a root.
    QCOMPARE(view.Tree().RootCount(), quint32(levels.size()));
}

void TEventViewTest::modelTester()
{
    TEventLog log = Read(EventsAtLevels({1, 2, 3, 2, 3, 3, 1, 2, 1, 1, 2}));
    TEventView view(QFont{});
    // The tester stays attached through every rebuild, the switch to the list and back, and Clear,
    // so any broken model rule during them fails the test.
    QAbstractItemModelTester tester(&view.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.Rebuild(&log, true);
    // Every event shows here, so the full walk passes them in file order.
    QCOMPARE(Walk(view, true), QString("0,1,2,3,4,5,6,7,8,9,10"));
    view.SetViewStyle(vsList);
    view.Rebuild(&log, true);
    view.SetViewStyle(vsTree);
    // Only type "T" is checked, yet the expected shape is the full tree, so every event that
    // EventsAtLevels makes is of that type.
    view.Rebuild(&log, false, {"T"});
    QCOMPARE(Shape(view.Model()), QString("0(1(2),3(4,5)),6(7),8,9(10)"));
    view.Clear();
    QCOMPARE(view.Model().rowCount(), 0);
}

// A full walk creates children as it passes; an existing-rows walk passes
// only rows already created, and never creates one.
void TEventViewTest::walks()
{
    // The tree is 0(1(2,4)),3,6(7). Row 3 shows no children because event 4 after it is two levels
    // deeper, and event 5 hangs under no shown row.
    TEventLog log = Read(EventsAtLevels({1, 2, 3, 1, 3, 2, 1, 2}));
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    // Before anything is expanded, only the three roots exist, whichever way the walk goes.
    QCOMPARE(Walk(view, false), QString("0,3,6"));
    QCOMPARE(Walk(view, false, false), QString("0,3,6"));
    // Only the last row's children: the backward full walk starts in them.
    QCOMPARE(Num(view, view.Model().LastRow(true)), QString("7"));
    QCOMPARE(Walk(view, false), QString("0,3,6,7"));
    // The backward full walk creates the remaining children, so afterwards the existing-rows walk
    // passes every row too.
    QCOMPARE(Walk(view, true, false), QString("0,1,2,4,3,6,7"));
    QCOMPARE(Walk(view, true), QString("0,1,2,4,3,6,7"));
    QCOMPARE(Walk(view, false), QString("0,1,2,4,3,6,7"));
}

void TEventViewTest::filter_data()
{
    // The events, built in filter(), are A, B, C, b, C and the empty type, at levels 1,2,3,2,3,1.
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("picked");
    QTest::newRow("all types") << QStringList{"<Empty>", "A", "B", "C"} << "0(1(2),3(4)),5" << 6;
    // Without B the level-3 events have no level-2 parent.
    QTest::newRow("without B") << QStringList{"<Empty>", "A", "C"} << "0,5" << 4;
    // "a" picks A, and "B" picks both B and b; the C events stay out.
    QTest::newRow("case and locale ignored") << QStringList{"a", "B"} << "0(1,3)" << 3;
    // "<EMPTY>" matches the event with the empty type, in any letter case.
    QTest::newRow("only the empty type") << QStringList{"<EMPTY>"} << "5" << 1;
    // With no checked type and all false, nothing is picked.
    QTest::newRow("nothing") << QStringList{} << "" << 0;
}

void TEventViewTest::filter()
{
    QFETCH(QStringList, checked);
    QFETCH(QString, tree);
    QFETCH(int, picked);
    TEventLog log = Read({{1, "A"}, {2, "B"}, {3, "C"}, {2, "b"}, {3, "C"}, {1, ""}});
    TEventView view(QFont{});
    // all is false, so only the checked types are picked.
    view.Rebuild(&log, false, checked);
    QCOMPARE(Shape(view.Model()), tree);
    QCOMPARE(int(view.Picked().size()), picked);
}

void TEventViewTest::identity()
{
    TEventLog log = Read(EventsAtLevels({1}));
    TEventView view(QFont{});
    // An Identity exists before any build. Each Rebuild, even of the same log, and each Clear
    // gives a new one.
    const quint64 first = view.Identity();
    view.Rebuild(&log, true);
    const quint64 built = view.Identity();
    QVERIFY(built != first);
    view.Rebuild(&log, true);
    QVERIFY(view.Identity() != built);
    const quint64 rebuilt = view.Identity();
    view.Clear();
    QVERIFY(view.Identity() != rebuilt);
    QVERIFY(!view.Log());
}

void TEventViewTest::marks()
{
    // The tree is 0(1(2)),3(4),5.
    TEventLog log = Read(EventsAtLevels({1, 2, 3, 1, 2, 1}));
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    // An invalid index marks nothing and returns false.
    QVERIFY(!view.ToggleMark({}));
    for (int num : {2, 3, 5})
        QVERIFY(view.ToggleMark(RowOf(view, num)));
    // A second toggle unmarks event 5 and still returns true; the next toggle marks it again.
    QVERIFY(view.ToggleMark(RowOf(view, 5)));
    QVERIFY(!view.Marks().IsMarked(5));
    QVERIFY(view.ToggleMark(RowOf(view, 5)));
    const QModelIndex first = view.Model().index(0, 0);
    // Searching forward from row 0, the first mark is event 2, reachable because RowOf created its
    // row. The start row itself is never the answer: from 2 the next mark is 3.
    QCOMPARE(Num(view, view.NextMarked(first, false)), QString("2"));
    QCOMPARE(Num(view, view.NextMarked(RowOf(view, 2), false)), QString("3"));
    QCOMPARE(Num(view, view.NextMarked(RowOf(view, 5), false)), QString("none"));
    QCOMPARE(Num(view, view.NextMarked(RowOf(view, 3), true)), QString("2"));
    // Searching backward from the first row leaves nothing to find, and an invalid start finds
    // nothing either.
    QCOMPARE(Num(view, view.NextMarked(first, true)), QString("none"));
    QCOMPARE(Num(view, view.NextMarked({}, false)), QString("none"));

    // A mark under rows never created is not reached; it is once they exist.
    view.SetViewStyle(vsList);
    // Marks outlive a rebuild and a change of style.
    view.Rebuild(&log, true);
    QVERIFY(view.Marks().IsMarked(2));
    view.SetViewStyle(vsTree);
    view.Rebuild(&log, true);
    QCOMPARE(Num(view, view.NextMarked(view.Model().index(0, 0), false)), QString("3"));
    // Called only to create the rows down to event 2.
    RowOf(view, 2);
    QCOMPARE(Num(view, view.NextMarked(view.Model().index(0, 0), false)), QString("2"));

    // Clearing reaches the top-level rows only.
    view.ClearRootMarks();
    QVERIFY(!view.Marks().IsMarked(3) && !view.Marks().IsMarked(5));
    QVERIFY(view.Marks().IsMarked(2));
    // In the list every row is top-level; events filtered out keep theirs.
    view.SetViewStyle(vsList);
    view.Rebuild(&log, true);
    // In the list, row 5 is event 5, so this marks it again after ClearRootMarks cleared it.
    view.ToggleMark(view.Model().index(5, 0));
    // Nothing is picked, so the ClearRootMarks that follows has no rows to clear.
    view.Rebuild(&log, false, {});
    view.ClearRootMarks();
    QVERIFY(view.Marks().IsMarked(2) && view.Marks().IsMarked(5));
    view.Rebuild(&log, true);
    view.ClearRootMarks();
    QVERIFY(!view.Marks().IsMarked(2) && !view.Marks().IsMarked(5));
}

// What the model shows of a row: the texts, the level's colour, the mark.
void TEventViewTest::cells()
{
    // The second event sets no type, method or number; its number reads back as its position, 1.
    TEventLog log = Read({{.Level = 1, .Type = "Tp", .Method = "Meth", .EvtLevel = "FINE"},
                          {.Level = 1, .EvtLevel = "SEVERE"}});
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    const TLogTreeModel& m = view.Model();
    QCOMPARE(m.index(0, lcMethod).data().toString(), QString("Meth"));
    QCOMPARE(m.index(0, lcEvtType).data().toString(), QString("Tp"));
    QCOMPARE(m.index(1, lcEvtNum).data().toString(), QString("1"));
    // FINE and SEVERE colour the time text differently, and no background is set until the row is
    // marked.
    QCOMPARE(m.index(0, lcEvtTime).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    QCOMPARE(m.index(1, lcEvtTime).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 170, 255));
    QVERIFY(m.index(0, lcMethod).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!m.index(0, lcEvtTime).data(Qt::BackgroundRole).isValid());
    view.ToggleMark(m.index(0, 0));
    // Marking colours the row's background, checked here in the thread column.
    QCOMPARE(m.index(0, lcThreadID).data(Qt::BackgroundRole).value<QColor>(),
             TEventView::MarkColour());
}

void TEventViewTest::append_data()
{
    QTest::addColumn<QList<TTestEvent>>("events");
    // Where each read ends: "n" after n events, "n+k" k characters into event n.
    QTest::addColumn<QStringList>("cuts");
    QTest::addColumn<bool>("list");
    QTest::addColumn<QStringList>("checked"); // empty: all events
    // Rows whose children are created before the appends (by EvtNum); with
    // the model tester every row's are.
    QTest::addColumn<QList<int>>("created");
    QTest::addColumn<bool>("tester");
    QTest::addColumn<bool>("inPlace");
    // Each case is added twice, with and without the model tester, in tree style with every event
    // picked.
    const auto add = [](const char* name, const QList<int>& levels, const QStringList& cuts,
                        const QList<int>& created = {}, bool inPlace = true) {
        for (bool tester : {true, false})
            QTest::addRow("%s%s", name, tester ? ", tested" : "")
                << EventsAtLevels(levels) << cuts << false << QStringList() << created << tester
                << inPlace;
    };
    add("new top-level rows", {1, 2, 1, 1, 2, 1}, {"3", "5"});
    add("children under the last row", {1, 2, 3, 3, 2, 1}, {"2", "4"}, {0, 1});
    add("children under earlier rows", {1, 2, 1, 3, 2, 1}, {"3", "5"}, {0, 1});
    add("children after other rows' children", {1, 2, 3, 2, 3, 2}, {"3", "5"}, {0, 1});
    add("a shallower row does not end the children", {1, 2, 3, 1, 3, 2}, {"4"}, {0, 1});
    add("expand button of a row not created", {1, 2, 1, 2, 3}, {"3", "4"});
    // "2+70" ends 70 characters into event 2, so that event is read part way first and then again,
    // whole, by a later piece.
    add("the last event read again", {1, 2, 2, 1, 2}, {"2+70", "3+5", "4+40"}, {0});
    add("from nothing", {1, 2, 1}, {"0", "2"});
    QList<int> many; // more than the events' room after a short read: they move
    for (int i = 0; i < 700; ++i)
        many << 1 << 2 << 3;
    // 2100 events, with the first read cut after 3 and the next after 4.
    add("the events move", many, {"3", "4"}, {0, 1});
    // inPlace is false: Append must refuse, and the test then rebuilds.
    add("the last event's level read only now", {1, 2, 2, 1}, {"2+50"}, {0}, false);
    // Levels 1,2,2,3,2,1,2,2, with events 1, 3 and 6 of type B and event 7 of type C; checking T
    // and C picks every event except 1, 3 and 6.
    QList<TTestEvent> typed = EventsAtLevels({1, 2, 2, 3, 2, 1, 2, 2});
    for (int i : {1, 3, 6})
        typed[i].Type = "B";
    typed[7].Type = "C";
    QTest::newRow("filtered") << typed << QStringList{"3", "5", "7"} << false
                              << QStringList{"T", "C"} << QList<int>{0} << true << true;
    // Event 7 is C, so with only T checked the last event read is not picked.
    QTest::newRow("filtered, last event not picked")
        << typed << QStringList{"4", "7"} << false << QStringList{"T"} << QList<int>{} << false
        << true;
    // The list appends every event flat, whatever its level.
    QTest::newRow("list") << EventsAtLevels({1, 2, 1, 3, 1}) << QStringList{"2", "3+70"} << true
                          << QStringList() << QList<int>{} << true << true;
    QTest::newRow("list, filtered") << typed << QStringList{"3", "6"} << true << QStringList{"B"}
                                    << QList<int>{} << true << true;
}

// Reading on adds rows in place, with every index kept, and the view ends
// as one built from the whole text at once.
void TEventViewTest::append()
{
    QFETCH(QList<TTestEvent>, events);
    QFETCH(QStringList, cuts);
    QFETCH(bool, list);
    QFETCH(QStringList, checked);
    QFETCH(QList<int>, created);
    QFETCH(bool, tester);
    QFETCH(bool, inPlace);
    const auto bytes = [&](const QString& cut) { return TraceBytesCut(events, cut); };
    const bool all = checked.isEmpty();
    // Loads only the first piece; the rest arrive through ReadOn.
    TEventLog log = std::move(LoadTraceData(bytes(cuts[0])).Log);
    TEventView view(QFont{});
    view.SetViewStyle(list ? vsList : vsTree);
    std::unique_ptr<QAbstractItemModelTester> test;
    if (tester)
        test = std::make_unique<QAbstractItemModelTester>(
            &view.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.Rebuild(&log, all, checked);
    // Resets are counted over all the pieces and checked after the loop.
    QSignalSpy resets(&view.Model(), &QAbstractItemModel::modelReset);
    // Runs one pass more than there are cuts; the last pass reads the whole text.
    for (int i = 1; i <= cuts.size(); ++i) {
        for (int num : created) {
            const QModelIndex row =
                num < log.Count() ? view.Model().IndexOf(num, true) : QModelIndex();
            // Asking for a child of a row without any creates its (empty) children too.
            if (row.isValid()) view.Model().index(0, 0, row);
        }
        // Every row that exists keeps its index.
        const QStringList rows = ExistingRows(view);
        QList<QPersistentModelIndex> kept;
        for (QModelIndex r = view.Model().NextRow({}, false); r.isValid();
             r = view.Model().NextRow(r, false))
            kept << QPersistentModelIndex(r);
        QList<bool> had;
        for (const QPersistentModelIndex& r : kept)
            had << view.Model().hasChildren(r);
        QSignalSpy changed(&view.Model(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&view.Model(), &QAbstractItemModel::rowsInserted);
        // ReadOn extends the same log with the longer text; Append then reports whether the view
        // could add the new rows in place.
        ReadOn(log, i < cuts.size() ? bytes(cuts[i]) : bytes(QString::number(events.size())));
        if (view.Append()) {
            QVERIFY(inPlace);
            QModelIndexList told;
            // For dataChanged the first argument is the top-left index, and for rowsInserted it is
            // the parent, so either one names the row that gained children.
            for (const QList<QVariant>& args : changed + inserted)
                told << args[0].toModelIndex();
            for (int k = 0; k < kept.size(); ++k) {
                QCOMPARE(Num(view, kept[k].parent()) + ">" + Num(view, kept[k]), rows[k]);
                // A row that has children only now is told of (its expand button).
                if (!had[k] && view.Model().hasChildren(kept[k])) QVERIFY(told.contains(kept[k]));
            }
        } else {
            QVERIFY(!inPlace);
            // Append refused, so the view is rebuilt from the whole log read so far.
            view.Rebuild(&log, all, checked);
        }
    }
    // In-place cases never reset the model; the others reset at least once, through the rebuild.
    QCOMPARE(resets.isEmpty(), inPlace);

    // A view built at once from the whole text is the reference for the shape, the picks, the
    // roots and the full walk.
    TEventLog whole = std::move(LoadTraceData(TraceBytes(events)).Log);
    TEventView fresh(QFont{});
    fresh.SetViewStyle(list ? vsList : vsTree);
    fresh.Rebuild(&whole, all, checked);
    QCOMPARE(Shape(view.Model()), Shape(fresh.Model()));
    QCOMPARE(view.Picked().size(), fresh.Picked().size());
    QCOMPARE(view.Tree().RootCount(), fresh.Tree().RootCount());
    // PickOf is checked only in tree style; in the list the loop does not run.
    for (size_t i = 0; i < view.Picked().size() && !list; ++i)
        QCOMPARE(view.Tree().PickOf(view.Picked()[i]), quint32(i));
    QCOMPARE(Walk(view, true), Walk(fresh, true));
}

QTEST_MAIN(TEventViewTest)
#include "eventview_test.moc"

void TEventViewTest::oneThread_data()
{
    // Twelve seeds, each run in both tree and list style.
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("list");
    for (int seed = 1; seed <= 12; ++seed)
        for (bool list : {false, true})
            QTest::addRow("seed %d%s", seed, list ? ", list" : "") << seed << list;
}

// Threads that interleave, each with its own calls: picking one thread gives
// the tree of a file holding that thread's events alone.
void TEventViewTest::oneThread()
{
    QFETCH(int, seed);
    QFETCH(bool, list);
    QRandomGenerator rnd{uint(seed)};
    // Two to four threads, each keeping its own depth.
    const int threads = 2 + int(rnd.bounded(3));
    std::vector<int> depth(size_t(threads), 0);
    QList<TTestEvent> all;
    const int count = 20 + int(rnd.bounded(80));
    for (int i = 0; i < count; ++i) {
        const int t = int(rnd.bounded(threads));
        int& d = depth[size_t(t)];
        // A call opens one level deeper, or returns any number of levels;
        // now and then a level no tree shows.
        d = rnd.bounded(3) ? d + 1 : int(rnd.bounded(d + 1)) + 1;
        // One event in fifteen gets level -1, while the thread's depth still moves on as before.
        TTestEvent e{rnd.bounded(15) == 0 ? -1 : d};
        e.Method = QStringLiteral("e%1").arg(i);
        e.Thread = QString::number(100 + t);
        // Threads 0 and 2 share session s0, and threads 1 and 3 share s1; with only two threads,
        // each session holds one thread.
        e.Session = QStringLiteral("s%1").arg(t % 2);
        all << e;
    }
    TEventLog log = Read(all);
    // Each thread, then each session (two threads each), against its events alone.
    const auto check = [&](TWhoField field, const QString& value) {
        QList<TTestEvent> own;
        // first keeps the position of the value's first event in the full log, which supplies the
        // filter key.
        qsizetype first = -1;
        for (qsizetype i = 0; i < all.size(); ++i)
            if ((field == wfThread ? all[i].Thread : all[i].Session) == value) {
                own << all[i];
                if (first < 0) first = i;
            }
        // A thread or session drawn for no event has nothing to compare.
        if (own.isEmpty()) return;
        TEventLog ownLog = Read(own);
        TEventView expected(QFont{}), got(QFont{});
        expected.SetViewStyle(list ? vsList : vsTree);
        got.SetViewStyle(list ? vsList : vsTree);
        expected.Rebuild(&ownLog, true);
        TThreadFilter who;
        // The key is read from the full log's own event, so got picks by the loaded value, not by
        // the test's text.
        who.SetKeys(field, {WhoKey(log, log[first], field)});
        QAbstractItemModelTester tester(&got.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // got is built from the whole interleaved log with only the who filter; expected is built
        // from a file of the matching events alone.
        got.Rebuild(&log, true, {}, who);
        // Compared by Method, because an event's EvtNum differs between the two files.
        QCOMPARE(MethodShape(got.Model()), MethodShape(expected.Model()));
        QCOMPARE(got.Picked().size(), expected.Picked().size());
    };
    for (int t = 0; t < threads; ++t)
        check(wfThread, QString::number(100 + t));
    for (int k = 0; k < 2; ++k)
        check(wfSession, QStringLiteral("s%1").arg(k));
}
