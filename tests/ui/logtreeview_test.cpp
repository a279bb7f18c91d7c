// SPDX-License-Identifier: GPL-3.0-or-later

// The event tree's view keeps the rows it shows in blocks, each row with its
// depth and whether a later sibling follows, changed in place. Its plain twin here:
// the model walked the slow way (each row in order, into its children when
// the test's own record says it is open), compared with the view after every
// step of random sequences of expand, collapse, expand all, collapse all, F4,
// follow pieces and filter changes, with blocks of a few rows (so that they
// split and empty) and of the usual size.
#include "callclock.h"
#include "main/eventview.h"
#include "main/logtreeview.h"
#include "paintedregion.h"
#include "readontrace.h"
#include "traceloader.h"
#include "tracereader.h"
#include "tracetext.h"

#include <QAccessible>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

namespace {

struct TTwinRow
{
    quint32 Pick;
    int Depth;
    bool HasChildren, MoreSiblings, Open;
    bool operator==(const TTwinRow&) const = default;
};

QString Text(const QList<TTwinRow>& rows)
{
    QStringList out;
    for (const TTwinRow& r : rows)
        out << QString("%1/%2%3%4%5")
                   .arg(r.Pick)
                   .arg(r.Depth)
                   .arg(r.HasChildren ? "+" : "")
                   .arg(r.MoreSiblings ? ">" : "")
                   .arg(r.Open ? "o" : "");
    return out.join(' ');
}

// Every row shown, top to bottom, as the model and the open record say.
void Walk(const TLogTreeModel& m, const QSet<quint32>& open, const QModelIndex& parent, int depth,
          QList<TTwinRow>& out)
{
    const int count = m.rowCount(parent);
    for (int r = 0; r < count; ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        const quint32 pick = m.PickAt(i);
        out << TTwinRow{pick, depth, m.hasChildren(i), r + 1 < count, open.contains(pick)};
        if (open.contains(pick)) Walk(m, open, i, depth + 1, out);
    }
}

// The view's rows as its cache holds them; each must also be found where
// it is shown.
QList<TTwinRow> Shown(const TLogTreeView& view, bool& found)
{
    QList<TTwinRow> out;
    found = true;
    for (int r = 0; r < view.ShownCount(); ++r) {
        const TShownRow& row = view.Rows().At(size_t(r));
        const QModelIndex i = view.ShownRow(r);
        out << TTwinRow{row.Node, row.Depth, view.model()->hasChildren(i), bool(row.MoreSiblings),
                        view.isExpanded(i)};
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

// Draws no cell text: what is left on screen is the view's own drawing.
class TNoTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};

// A small trace loaded into a view of the tree style.
struct TSmallTree
{
    explicit TSmallTree(const QList<int>& levels)
        : Log(std::move(LoadTraceData(TraceBytes(EventsAtLevels(levels))).Log)), Events(QFont{})
    {
        Events.Rebuild(&Log, true);
        View.setModel(&Events.Model());
        View.resize(700, 400);
    }
    TEventLog Log;
    TEventView Events;
    TLogTreeView View;
};

// What assistive technology reads of a tree view: its role, rows and
// columns, then every child with its role, name, row, column and state.
QStringList AccessibleTree(QWidget* view)
{
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
    if (!tree || !tree->tableInterface()) return {"no table"};
    QStringList out{QString("role %1, %2 rows, %3 columns")
                        .arg(tree->role())
                        .arg(tree->tableInterface()->rowCount())
                        .arg(tree->tableInterface()->columnCount())};
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* child = tree->child(i);
        if (!child) {
            out << QString("%1 missing").arg(i);
            continue;
        }
        QString line = QString("%1: role %2 \"%3\"")
                           .arg(i)
                           .arg(child->role())
                           .arg(child->text(QAccessible::Name));
        if (QAccessibleTableCellInterface* cell = child->tableCellInterface()) {
            const QAccessible::State s = child->state();
            line += QString(" at %1,%2%3%4%5%6%7")
                        .arg(cell->rowIndex())
                        .arg(cell->columnIndex())
                        .arg(s.selectable ? " selectable" : "")
                        .arg(s.selected ? " selected" : "")
                        .arg(s.focused ? " focused" : "")
                        .arg(s.expandable ? " expandable" : "")
                        .arg(s.expanded ? " expanded" : "");
        }
        if (tree->indexOfChild(child) != i) line += " (not found as its own index)";
        out << line;
    }
    return out;
}

} // namespace

