// SPDX-License-Identifier: GPL-3.0-or-later

// Find all in the window: the list against a plain loop over the events,
// the tree narrowed to the hits against a plain filter of the whole tree,
// going to a hit, copying, and what a follow read adds.
#include "findall/findallmodel.h"
#include "findall/findallpanel.h"
#include "findtwin.h"
#include "main/logtreemodel.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "searchfixture.h"
#include "tracetext.h"
#include "waitload.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Hands WaitWhile the form's IsFindingAll test, its FindAllFinished signal and a limit of 60000,
// and returns WaitWhile's result. The tests call it right after starting a find all, so that they
// read the list only after the search has ended.
bool WaitFound(TMainForm& form)
{
    return WaitWhile(form, &TMainForm::IsFindingAll, &TMainForm::FindAllFinished, 60000);
}

// Levels that wander up and down, jumps included; "needle" here and there,
// in any letter case, in the message or the method.
QList<TTestEvent> WanderingTree(quint32 seed, int n)
{
    // The generator is seeded, so a given seed always gives the same events and a failing data row
    // repeats exactly.
    QRandomGenerator rnd(seed);
    QList<TTestEvent> events;
    int level = 1;
    for (int i = 0; i < n; ++i) {
        const int step = rnd.bounded(7);
        // step runs 0..6. With 0 or 1 the level goes one deeper, with 2 it goes two deeper, with 3
        // or 4 it goes back one, and with 5 or 6 it returns to 1. For example, level 3 with step 2
        // gives 5, so an event can sit two levels below the one before it.
        level = step < 2 ? level + 1 : step < 3 ? level + 2 : step < 5 ? level - 1 : 1;
        // Clamps the level to 1..6: level 6 with step 0 stays 6, and level 1 with step 3 stays 1.
        level = qBound(1, level, 6);
        // hit 0 puts the needle in the method, and 1 or 2 put it in the message in upper or lower
        // case, so about three events in nine hit. The rest carry only "hay".
        const int hit = rnd.bounded(9);
        events << TTestEvent{.Level = level,
                             .Method = hit == 0 ? "NeedleMethod" : QString(),
                             .Msg = hit == 1   ? "a NEEDLE here"
                                    : hit == 2 ? "needle"
                                               : "hay"};
    }
    return events;
}

// Rows in tree order, every row opened (children created): each row's
// event and its parent's (-1 at the top).
QList<QPair<qint64, qint64>> TreeRows(const TMainForm& form)
{
    // pos turns a row into its event number through PickAt and the form's Picked table. Two trees
    // are therefore compared by the events they show, not by model indexes, which change across a
    // narrowing.
    const TLogTreeModel& model = *form.TreeModel();
    QList<QPair<qint64, qint64>> rows;
    const auto pos = [&](const QModelIndex& i) {
        return i.isValid() ? qint64(form.Picked()[model.PickAt(i)]) : qint64(-1);
    };
    // NextRow(…, true) from an invalid index visits every row in tree order, children included.
    for (QModelIndex i = model.NextRow({}, true); i.isValid(); i = model.NextRow(i, true))
        rows << qMakePair(pos(i), pos(i.parent()));
    return rows;
}

// The plain rule: a row stays when it or a row below it is a hit.
QList<QPair<qint64, qint64>> Narrowed(const QList<QPair<qint64, qint64>>& rows,
                                      const QSet<qint64>& hits)
{
    // Maps each event to its parent's event. For events that are not in rows, value() falls back
    // to -1.
    QHash<qint64, qint64> parent;
    for (const auto& r : rows)
        parent[r.first] = r.second;
    QSet<qint64> keep;
    // For each hit, climbs through its ancestors and marks them kept. The climb stops at -1 or at
    // a row already kept, since everything above that row is kept too. Example: with 1 under 0 and
    // 2 under 1, hit 2 keeps 2, 1 and 0, and a later hit 1 stops at once.
    for (const auto& r : rows)
        if (hits.contains(r.first))
            for (qint64 p = r.first; p >= 0 && !keep.contains(p); p = parent.value(p, -1))
                keep.insert(p);
    QList<QPair<qint64, qint64>> out;
    // Keeps the input order, so the result compares directly with TreeRows of the narrowed view.
    for (const auto& r : rows)
        if (keep.contains(r.first)) out << r;
    return out;
}

