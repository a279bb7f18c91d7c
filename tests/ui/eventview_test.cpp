// The event view without a window: which events are picked, how they nest,
// the walks in tree order and the marks, over logs read from memory.
#include "main/eventview.h"
#include "traceloader.h"
#include "tracetext.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

TEventLog Read(const QList<TTestEvent>& events)
{
    TLoadResult r = LoadTraceData(TraceBytes(events));
    return std::move(r.Log);
}

// The tree as text: each row's EvtNum, children in parentheses.
QString Shape(const TLogTreeModel& m, const QModelIndex& parent = {})
{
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

QString Num(const TEventView& view, const QModelIndex& i)
{
    return i.isValid() ? view.Log()->EvtNum(*view.EventAt(i)) : QString("none");
}

// The rows a walk passes from the start, as EvtNums.
QString Walk(const TEventView& view, bool createChildren, bool forward = true)
{
    const TLogTreeModel& m = view.Model();
    QStringList out;
    QModelIndex i = forward ? m.NextRow({}, createChildren) : m.LastRow(createChildren);
    for (; i.isValid(); i = forward ? m.NextRow(i, createChildren) : m.PrevRow(i, createChildren))
        out << Num(view, i);
    if (!forward) std::reverse(out.begin(), out.end());
    return out.join(',');
}

// The row of an event, found by a full walk.
QModelIndex RowOf(const TEventView& view, int num)
{
    const TLogTreeModel& m = view.Model();
    for (QModelIndex i = m.NextRow({}, true); i.isValid(); i = m.NextRow(i, true))
        if (Num(view, i) == QString::number(num)) return i;
    return {};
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
};

void TEventViewTest::shape_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("roots");
    QTest::newRow("1,2,3,2,1") << QList<int>{1, 2, 3, 2, 1} << "0(1(2),3),4"
                               << "0,4";
    QTest::newRow("level skips a step") << QList<int>{1, 3, 2} << "0"
                                        << "0";
    QTest::newRow("shallower does not end the scan")
        << QList<int>{1, 2, 3, 1, 3, 2} << "0(1(2,4)),3"
        << "0,3";
    QTest::newRow("deeper levels before the first root") << QList<int>{2, 3, 1} << "2"
                                                         << "2";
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
    for (const TOrvoEvent* e : view.Roots())
        rootNums << log.EvtNum(*e);
    QCOMPARE(rootNums.join(','), roots);
    QCOMPARE(view.Picked().size(), size_t(levels.size()));
    for (size_t i = 0; i < view.Picked().size(); ++i)
        QCOMPARE(view.Picked()[i]->PickIndex, int(i));
    // The list shows every picked event flat, whatever its level.
    view.SetViewStyle(vsList);
    view.Rebuild(&log, true);
    QStringList all;
    for (int i = 0; i < levels.size(); ++i)
        all << QString::number(i);
    QCOMPARE(Shape(view.Model()), all.join(','));
    QVERIFY(view.Roots().empty());
}

void TEventViewTest::modelTester()
{
    TEventLog log = Read(EventsAtLevels({1, 2, 3, 2, 3, 3, 1, 2, 1, 1, 2}));
    TEventView view(QFont{});
    QAbstractItemModelTester tester(&view.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.Rebuild(&log, true);
    QCOMPARE(Walk(view, true), QString("0,1,2,3,4,5,6,7,8,9,10"));
    view.SetViewStyle(vsList);
    view.Rebuild(&log, true);
    view.SetViewStyle(vsTree);
    view.Rebuild(&log, false, {"T"});
    QCOMPARE(Shape(view.Model()), QString("0(1(2),3(4,5)),6(7),8,9(10)"));
    view.Clear();
    QCOMPARE(view.Model().rowCount(), 0);
}

// A full walk creates children as it passes; an existing-rows walk passes
// only rows already created, and never creates one.
void TEventViewTest::walks()
{
    TEventLog log = Read(EventsAtLevels({1, 2, 3, 1, 3, 2, 1, 2}));
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    QCOMPARE(Walk(view, false), QString("0,3,6"));
    QCOMPARE(Walk(view, false, false), QString("0,3,6"));
    // Only the last row's children: the backward full walk starts in them.
    QCOMPARE(Num(view, view.Model().LastRow(true)), QString("7"));
    QCOMPARE(Walk(view, false), QString("0,3,6,7"));
    QCOMPARE(Walk(view, true, false), QString("0,1,2,4,3,6,7"));
    QCOMPARE(Walk(view, true), QString("0,1,2,4,3,6,7"));
    QCOMPARE(Walk(view, false), QString("0,1,2,4,3,6,7"));
}

void TEventViewTest::filter_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("picked");
    QTest::newRow("all types") << QStringList{"<Empty>", "A", "B", "C"} << "0(1(2),3(4)),5" << 6;
    // Without B the level-3 events have no level-2 parent.
    QTest::newRow("without B") << QStringList{"<Empty>", "A", "C"} << "0,5" << 4;
    QTest::newRow("case and locale ignored") << QStringList{"a", "B"} << "0(1,3)" << 3;
    QTest::newRow("only the empty type") << QStringList{"<EMPTY>"} << "5" << 1;
    QTest::newRow("nothing") << QStringList{} << "" << 0;
}