class TLogTreeViewTest : public QObject
{
    Q_OBJECT

private slots:
    void twin_data();
    void twin();
    void anyCellOpensRow_data();
    void anyCellOpensRow();
    void paintStaysInColumn_data();
    void paintStaysInColumn();
    void cellBackgrounds();
    void plainFitTwin();
    void rowsAddedRedrawn_data();
    void rowsAddedRedrawn();
    void rebuildPaintedOnce();
    void accessibleAsQtTree();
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
    QList<int> wide; // top-level rows beyond one piece of a relayout
    for (int i = 0; i < 9000; ++i)
        wide << (i % 700 == 1 ? 2 : 1);
    QTest::newRow("flat") << QList<int>(60, 1);
    QTest::newRow("wide") << wide;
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
        if (round % 2 == 0) view.SetRowBlockLimit(3);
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
            QList<TTwinRow> twin;
            Walk(m, open, {}, 0, twin);
            bool found = false;
            const QList<TTwinRow> shown = Shown(view, found);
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

void TLogTreeViewTest::anyCellOpensRow_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("Время") << int(lcEvtTime);
    QTest::newRow("Метод") << int(lcMethod);
    QTest::newRow("Тип") << int(lcEvtType);
    QTest::newRow("Номер") << int(lcEvtNum);
}

void TLogTreeViewTest::anyCellOpensRow()
{
    QFETCH(int, column);
    TSmallTree t({1, 2, 3, 1});
    TLogTreeView& view = t.View;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QModelIndex row = view.ShownRow(0);
    const QModelIndex cell = row.siblingAtColumn(column);
    const QPoint at = view.visualRect(cell).center();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    QVERIFY(view.isExpanded(row));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    QVERIFY(!view.isExpanded(row));

    view.setFocus();
    view.setCurrentIndex(cell);
    QTest::keyClick(&view, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(view.ShownCount(), 4); // the row and both below it open
    QTest::keyClick(&view, Qt::Key_Minus, Qt::KeypadModifier);
    QVERIFY(!view.isExpanded(row));
    QTest::keyClick(&view, Qt::Key_Plus, Qt::KeypadModifier);
    QVERIFY(view.isExpanded(row));
}

void TLogTreeViewTest::paintStaysInColumn_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("scrolled");
    QTest::newRow("narrow Метод") << 6 << 20 << false;
    QTest::newRow("deep rows") << 40 << 300 << false;
    QTest::newRow("deep rows, scrolled right") << 40 << 300 << true;
}

// Nothing drawn for the tree column (lines, boxes) lands outside it: with
// no cell text, the other columns hold only the background and grid lines.
void TLogTreeViewTest::paintStaysInColumn()
{
    QFETCH(int, depth);
    QFETCH(int, width);
    QFETCH(bool, scrolled);
    QList<int> levels;
    for (int l = 1; l <= depth; ++l)
        levels << l;
    levels << 2 << 1 << 2;
    TSmallTree t(levels);
    TLogTreeView& view = t.View;
    view.setItemDelegate(new TNoTextDelegate(&view));
    view.ExpandFully({});
    view.setColumnWidth(lcMethod, width);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (scrolled) view.horizontalScrollBar()->setValue(60);
    const QImage image = view.viewport()->grab().toImage();
    const int left = view.header()->sectionViewportPosition(lcMethod);
    const int right = left + view.columnWidth(lcMethod); // the header may keep it wider
    QVERIFY(view.columnWidth(lcMethod) < depth * TLogTreeView::Indentation);
    const QColor base = view.palette().color(QPalette::Base);
    const QColor grid(192, 192, 192);
    int inside = 0;
    for (int y = 0; y < qMin(image.height(), view.ShownCount() * TLogTreeView::RowHeight); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (x >= left && x < right) {
                inside += c != base && c != grid;
                continue;
            }
            QVERIFY2(c == base || c == grid,
                     qPrintable(QString("(%1,%2) is %3").arg(x).arg(y).arg(c.name())));
        }
    QVERIFY(inside > 0); // the lines are drawn at all
}