// The hits by the search box's rule, written out: "needle" in Msg or Method.
QSet<qint64> PlainHits(const TEventLog& log)
{
    // Case-insensitive contains over Msg and Method only. The index i is the event's number in the
    // log, the same number that TreeRows and EventAt give.
    QSet<qint64> hits;
    for (qsizetype i = 0; i < log.Count(); ++i)
        if (log.Msg(log[i]).contains("needle", Qt::CaseInsensitive) ||
            log.Method(log[i]).contains("needle", Qt::CaseInsensitive))
            hits.insert(i);
    return hits;
}

// Events whose fields hold a needle in many shapes; event 0 holds none, so
// that the box's walk may start from it.
QList<TTestEvent> NeedleShapes()
{
    // The shapes vary case, plural, Cyrillic, an embedded CR LF and underscores, so match case,
    // whole word and expression each change which events hit.
    const QStringList msgs = {"Needle here",  "a needle", "NEEDLE",           "needles",
                              "ИГЛА в стоге", "игла",     "needle\r\nthread", "hay",
                              "x_needle_y",   "Иглы"};
    QList<TTestEvent> events = {{.Method = "m0", .Msg = "hay", .Arg = "hay"}};
    // Events 1–39 cycle the message through msgs by i % 10. Each other field gets a needle on its
    // own period (arg every 3rd, class every 4th, method every 5th, session every 6th, type every
    // 7th), so each field choice in the data rows hits a different set.
    for (int i = 1; i < 40; ++i)
        events << TTestEvent{.Type = i % 7 == 0 ? "NeedleType" : "T",
                             .Method = i % 5 == 0 ? "NeedleMethod" : QString(),
                             .Msg = msgs[i % msgs.size()],
                             .Arg = i % 3 == 0 ? "needle in arg" : "hay",
                             .ClassName = i % 4 == 0 ? "Needle" : "C",
                             .Session = i % 6 == 0 ? "needle-session" : "S"};
    return events;
}

// The events that hit, in file order, by the twin's rule.
QList<qint64> TwinHits(const TEventLog& log, const QString& pattern, const TFindOptions& o)
{
    // Only the fields flagged in o.Fields are tested. The break at the first hitting field lists
    // each event once, in file order.
    QList<qint64> hits;
    for (qsizetype i = 0; i < log.Count(); ++i) {
        const TOrvoEvent& e = log[i];
        const std::pair<int, QString> fields[] = {
            {ffMsg, log.Msg(e)},      {ffMethod, log.Method(e)},   {ffArg, log.Arg(e)},
            {ffType, log.EvtType(e)}, {ffClass, log.ClassName(e)}, {ffSession, log.SessionID(e)}};
        for (const auto& [field, text] : fields)
            if ((o.Fields & field) && TwinHit(text, pattern, o)) {
                hits << i;
                break;
            }
    }
    return hits;
}

// fields is narrowed to quint8, so only its low eight bits reach the options.
TFindOptions Options(bool regex, bool matchCase, bool wholeWord, int fields)
{
    return {
        .Regex = regex, .MatchCase = matchCase, .WholeWord = wholeWord, .Fields = quint8(fields)};
}

} // namespace

// Lets the QTest data columns and QFETCH carry TFindOptions.
Q_DECLARE_METATYPE(TFindOptions)

class TFindAllTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsEveryHit();
    void narrowedTree_data();
    void narrowedTree();
    void goToAndCopy();
    void badPattern();
    void followAddsHits();
    void boxAgreesWithFindAll_data();
    void boxAgreesWithFindAll();

private:
    // One temporary directory serves every test function. Each writes its trace under its own
    // name, and followAddsHits rewrites its file in place.
    QTemporaryDir FDir;
};

