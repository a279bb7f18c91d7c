// SPDX-License-Identifier: GPL-3.0-or-later

// The event view against a plain twin of the tree's rules: random traces read
// piece by piece as a followed file grows, every piece shown in place, and
// after each the model must show what the twin makes of the whole text read
// so far. The twin shares nothing with the view: it picks by comparing type
// names and, for each shown row, scans the picked events for its children.
#include "../log/streamtrace.h"
#include "main/eventview.h"
#include "readontrace.h"
#include "traceloader.h"
#include "tracereader.h"
#include "tracetext.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct TTwinEvent
{
    int Num;
    int Level;
    QString Type;
};

// The rules written out the slow way.
class TPlainTree
{
public:
    TPlainTree(const QList<TTwinEvent>& events, const QStringList& checked, bool all, bool tree)
        : FTree(tree)
    {
        for (const TTwinEvent& e : events) {
            bool picked = all;
            for (const QString& c : checked)
                if (e.Type.toLower() == c.toLower() ||
                    (e.Type.isEmpty() && c.toLower() == "<empty>"))
                    picked = true;
            if (picked) FPicked << e;
        }
    }

    // The rows in tree order: each row, then its children's.
    QString Order() const
    {
        QString text = Text();
        text.replace("+(", ",").remove(')');
        return text;
    }

    QString Text() const
    {
        QStringList rows;
        for (int i = 0; i < FPicked.size(); ++i)
            if (!FTree || FPicked[i].Level == 1) rows << Row(i);
        return rows.join(',');
    }

private:
    // A row: its number, "+" and its children when it has an expand button.
    QString Row(int i) const
    {
        QString s = QString::number(FPicked[i].Num);
        const int level = FPicked[i].Level;
        if (!FTree || i + 1 >= FPicked.size() || FPicked[i + 1].Level != level + 1) return s;
        QStringList children;
        for (int k = i + 1; k < FPicked.size(); ++k) {
            if (FPicked[k].Level == level) break;
            if (FPicked[k].Level == level + 1) children << Row(k);
        }
        return s + "+(" + children.join(',') + ")";
    }

    bool FTree;
    QList<TTwinEvent> FPicked;
};

// The model's whole tree in the twin's form.
QString ModelText(const TLogTreeModel& m, const QModelIndex& parent = {})
{
    QStringList rows;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        QString s = m.index(r, lcEvtNum, parent).data().toString();
        if (m.parent(i) != parent) s += "!parent";
        if (m.hasChildren(i)) s += "+(" + ModelText(m, i) + ")";
        rows << s;
    }
    return rows.join(',');
}

// The rows a full walk passes, forward or backward, in tree order.
QString Walk(const TLogTreeModel& m, bool forward)
{
    QStringList rows;
    QModelIndex i = forward ? m.NextRow({}, true) : m.LastRow(true);
    for (; i.isValid(); i = forward ? m.NextRow(i, true) : m.PrevRow(i, true))
        rows << i.siblingAtColumn(lcEvtNum).data().toString();
    if (!forward) std::reverse(rows.begin(), rows.end());
    return rows.join(',');
}

// Events at the levels, of the types.
QList<TTestEvent> TypedEvents(const QList<int>& levels, const QStringList& types)
{
    QList<TTestEvent> events = EventsAtLevels(levels);
    for (int i = 0; i < types.size(); ++i)
        events[i].Type = types[i];
    return events;
}

// What a fresh load of the bytes holds, as the twin takes it.
QList<TTwinEvent> TwinEvents(const QByteArray& bytes)
{
    const TEventLog log = std::move(LoadTraceData(bytes).Log);
    QList<TTwinEvent> out;
    for (qsizetype i = 0; i < log.Count(); ++i)
        out << TTwinEvent{log.EvtNum(log[i]).toInt(), log[i].Level, log.EvtType(log[i])};
    return out;
}

} // namespace

class TEventTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void followEqualsFreshLoad_data();
    void followEqualsFreshLoad();
    void streamedEqualsPlainTree_data() { followEqualsFreshLoad_data(); }
    void streamedEqualsPlainTree();
    void twin_data();
    void twin();
};

void TEventTreeTest::twin_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QString>("tree");
    QTest::newRow("1,2,3,1,3,4") << QList<int>{1, 2, 3, 1, 3, 4} << "0+(1+(2,4+(5))),3";
    QTest::newRow("1,2,3,1,3,2") << QList<int>{1, 2, 3, 1, 3, 2} << "0+(1+(2,4)),3";
    QTest::newRow("1,3,2") << QList<int>{1, 3, 2} << "0";
}

// The twin itself on the shapes worked out by hand.
void TEventTreeTest::twin()
{
    QFETCH(QList<int>, levels);
    QFETCH(QString, tree);
    QList<TTwinEvent> events;
    for (int i = 0; i < levels.size(); ++i)
        events << TTwinEvent{i, levels[i], "T"};
    QCOMPARE(TPlainTree(events, {}, true, true).Text(), tree);
}