// Each cell gets its own background: a long call's duration alone, a
// marked row across its width.
void TLogTreeViewTest::cellBackgrounds()
{
    TSmallTree t({1, 1, 1});
    TCallClock clock;
    clock.Add(0, 1, 1);
    clock.Add(4933, 1, 1);
    clock.Add(5018, 1, 1);
    clock.Settle();
    t.Events.Model().SetClock(&clock);
    t.Events.SetMarked(2, true);
    TLogTreeView& view = t.View;
    view.setItemDelegate(new TNoTextDelegate(&view));
    for (int c = 0; c < lcCount; ++c)
        view.setColumnWidth(c, 80);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    const auto at = [&](int row, int column) {
        const QRect r = view.visualRect(view.ShownRow(row, column));
        return image.pixelColor(r.right() - 3, r.center().y());
    };
    const QColor base = view.palette().color(QPalette::Base);
    QCOMPARE(at(0, lcDuration), TLogTreeModel::LongCallColour());
    QCOMPARE(at(0, lcMethod), base);
    QCOMPARE(at(1, lcDuration), base); // 85 ms
    for (int c : {lcEvtTime, lcMethod, lcEvtNum, lcDuration})
        QCOMPARE(at(2, c), TLogTreeModel::MarkColour());
}

// A cell's text drawn whole without eliding it must be one that Qt's own
// eliding leaves whole: compared on random texts, widths and the cells' fonts.
void TLogTreeViewTest::plainFitTwin()
{
    TLogTreeDelegate delegate;
    QFont bold;
    bold.setBold(true);
    QFont method(QStringLiteral("Consolas"), 10);
    method.setBold(true);
    const QString letters = QStringLiteral("aiW0123456789 .,:_-()@ЖШщымсАБВ\u00A0\u2014е\u0301");
    QRandomGenerator gen(20261214);
    int fit = 0, elided = 0;
    for (const QFont& font : {QFont(), bold, method}) {
        const QFontMetrics metrics(font);
        for (int i = 0; i < 3000; ++i) {
            QString text;
            for (int n = gen.bounded(1, 40); n > 0; --n)
                text += letters[gen.bounded(int(letters.size()))];
            const int width = gen.bounded(4, 320);
            const bool whole = metrics.elidedText(text, Qt::ElideRight, width) == text;
            if (delegate.PlainlyFits(text, font, width)) {
                ++fit;
                QVERIFY2(whole, qPrintable(QString("\"%1\" in %2 px").arg(text).arg(width)));
            }
            elided += !whole;
        }
    }
    QVERIFY(fit > 1000 && elided > 1000); // both ways taken often
}

void TLogTreeViewTest::rowsAddedRedrawn_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<int>("read");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<bool>("toEnd");
    QTest::newRow("top-level rows in sight") << QList<int>{1, 1, 1, 1} << 2 << false << false;
    QTest::newRow("first child of a shown row") << QList<int>{1, 1, 2, 2} << 2 << true << false;
    QTest::newRow("under an open row") << QList<int>{1, 2, 2, 3, 2, 1} << 3 << true << false;
    QTest::newRow("under a closed row") << QList<int>{1, 2, 2, 2} << 2 << false << false;
    QList<int> many(80, 1);
    many << 2 << 2 << 1;
    QTest::newRow("past the rows in sight") << many << 80 << false << false;
    QTest::newRow("scrolled to the end") << many << 80 << true << true;
}

