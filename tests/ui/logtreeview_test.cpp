// SPDX-License-Identifier: GPL-3.0-or-later

// The event tree's view keeps the rows it shows as one flat array, changed in
// place. Its plain twin here: the model walked the slow way (each row in
// order, into its children when the test's own record says it is open),
// compared with the view after every step of random sequences of expand,
// collapse, expand all, collapse all, F4, follow pieces and filter changes.
#include "main/eventview.h"
#include "main/logtreeview.h"
#include "readontrace.h"
#include "traceloader.h"
#include "tracereader.h"
#include "tracetext.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

struct TShownRow
{
    quint32 Pick;
    int Depth;
    bool HasChildren, Open;
    bool operator==(const TShownRow&) const = default;
};

QString Text(const QList<TShownRow>& rows)
{
    QStringList out;
    for (const TShownRow& r : rows)
        out << QString("%1/%2%3%4")
                   .arg(r.Pick)
                   .arg(r.Depth)
                   .arg(r.HasChildren ? "+" : "")
                   .arg(r.Open ? "o" : "");
    return out.join(' ');
}

// Every row shown, top to bottom, as the model and the open record say.
void Walk(const TLogTreeModel& m, const QSet<quint32>& open, const QModelIndex& parent, int depth,
          QList<TShownRow>& out)
{
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        const quint32 pick = m.PickAt(i);
        out << TShownRow{pick, depth, m.hasChildren(i), open.contains(pick)};
        if (open.contains(pick)) Walk(m, open, i, depth + 1, out);
    }
}

// The view's rows; each must also be found where it is shown.
QList<TShownRow> Shown(const TLogTreeView& view, bool& found)
{
    const auto& m = static_cast<const TLogTreeModel&>(*view.model());
    QList<TShownRow> out;
    found = true;
    for (int r = 0; r < view.ShownCount(); ++r) {
        const QModelIndex i = view.ShownRow(r);
        out << TShownRow{m.PickAt(i), view.Depth(i), m.hasChildren(i), view.isExpanded(i)};
        found = found && view.ShownPosition(i) == r;
    }
    return out;
}

// Picks of the rows with children under a row (or all), however deep.
void RowsWithChildren(const TLogTreeModel& m, const QModelIndex& parent, int depth,
                      QSet<quint32>& out)
{
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (!m.hasChildren(i) || depth >= TLogTreeView::MaxOpenDepth) continue;
        out.insert(m.PickAt(i));
        RowsWithChildren(m, i, depth + 1, out);
    }
}

} // namespace

class TLogTreeViewTest : public QObject
{
    Q_OBJECT

private slots:
    void twin_data();
    void twin();
};

void TLogTreeViewTest::twin_data()
{
    QTest::addColumn<QList<int>>("levels");
    QList<int> chain;
    for (int l = 1; l <= 80; ++l)
        chain << l;
    chain << 1 << 2 << 3;
    QList<int> bushy;
    for (int i = 0; i < 12; ++i)
        bushy << 1 << 2 << 3 << 3 << 2 << 3 << 4 << 2;
    QList<int> jumps; // levels from -1 to 7, jumps of several levels included
    QRandomGenerator gen(17);
    for (int i = 0; i < 120; ++i)
        jumps << gen.bounded(-1, 8);
    QList<int> lowJumps;
    for (int i = 0; i < 120; ++i)
        lowJumps << (i % 9 == 0 ? 1 : gen.bounded(1, 5));
    QTest::newRow("flat") << QList<int>(60, 1);
    QTest::newRow("1,2,3,1,3,4") << QList<int>{1, 2, 3, 1, 3, 4, 1, 2, 3, 1, 3, 4, 4, 2};
    QTest::newRow("deep chain") << chain;
    QTest::newRow("bushy") << bushy;
    QTest::newRow("random jumps") << jumps;
    QTest::newRow("random small steps") << lowJumps;
}

void TLogTreeViewTest::twin()
{
    QFETCH(QList<int>, levels);
    for (int round = 0; round < 8; ++round) {
        QRandomGenerator gen(quint32(round * 7919 + levels.size()));
        QList<TTestEvent> events = EventsAtLevels(levels);
        for (TTestEvent& e : events)
            e.Type = gen.bounded(3) == 0 ? "B" : "A";
        const bool list = round % 4 == 3;
        int read = gen.bounded(int(events.size()) / 2 + 1);
        TEventLog log = std::move(LoadTraceData(TraceBytesCut(events, QString::number(read))).Log);
        TEventView events_(QFont{});
        events_.SetViewStyle(list ? vsList : vsTree);
        events_.Rebuild(&log, true);
        TLogTreeView view;
        view.setModel(&events_.Model());
        view.resize(400, 300);
        const TLogTreeModel& m = events_.Model();
        QSet<quint32> open;
        QStringList steps;
        const auto anyRow = [&]() -> QModelIndex {
            return view.ShownCount() ? view.ShownRow(gen.bounded(view.ShownCount()))
                                     : QModelIndex();
        };
        for (int step = 0; step < 60; ++step) {
            const int op = gen.bounded(100);
            if (op < 30) {
                const QModelIndex i = anyRow();
                if (i.isValid() && m.hasChildren(i)) {
                    view.expand(i);
                    open.insert(m.PickAt(i));
                }
                steps << "expand";
            } else if (op < 45) {
                const QModelIndex i = anyRow();
                if (i.isValid()) {
                    view.collapse(i);
                    open.remove(m.PickAt(i));
                }
                steps << "collapse";
            } else if (op < 52) {
                view.ExpandFully({});
                open.clear();
                RowsWithChildren(m, {}, 0, open);
                steps << "expand all";
            } else if (op < 58) {
                view.CollapseFully();
                open.clear();
                steps << "collapse all";
            } else if (op < 66) {
                const QModelIndex i = anyRow();
                if (i.isValid()) {
                    view.ExpandFully(i);
                    if (m.hasChildren(i)) open.insert(m.PickAt(i));
                    RowsWithChildren(m, i, view.Depth(i) + 1, open);
                }
                steps << "F4";
            } else if (op < 92) {
                if (read < events.size()) {
                    read = qMin(int(events.size()), read + 1 + gen.bounded(4));
                    const QString cut = read < events.size() && gen.bounded(3) == 0
                                            ? QString("%1+%2").arg(read).arg(gen.bounded(1, 60))
                                            : QString::number(read);
                    ReadOn(log, TraceBytesCut(events, cut));
                    if (!events_.Append()) {
                        events_.Rebuild(&log, events_.AllEvents(), events_.CheckedTypes());
                        open.clear();
                    }
                    steps << "append to " + cut;
                }
            } else {
                const int which = gen.bounded(3);
                events_.Rebuild(&log, which == 0, which == 1 ? QStringList{"A"} : QStringList{"B"});
                open.clear();
                steps << QString("filter %1").arg(which);
            }
            QList<TShownRow> twin;
            Walk(m, open, {}, 0, twin);
            bool found = false;
            const QList<TShownRow> shown = Shown(view, found);
            QVERIFY2(shown == twin,
                     qPrintable(QString("round %1 after %2:\nview %3\ntwin %4")
                                    .arg(round)
                                    .arg(steps.join(", "), Text(shown), Text(twin))));
            QVERIFY2(found, qPrintable(QString("round %1 after %2: a row not found where shown")
                                           .arg(round)
                                           .arg(steps.join(", "))));
        }
    }
}

QTEST_MAIN(TLogTreeViewTest)
#include "logtreeview_test.moc"