// Every test function gets a fresh main window, closed in cleanup, so no find-all state carries
// from one to the next.
void TFindAllTest::init()
{
    QVERIFY(OpenMainWindow());
}

void TFindAllTest::cleanup()
{
    CloseMainWindow();
}

void TFindAllTest::listsEveryHit()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, WanderingTree(3, 3000), "list.rti"));
    QVERIFY(WaitLoaded(*FForm));
    FForm->cbFind->setEditText("needle");
    // Ctrl+Shift+F in the log view starts find all on the box's text.
    QTest::keyClick(FForm->LogVT, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(WaitFound(*FForm));
    QVERIFY(FForm->FindAllPanel->isVisible());
    const QSet<qint64> twin = PlainHits(*FForm->Log());
    const TFindAllModel& model = *FForm->FindAllPanel->Model();
    // The list has the twin's size and every listed event is a plain hit.
    QCOMPARE(model.rowCount(), int(twin.size()));
    for (int r = 0; r < model.rowCount(); ++r)
        QVERIFY(twin.contains(model.EventAt(r)));
    // The panel title must show the number of hits.
    QVERIFY2(FForm->FindAllTitle().contains(QString::number(twin.size())),
             qPrintable(FForm->FindAllTitle()));
    // Each line shows its hit where the model says.
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex line = model.index(r, TFindAllModel::fcLine);
        // HitRole holds the match as a point: x is its start in the line's text and y its length.
        const QPoint span = line.data(TFindAllModel::HitRole).toPoint();
        QCOMPARE(line.data().toString().mid(span.x(), span.y()).toLower(), QString("needle"));
    }
    // Sorted by number, then back: the same hits.
    FForm->FindAllPanel->Grid()->sortByColumn(TFindAllModel::fcEvtNum, Qt::DescendingOrder);
    // After a descending sort by number, the first row holds the largest hit.
    QCOMPARE(model.index(0, 0).data().toLongLong(), *std::max_element(twin.begin(), twin.end()));
    // Esc in the list closes the panel.
    FForm->FindAllPanel->Grid()->setFocus();
    QTest::keyClick(FForm->FindAllPanel->Grid(), Qt::Key_Escape);
    QVERIFY(!FForm->FindAllPanel->isVisible());
}

void TFindAllTest::narrowedTree_data()
{
    QTest::addColumn<QList<TTestEvent>>("events");
    QTest::addColumn<bool>("list");
    QTest::newRow("tree not in file order") << TreeOrderEvents() << false;
    QTest::newRow("wandering levels") << WanderingTree(1, 400) << false;
    QTest::newRow("other wandering levels") << WanderingTree(2, 400) << false;
    QTest::newRow("list") << WanderingTree(4, 300) << true;
}

void TFindAllTest::narrowedTree()
{
    QFETCH(QList<TTestEvent>, events);
    QFETCH(bool, list);
    FForm->LoadLogFile(WriteTraceFile(FDir, events, "tree.rti"));
    QVERIFY(WaitLoaded(*FForm));
    if (list) FForm->tbViewList->click();
    const QList<QPair<qint64, qint64>> whole = TreeRows(*FForm);
    const TLogTreeModel& model = *FForm->TreeModel();
    // Colours are read from the method column before the find, so that dimming can be told apart
    // from a row's own colour.
    const auto colourOf = [&](const QModelIndex& i) {
        return i.siblingAtColumn(lcMethod).data(Qt::ForegroundRole).value<QColor>();
    };
    QHash<qint64, QColor> colours;
    for (QModelIndex i = model.NextRow({}, true); i.isValid(); i = model.NextRow(i, true))
        colours[FForm->Picked()[model.PickAt(i)]] = colourOf(i);
    FForm->FindAll("needle");
    QVERIFY(WaitFound(*FForm));
    FForm->FindAllPanel->OnlyHitsBox()->setChecked(true);
    const QSet<qint64> hits = PlainHits(*FForm->Log());
    // The narrowed view must equal the whole tree filtered by the plain rule with the plain hits.
    QCOMPARE(TreeRows(*FForm), Narrowed(whole, hits));
    // Ancestors that are no hits are dimmed, hits are not.
    for (QModelIndex i = model.NextRow({}, true); i.isValid(); i = model.NextRow(i, true)) {
        const qint64 pos = FForm->Picked()[model.PickAt(i)];
        // A row keeps its earlier colour exactly when it is a hit; a kept ancestor must change
        // colour.
        QCOMPARE(colourOf(i) == colours[pos], hits.contains(pos));
    }
    FForm->FindAllPanel->OnlyHitsBox()->setChecked(false);
    QCOMPARE(TreeRows(*FForm), whole);
}