// Rows added in place are drawn without repainting the whole view: every
// pixel that differs from a full repaint afterwards must lie in what was
// painted again.
void TLogTreeViewTest::rowsAddedRedrawn()
{
    QFETCH(QList<int>, levels);
    QFETCH(int, read);
    QFETCH(bool, expand);
    QFETCH(bool, toEnd);
    const QList<TTestEvent> events = EventsAtLevels(levels);
    TEventLog log = std::move(LoadTraceData(TraceBytesCut(events, QString::number(read))).Log);
    TEventView rows(QFont{});
    rows.Rebuild(&log, true);
    TLogTreeView view;
    view.setModel(&rows.Model());
    view.resize(500, 300);
    if (expand) view.ExpandFully({});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (toEnd) view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QImage before = view.viewport()->grab().toImage();
    TPaintedRegion painted;
    view.viewport()->installEventFilter(&painted);
    ReadOn(log, TraceBytesCut(events, QString::number(events.size())));
    QVERIFY(rows.Append());
    QCoreApplication::processEvents();
    view.viewport()->removeEventFilter(&painted);
    const QString missed = UnpaintedChange(view.viewport(), before, painted.Region);
    QVERIFY2(missed.isEmpty(), qPrintable(missed + " changed, not drawn again"));
}

// A rebuild (the model reset) is painted once, also when its rows come a
// moment later, as a load's first rows do; the item view's own layout, posted
// by the reset, would paint the whole view again at the first paint.
void TLogTreeViewTest::rebuildPaintedOnce()
{
    TSmallTree tree({1, 2, 1, 2, 1});
    tree.View.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree.View));
    QCoreApplication::processEvents();
    for (const bool rowsLater : {false, true}) {
        TPaintedRegion painted;
        tree.View.viewport()->installEventFilter(&painted);
        tree.Events.Rebuild(&tree.Log, !rowsLater);
        if (rowsLater) {
            QCoreApplication::processEvents();
            tree.Events.Rebuild(&tree.Log, true);
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        tree.View.viewport()->removeEventFilter(&painted);
        QCOMPARE(painted.Paints, rowsLater ? 2 : 1);
    }
}

// Assistive technology reads the tree as it reads Qt's own tree view over the
// same model: header, rows shown, cells, and what is open, selected and current.
void TLogTreeViewTest::accessibleAsQtTree()
{
    TSmallTree t({1, 2, 3, 2, 1, 2});
    QTreeView stock;
    stock.setModel(t.View.model());
    stock.resize(t.View.size());
    t.View.show();
    stock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stock));
    const QAbstractItemModel* m = t.View.model();
    const auto same = [&](const char* step) {
        const QStringList ours = AccessibleTree(&t.View), qts = AccessibleTree(&stock);
        qsizetype k = 0;
        while (k < ours.size() && k < qts.size() && ours[k] == qts[k])
            ++k;
        QVERIFY2(ours == qts, qPrintable(QString("%1, line %2:\nours %3\nQt's %4")
                                             .arg(step)
                                             .arg(k)
                                             .arg(ours.value(k), qts.value(k))));
        QVERIFY(ours.size() > 1);
    };
    const auto current = [&](const QModelIndex& i) {
        for (QAbstractItemView* v :
             {static_cast<QAbstractItemView*>(&t.View), static_cast<QAbstractItemView*>(&stock)})
            v->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    };
    current(m->index(0, 0));
    same("at first");
    t.View.expand(m->index(0, 0));
    stock.expand(m->index(0, 0));
    current(m->index(0, 1, m->index(0, 0)));
    same("a row opened, a child current");
    current(m->index(1, 2));
    same("the current row moved");
}

QTEST_MAIN(TLogTreeViewTest)
#include "logtreeview_test.moc"