void TEventTreeTest::followEqualsFreshLoad_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("checked"); // empty: all events
    QTest::addColumn<QStringList>("cuts");    // "n" after n events, "n+k" k characters into n
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("tester");

    // The fault first met: the new level-4 event lies under the level-3 row
    // that follows the second top-level row in the file.
    QTest::newRow("1,2,3,1,3,4, the last one appended")
        << QList<int>{1, 2, 3, 1, 3, 4} << QStringList() << QStringList() << QStringList{"5"}
        << false << true;

    QRandomGenerator random(17);
    const QStringList names{"A", "B", "c", ""};
    for (int n = 0; n < 160; ++n) {
        const int count = 2 + random.bounded(40);
        QList<int> levels;
        QStringList types;
        int level = 1;
        for (int i = 0; i < count; ++i) {
            const int step = random.bounded(10);
            // Mostly one step up or down or the same; sometimes a jump.
            level = step < 3   ? level + 1
                    : step < 6 ? level - 1
                    : step < 8 ? level
                               : -1 + random.bounded(9);
            level = qBound(-1, level, 7);
            levels << level;
            types << names[random.bounded(names.size())];
        }
        QStringList checked;
        if (random.bounded(2))
            for (const QString& t : {"A", "b", "C", "<Empty>"})
                if (random.bounded(3)) checked << t;
        if (random.bounded(2) && checked.isEmpty()) checked << "a";
        QStringList cuts;
        int at = random.bounded(count);
        while (at < count) {
            cuts << (random.bounded(3) ? QString::number(at)
                                       : QString("%1+%2").arg(at).arg(1 + random.bounded(90)));
            at += 1 + random.bounded(5);
        }
        QTest::addRow("random %d", n)
            << levels << types << checked << cuts << bool(random.bounded(4) == 0) << bool(n % 2);
    }
}

// Every piece of a growing trace is shown in place (or rebuilt when it cannot
// be), and the model then shows what the twin makes of all the text read.
void TEventTreeTest::followEqualsFreshLoad()
{
    QFETCH(QList<int>, levels);
    QFETCH(QStringList, types);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, cuts);
    QFETCH(bool, list);
    QFETCH(bool, tester);
    const QList<TTestEvent> events = TypedEvents(levels, types);
    const auto bytes = [&](const QString& cut) { return TraceBytesCut(events, cut); };
    cuts << QString::number(events.size());
    const bool all = checked.isEmpty();

    TEventLog log = std::move(LoadTraceData(bytes(cuts[0])).Log);
    TEventView view(QFont{});
    view.SetViewStyle(list ? vsList : vsTree);
    std::unique_ptr<QAbstractItemModelTester> test;
    if (tester)
        test = std::make_unique<QAbstractItemModelTester>(
            &view.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.Rebuild(&log, all, checked);
    for (int i = 0; i < cuts.size(); ++i) {
        if (i > 0) {
            // Every row's children as the views were told of them.
            QList<QPersistentModelIndex> rows{QModelIndex()};
            QList<int> counts;
            for (QModelIndex r = view.Model().NextRow({}, true); r.isValid();
                 r = view.Model().NextRow(r, true))
                rows << r;
            for (const QPersistentModelIndex& r : rows)
                counts << view.Model().rowCount(r);
            QSignalSpy inserted(&view.Model(), &QAbstractItemModel::rowsInserted);
            ReadOn(log, bytes(cuts[i]));
            if (view.Append()) {
                for (const QList<QVariant>& args : inserted)
                    counts[rows.indexOf(args[0].toModelIndex())] +=
                        args[2].toInt() - args[1].toInt() + 1;
                for (int k = 0; k < rows.size(); ++k)
                    QCOMPARE(view.Model().rowCount(rows[k]), counts[k]);
            } else {
                view.Rebuild(&log, all, checked);
            }
        }
        const TPlainTree twin(TwinEvents(bytes(cuts[i])), checked, all, !list);
        QCOMPARE(ModelText(view.Model()), twin.Text());
        QCOMPARE(Walk(view.Model(), true), twin.Order());
        QCOMPARE(Walk(view.Model(), false), twin.Order());
    }
}

// A file read piece by piece, as the window reads it: after every piece the
// rows added in place are what the twin makes of the text read so far, and
// at the end of the whole file.
void TEventTreeTest::streamedEqualsPlainTree()
{
    QFETCH(QList<int>, levels);
    QFETCH(QStringList, types);
    QFETCH(QStringList, checked);
    QFETCH(bool, list);
    QFETCH(bool, tester);
    const QList<TTestEvent> events = TypedEvents(levels, types);
    const QByteArray bytes = TraceBytes(events);
    QTemporaryDir dir;
    const QString path = WriteTraceBytes(dir, bytes);
    const bool all = checked.isEmpty();
    TEventView view(QFont{});
    view.SetViewStyle(list ? vsList : vsTree);
    std::unique_ptr<QAbstractItemModelTester> test;
    if (tester)
        test = std::make_unique<QAbstractItemModelTester>(
            &view.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    TLoadResult r;
    view.Rebuild(&r.Log, all, checked);
    int pieces = 0;
    Stream(path, 200, 0, r, [&](const TLoadResult&, const TLoadPiece& piece) {
        if (QTest::currentTestFailed()) return;
        ++pieces;
        QVERIFY(view.Append());
        // The UTF-8 mark, then a byte a unit.
        const TPlainTree twin(TwinEvents(bytes.left(3 + piece.TextEnd)), checked, all, !list);
        QCOMPARE(ModelText(view.Model()), twin.Text());
        QCOMPARE(Walk(view.Model(), true), twin.Order());
    });
    QVERIFY(pieces > 1 || bytes.size() < 400);
    QCOMPARE(r.Log.Count(), events.size());
}

QTEST_MAIN(TEventTreeTest)
#include "eventtree_test.moc"