void TFindAllTest::goToAndCopy()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, TreeOrderEvents(), "goto.rti"));
    QVERIFY(WaitLoaded(*FForm));
    FForm->FindAll("needle");
    QVERIFY(WaitFound(*FForm));
    QTableView* grid = FForm->FindAllPanel->Grid();
    const TFindAllModel& model = *FForm->FindAllPanel->Model();
    // Event 4 lies under collapsed rows: its ancestors open.
    int row = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.EventAt(r) == 4) row = r;
    QVERIFY(row >= 0);
    grid->setFocus();
    grid->setCurrentIndex(model.index(row, 0));
    // Return on a list row goes to its event: focus lands on event 4 of the log and moves to the
    // log view.
    QTest::keyClick(grid, Qt::Key_Return);
    // The const_cast only lets operator[] give the event's address, to compare with FocusedEvent.
    QCOMPARE(FForm->FocusedEvent(), &(*const_cast<TEventLog*>(FForm->Log()))[4]);
    QVERIFY(FForm->LogVT->hasFocus());
    // Two rows copied: a TAB between cells, CR LF after each row.
    grid->selectionModel()->select(model.index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->selectionModel()->select(model.index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
    // Two rows, each ending in CR LF, split into three pieces, the last one empty.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[2], QString());
    // Every column is copied: fcCount cells in a row.
    QCOMPARE(lines[0].split('\t').size(), int(TFindAllModel::fcCount));
    QCOMPARE(lines[0].split('\t')[0], model.index(0, 0).data().toString());
}

void TFindAllTest::badPattern()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, TreeOrderEvents(), "bad.rti"));
    QVERIFY(WaitLoaded(*FForm));
    // Keeps the current options and only turns on Regex.
    TFindOptions o = FForm->FindOptions();
    o.Regex = true;
    FForm->SetFindOptions(o);
    // "(needle" leaves a group open, so the expression fails to compile. Find all must not start,
    // and exactly one message is shown.
    FForm->FindAll("(needle");
    QVERIFY(!FForm->IsFindingAll());
    QCOMPARE(FMessages.size(), 1);
    QVERIFY(FMessages[0].startsWith("Ошибка в регулярном выражении"));
}

void TFindAllTest::followAddsHits()
{
    QList<TTestEvent> events = WanderingTree(5, 200);
    const QString path = WriteTraceFile(FDir, events, "follow.rti");
    FForm->LoadLogFile(path);
    QVERIFY(WaitLoaded(*FForm));
    FForm->FindAll("needle");
    QVERIFY(WaitFound(*FForm));
    FForm->FindAllPanel->OnlyHitsBox()->setChecked(true);
    // The server writes on; F5 reads what it appended, as a follow tick does.
    events += WanderingTree(6, 200);
    WriteTraceFile(FDir, events, "follow.rti");
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    const QSet<qint64> hits = PlainHits(*FForm->Log());
    // The list must hold the appended hits too.
    QCOMPARE(FForm->FindAllPanel->Model()->rowCount(), int(hits.size()));
    // The narrowed rows are read while the box is still checked, then compared with the plain rule
    // applied to the whole tree once it is unchecked.
    const QList<QPair<qint64, qint64>> narrowed = TreeRows(*FForm);
    FForm->FindAllPanel->OnlyHitsBox()->setChecked(false);
    QCOMPARE(narrowed, Narrowed(TreeRows(*FForm), hits));
}