void TEventViewTest::filter()
{
    QFETCH(QStringList, checked);
    QFETCH(QString, tree);
    QFETCH(int, picked);
    TEventLog log = Read({{1, "A"}, {2, "B"}, {3, "C"}, {2, "b"}, {3, "C"}, {1, ""}});
    TEventView view(QFont{});
    view.Rebuild(&log, false, checked);
    QCOMPARE(Shape(view.Model()), tree);
    QCOMPARE(int(view.Picked().size()), picked);
}

void TEventViewTest::identity()
{
    TEventLog log = Read(EventsAtLevels({1}));
    TEventView view(QFont{});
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
    TEventLog log = Read(EventsAtLevels({1, 2, 3, 1, 2, 1}));
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    QVERIFY(!view.ToggleMark({}));
    for (int num : {2, 3, 5})
        QVERIFY(view.ToggleMark(RowOf(view, num)));
    QVERIFY(view.ToggleMark(RowOf(view, 5)));
    QVERIFY(!log[5].Selected);
    QVERIFY(view.ToggleMark(RowOf(view, 5)));
    const QModelIndex first = view.Model().index(0, 0);
    QCOMPARE(Num(view, view.NextMarked(first, false)), QString("2"));
    QCOMPARE(Num(view, view.NextMarked(RowOf(view, 2), false)), QString("3"));
    QCOMPARE(Num(view, view.NextMarked(RowOf(view, 5), false)), QString("none"));
    QCOMPARE(Num(view, view.NextMarked(RowOf(view, 3), true)), QString("2"));
    QCOMPARE(Num(view, view.NextMarked(first, true)), QString("none"));
    QCOMPARE(Num(view, view.NextMarked({}, false)), QString("none"));

    // A mark under rows never created is not reached; it is once they exist.
    view.SetViewStyle(vsList);
    view.Rebuild(&log, true);
    QVERIFY(log[2].Selected);
    view.SetViewStyle(vsTree);
    view.Rebuild(&log, true);
    QCOMPARE(Num(view, view.NextMarked(view.Model().index(0, 0), false)), QString("3"));
    RowOf(view, 2);
    QCOMPARE(Num(view, view.NextMarked(view.Model().index(0, 0), false)), QString("2"));

    // Clearing reaches the top-level rows only.
    view.ClearRootMarks();
    QVERIFY(!log[3].Selected && !log[5].Selected);
    QVERIFY(log[2].Selected);
    // In the list every row is top-level; events filtered out keep theirs.
    view.SetViewStyle(vsList);
    view.Rebuild(&log, true);
    view.ToggleMark(view.Model().index(5, 0));
    view.Rebuild(&log, false, {});
    view.ClearRootMarks();
    QVERIFY(log[2].Selected && log[5].Selected);
    view.Rebuild(&log, true);
    view.ClearRootMarks();
    QVERIFY(!log[2].Selected && !log[5].Selected);
}

// What the model shows of a row: the texts, the level's colour, the mark.
void TEventViewTest::cells()
{
    TEventLog log = Read({{.Level = 1, .Type = "Tp", .Method = "Meth", .EvtLevel = "FINE"},
                          {.Level = 1, .EvtLevel = "SEVERE"}});
    TEventView view(QFont{});
    view.Rebuild(&log, true);
    const TLogTreeModel& m = view.Model();
    QCOMPARE(m.index(0, lcMethod).data().toString(), QString("Meth"));
    QCOMPARE(m.index(0, lcEvtType).data().toString(), QString("Tp"));
    QCOMPARE(m.index(1, lcEvtNum).data().toString(), QString("1"));
    QCOMPARE(m.index(0, lcEvtTime).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    QCOMPARE(m.index(1, lcEvtTime).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 170, 255));
    QVERIFY(m.index(0, lcMethod).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!m.index(0, lcEvtTime).data(Qt::BackgroundRole).isValid());
    view.ToggleMark(m.index(0, 0));
    QCOMPARE(m.index(0, lcThreadID).data(Qt::BackgroundRole).value<QColor>(),
             TEventView::MarkColour());
}

QTEST_MAIN(TEventViewTest)
#include "eventview_test.moc"