void TFindAllTest::boxAgreesWithFindAll_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<TFindOptions>("options");
    // The fields the box searches by default: message and method.
    const int box = ffMsg | ffMethod;
    QTest::newRow("no options: the box's own rule") << "needle" << TFindOptions();
    QTest::newRow("match case") << "Needle" << Options(false, true, false, box);
    QTest::newRow("whole word") << "needle" << Options(false, false, true, box);
    QTest::newRow("Cyrillic folds only as an expression")
        << "игла" << Options(false, false, false, box);
    QTest::newRow("expression") << "need(le|les)\\b" << Options(true, false, false, box);
    QTest::newRow("expression folds Cyrillic") << "игл[аы]" << Options(true, false, false, box);
    QTest::newRow("expression, case, whole word")
        << "NEEDLE|Иглы" << Options(true, true, true, box);
    QTest::newRow("expression over a line end")
        << "needle\\r\\nthr" << Options(true, false, false, ffMsg);
    QTest::newRow("Arg and type") << "needle" << Options(false, false, false, ffArg | ffType);
    QTest::newRow("class and session, expression")
        << "^needle" << Options(true, false, false, ffClass | ffSession);
}

// The box's ">>" and "<<" walk the hits of find all with the same options,
// in order, both against a plain rule written out here; in the list style
// rows stand in file order.
void TFindAllTest::boxAgreesWithFindAll()
{
    QFETCH(QString, pattern);
    QFETCH(TFindOptions, options);
    FForm->LoadLogFile(WriteTraceFile(FDir, NeedleShapes(), "shapes.rti"));
    QVERIFY(WaitLoaded(*FForm));
    FForm->tbViewList->click();
    FForm->SetFindOptions(options);
    const TEventLog& log = *FForm->Log();
    const QList<qint64> twin = TwinHits(log, pattern, options);
    // Makes each data row meaningful: at least one hit, and at least two events that are not hits.
    QVERIFY(!twin.isEmpty() && twin.size() < log.Count() - 1);
    // The first hit lies past event 0, so a walk starting at row 0 meets it as a next hit, not as
    // the current row.
    QVERIFY(twin.front() > 0);
    FForm->FindAll(pattern);
    QVERIFY(WaitFound(*FForm));
    QList<qint64> listed;
    for (int r = 0; r < FForm->FindAllPanel->Model()->rowCount(); ++r)
        listed << FForm->FindAllPanel->Model()->EventAt(r);
    // In the list style, find all's rows come in file order and must equal the twin exactly.
    QCOMPARE(listed, twin);
    // From the first row to the end, then back: each step the next hit.
    const auto walk = [&](bool forward) {
        QList<qint64> met;
        FMessages.clear();
        // Stops at the first message or once more steps than hits have been taken, so a walk that
        // never ends fails instead of hanging.
        while (FMessages.isEmpty() && met.size() <= twin.size()) {
            FForm->cbFind->setEditText(pattern);
            QTest::keyClick(FForm->LogVT, Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);
            // A search that does not finish yields {-2}, which no hit list equals.
            if (!WaitSearched(*FForm)) return QList<qint64>{-2};
            // The focused event's number is its offset from event 0 in the log's storage.
            if (FMessages.isEmpty()) met << qint64(FForm->FocusedEvent() - &log[0]);
        }
        return met;
    };
    // Both walks start from the first row.
    FForm->LogVT->setCurrentIndex(FForm->TreeModel()->index(0, 0));
    QCOMPARE(walk(true), twin);
    // The forward walk ends with exactly the one not-found message.
    QCOMPARE(FMessages, QStringList{"Строка не найдена."});
    // Walking back from the last hit meets every hit but the last, in reverse order.
    QList<qint64> back(twin.rbegin() + 1, twin.rend());
    QCOMPARE(walk(false), back);
}

// QTEST_MAIN creates the application and runs every private slot as a test, each wrapped by init
// and cleanup.
QTEST_MAIN(TFindAllTest)
#include "findall_test.moc"
