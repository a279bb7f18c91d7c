// SPDX-License-Identifier: GPL-3.0-or-later

#include "filter/filterform.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "searchfixture.h"
#include "synedit.h"
#include "tracetext.h"
#include "waitload.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Events 0-5 are the interesting ones; 6-65 fill the view; 66 ends it.
QList<TTestEvent> Fixture()
{
    QList<TTestEvent> e = SearchEvents();
    for (int i = 0; i < 60; ++i)
        e << TTestEvent{.Method = "fill", .Msg = "filler"};
    // The last event also holds foo, so forward searches can land at 66 and backward ones from 66
    // have a hit before it.
    e << TTestEvent{.Method = "last", .Msg = "foo at the end"};
    return e;
}

} // namespace

// Search, find-again, history, marks and drag-and-drop in the main window's event tree, each test
// on a fresh load of the same fixture file.
class TSearchTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void find_data();
    void find();
    void findAgainAndCentre();
    void history();
    void emptyTree();
    void boxKeys();
    void marks();
    void marksAcrossViews();
    void extraModifiersDoNothing_data();
    void extraModifiersDoNothing();
    void drops();
    void treeOrderNotFileOrder_data();
    void treeOrderNotFileOrder();
    void hitsFollowTheView();
    void stopByEsc();

private:
    QString Focused() const;
    void FocusEvent(int num);
    // Holds the fixture and the extra trace files some tests write.
    QTemporaryDir FDir;
    QString FFixture; // written once, loaded for every case
};

void TSearchTest::initTestCase()
{
    // Written once for the run, since every test loads the same events.
    FFixture = WriteTraceFile(FDir, Fixture(), "s.rti");
}

void TSearchTest::init()
{
    QVERIFY(OpenMainWindow());
    // Each test starts from the file as just loaded, in a freshly opened window.
    FForm->LoadLogFile(FFixture);
    QVERIFY(WaitLoaded(*FForm));
}

void TSearchTest::cleanup()
{
    CloseMainWindow();
}

QString TSearchTest::Focused() const
{
    // An empty focus reads as "none", the same word find_data uses for no hit.
    const TOrvoEvent* e = FForm->FocusedEvent();
    return e ? FForm->Log()->EvtNum(*e) : QString("none");
}

void TSearchTest::FocusEvent(int num)
{
    TLogTreeModel* m = FForm->TreeModel();
    // Walks the rows until the one showing the picked event with that number; its ancestors are
    // expanded so the row is visible, and a missing event fails the test.
    for (QModelIndex i = m->NextRow({}, true); i.isValid(); i = m->NextRow(i, true))
        if (m->EventAt(i) == FForm->PickedEvent(size_t(num))) {
            for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                FForm->Tree()->expand(p);
            FForm->Tree()->setCurrentIndex(i);
            return;
        }
    QFAIL("no such row");
}

void TSearchTest::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("forward");
    // The columns are the text, the direction, the start, the event expected ("none" for the
    // not-found message) and the text the pane should select.
    QTest::addColumn<int>("from"); // event number, -1 for no focused row
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("paneSelection");
    QTest::newRow("second occurrence in the same event") << "foo" << true << 0 << "66"
                                                         << "foo";
    QTest::newRow("forward from the last row misses") << "foo" << true << 66 << "none"
                                                      << "";
    QTest::newRow("backward from the last row") << "foo" << false << 66 << "0"
                                                << "foo";
    QTest::newRow("nested under collapsed rows") << "NEEDLE" << true << 0 << "2"
                                                 << "needle";
    // A hit in the method alone selects nothing in the pane.
    QTest::newRow("method only, A-Z folded") << "uppercase" << true << 0 << "3"
                                             << "";
    QTest::newRow("capital Cyrillic is not folded") << "ПРИВЕТ" << true << 0 << "none"
                                                    << "";
    QTest::newRow("Cyrillic as written") << "Привет" << true << 0 << "4"
                                         << "Привет";
    QTest::newRow("argument text is never searched") << "argonly" << true << 0 << "none"
                                                     << "";
    QTest::newRow("backward with no focused row tests the last row") << "end" << false << -1 << "66"
                                                                     << "end";
    QTest::newRow("forward with no focused row tests the first row") << "where" << true << -1 << "0"
                                                                     << "where";
}

void TSearchTest::find()
{
    QFETCH(QString, text);
    QFETCH(bool, forward);
    QFETCH(int, from);
    QFETCH(QString, found);
    QFETCH(QString, paneSelection);
    if (from >= 0)
        FocusEvent(from);
    else
        FForm->Tree()->selectionModel()->clearCurrentIndex();
    const QString before = Focused();
    FForm->FindEvent(text, forward);
    QVERIFY(WaitSearched(*FForm));
    // A miss shows one message and leaves the focus where it was.
    if (found == "none") {
        QCOMPARE(FMessages, QStringList{"Строка не найдена."});
        QCOMPARE(Focused(), before);
        return;
    }
    QVERIFY(FMessages.isEmpty());
    QCOMPARE(Focused(), found);
    // A hit is both current and selected, with the keyboard back on the tree.
    QVERIFY(FForm->Tree()->selectionModel()->isSelected(FForm->Tree()->currentIndex()));
    QVERIFY(FForm->Tree()->hasFocus());
    QCOMPARE(FForm->SynEdit->selectedText(), paneSelection);
}

void TSearchTest::findAgainAndCentre()
{
    FocusEvent(0);
    FForm->cbFind->setEditText("fill");
    FForm->Tree()->setFocus();
    // From event 0 each F3 finds the next filler: the first is event 6, so the 30th is 6 + 29 =
    // 35.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(FForm->Tree(), Qt::Key_F3);
        QVERIFY(WaitSearched(*FForm));
    }
    QCOMPARE(Focused(), QString("35"));
    const QRect r = FForm->Tree()->visualRect(FForm->Tree()->currentIndex());
    // The hit row's bottom sits at half the viewport height, so it is centred just above the
    // middle.
    QCOMPARE(r.bottom() + 1, FForm->Tree()->viewport()->height() / 2);
    // Shift+F3 searches backward, one filler back.
    QTest::keyClick(FForm->Tree(), Qt::Key_F3, Qt::ShiftModifier);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(Focused(), QString("34"));
}

void TSearchTest::history()
{
    FForm->FindEvent("foo", true);
    QVERIFY(WaitSearched(*FForm));
    // FOO folds to foo, so it adds no entry; history keeps one of each text in the order first
    // searched.
    FForm->FindEvent("FOO", true);
    QVERIFY(WaitSearched(*FForm));
    FForm->FindEvent("needle", true);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(FForm->FindHistory(), (QStringList{"foo", "needle"}));
}

void TSearchTest::emptyTree()
{
    // All types unchecked and the view rebuilt leave the tree empty.
    static_cast<TFilterForm*>(FForm->findChild<TFilterForm*>())->CheckAll(false);
    FForm->RebuildView(false);
    FForm->cbFind->setEditText("foo");
    QTest::keyClick(FForm->Tree(), Qt::Key_F3);
    QVERIFY(WaitSearched(*FForm));
    // Searching an empty tree gives no message and records no history.
    QVERIFY(FMessages.isEmpty());
    QVERIFY(FForm->FindHistory().isEmpty());
}

void TSearchTest::boxKeys()
{
    FocusEvent(0);
    FForm->cbFind->setFocus();
    // Return or Shift+Return with an empty box searches nothing and records nothing.
    FForm->cbFind->setEditText("");
    QTest::keyClick(FForm->cbFind, Qt::Key_Return);
    QVERIFY(WaitSearched(*FForm));
    QTest::keyClick(FForm->cbFind, Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(WaitSearched(*FForm));
    QVERIFY(FForm->FindHistory().isEmpty());
    FForm->cbFind->setEditText("needle");
    QTest::keyClick(FForm->cbFind, Qt::Key_Return);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(Focused(), QString("2"));
    FForm->cbFind->setFocus();
    FForm->cbFind->setEditText("where");
    // Shift+Return searches backward from event 2 to event 0.
    QTest::keyClick(FForm->cbFind, Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(Focused(), QString("0"));
    // Ctrl+Return adds no entry, leaving needle and where as the history.
    QTest::keyClick(FForm->cbFind, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(FForm->FindHistory(), (QStringList{"needle", "where"}));
}

void TSearchTest::marks()
{
    TLogTreeView* tree = FForm->Tree();
    FocusEvent(2);
    // Space toggles a mark: event 5 is marked, unmarked and marked again, leaving marks on 2, 3
    // and 5.
    QTest::keyClick(tree, Qt::Key_Space);
    FocusEvent(5);
    QTest::keyClick(tree, Qt::Key_Space);
    QTest::keyClick(tree, Qt::Key_Space);
    QVERIFY(!FForm->IsMarked(FForm->Picked()[5]));
    QTest::keyClick(tree, Qt::Key_Space);
    FocusEvent(3);
    QTest::keyClick(tree, Qt::Key_Space);
    FocusEvent(0);
    // Alt+Down steps to the next marked row in tree order, and Alt+Up to the previous one.
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(Focused(), QString("2"));
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(Focused(), QString("3"));
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(Focused(), QString("5"));
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier); // no wrap-around
    QCOMPARE(Focused(), QString("5"));
    QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(Focused(), QString("3"));
    // Shift+Space clears the top-level marks only.
    QTest::keyClick(tree, Qt::Key_Space, Qt::ShiftModifier);
    QVERIFY(!FForm->IsMarked(FForm->Picked()[3]) && !FForm->IsMarked(FForm->Picked()[5]));
    // Event 2 is nested, so Shift+Space leaves its mark.
    QVERIFY(FForm->IsMarked(FForm->Picked()[2]));
    FocusEvent(0);
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(Focused(), QString("2"));
    QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier); // nothing before
    QCOMPARE(Focused(), QString("2"));
}

void TSearchTest::marksAcrossViews()
{
    QTest::mouseClick(FForm->tbViewList, Qt::LeftButton);
    // In the list view the third row is event 2.
    FForm->Tree()->setCurrentIndex(FForm->TreeModel()->index(2, 0));
    QTest::keyClick(FForm->Tree(), Qt::Key_Space);
    QTest::mouseClick(FForm->tbViewTree, Qt::LeftButton);
    QVERIFY(FForm->IsMarked(FForm->Picked()[2]));
    // A mark under a row whose children were never created is not reached...
    QTest::keyClick(FForm->Tree(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(Focused(), QString("0"));
    // ...until its rows exist.
    FForm->Tree()->expandAll();
    FForm->Tree()->collapseAll();
    QTest::keyClick(FForm->Tree(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(Focused(), QString("2"));
    // Stepping to a nested mark expands its parent so the row shows.
    QVERIFY(FForm->Tree()->isExpanded(FForm->Tree()->currentIndex().parent()));
}

void TSearchTest::extraModifiersDoNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::newRow("Ctrl+F3") << int(Qt::Key_F3) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Shift+F3") << int(Qt::Key_F3) << int(Qt::AltModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Shift+Down")
        << int(Qt::Key_Down) << int(Qt::AltModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier | Qt::ControlModifier);
}

void TSearchTest::extraModifiersDoNothing()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    // A mark on 3 and text in the box give each key something it could change.
    FForm->SetMarked(FForm->Picked()[3], true);
    FForm->cbFind->setEditText("foo");
    FocusEvent(0);
    FForm->Tree()->setFocus();
    QTest::keyClick(FForm->Tree(), Qt::Key(key), Qt::KeyboardModifiers(mods));
    // With an extra modifier no search runs, no mark is set or cleared and no message shows.
    QVERIFY(FForm->FindHistory().isEmpty());
    QVERIFY(!FForm->IsMarked(FForm->Picked()[0]));
    QVERIFY(FForm->IsMarked(FForm->Picked()[3]));
    QVERIFY(FMessages.isEmpty());
}

void TSearchTest::drops()
{
    // A drag is taken only from the pane's viewport; the tree or nothing is refused.
    QVERIFY(FForm->cbFindDragOver(FForm->SynEdit->viewport()));
    QVERIFY(!FForm->cbFindDragOver(FForm->Tree()));
    QVERIFY(!FForm->cbFindDragOver(nullptr));
    FForm->SynEdit->setText("select a, b\r\nfrom t");
    FForm->SynEdit->setSelection(0, 7, 1, 4);
    // The drop fills the box with the selection and focuses it, without searching.
    FForm->cbFindDragDrop();
    QCOMPARE(FForm->cbFind->currentText(), FForm->SynEdit->selectedText());
    QVERIFY(FForm->cbFind->hasFocus());
    QVERIFY(FForm->FindHistory().isEmpty());
}

void TSearchTest::treeOrderNotFileOrder_data()
{
    // The rows come from a shared helper, so they hold forward, from and found only.
    TreeOrderSearches();
}

void TSearchTest::treeOrderNotFileOrder()
{
    QFETCH(bool, forward);
    QFETCH(int, from);
    QFETCH(QString, found);
    FForm->LoadLogFile(WriteTraceFile(FDir, TreeOrderEvents(), "tree.rti"));
    QVERIFY(WaitLoaded(*FForm));
    FocusEvent(from);
    FForm->FindEvent("needle", forward);
    QVERIFY(WaitSearched(*FForm));
    // On a miss the focus stays on the starting event and one message shows.
    QCOMPARE(Focused(), found == "none" ? QString::number(from) : found);
    QCOMPARE(FMessages.size(), found == "none" ? 1 : 0);
}

// What was found in one file or one filtered view is never a hit in another
// of the same size.
void TSearchTest::hitsFollowTheView()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, {{.Msg = "x"}, {.Msg = "foo"}}, "first.rti"));
    QVERIFY(WaitLoaded(*FForm));
    FForm->FindEvent("foo", true);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(Focused(), QString("1"));
    // Same event count as the first file, but with no foo.
    FForm->LoadLogFile(WriteTraceFile(FDir, {{.Msg = "x"}, {.Msg = "y"}}, "second.rti"));
    QVERIFY(WaitLoaded(*FForm));
    FForm->FindEvent("foo", true);
    QVERIFY(WaitSearched(*FForm));
    // The earlier hit at event 1 is not reused in the new file.
    QCOMPARE(FMessages, QStringList{"Строка не найдена."});
    QCOMPARE(Focused(), QString("0"));

    FMessages.clear();
    FForm->LoadLogFile(WriteTraceFile(FDir,
                                      {{.Type = "A", .Msg = "x"},
                                       {.Type = "A", .Msg = "y"},
                                       {.Type = "B", .Msg = "z"},
                                       {.Type = "B", .Msg = "foo"}},
                                      "types.rti"));
    QVERIFY(WaitLoaded(*FForm));
    auto* filter = FForm->findChild<TFilterForm*>();
    // Unchecking the first type leaves the two B events, one holding foo.
    filter->EvtTypeList->item(0)->setCheckState(Qt::Unchecked);
    FForm->RebuildView(false);
    FForm->FindEvent("foo", true);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(Focused(), QString("3"));
    filter->EvtTypeList->item(0)->setCheckState(Qt::Checked);
    // Now only the A events show: the same size as before, but with no foo.
    filter->EvtTypeList->item(1)->setCheckState(Qt::Unchecked);
    FForm->RebuildView(false);
    FForm->FindEvent("foo", true);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(FMessages, QStringList{"Строка не найдена."});
    QCOMPARE(Focused(), QString("0"));
}

// A search's pass runs while the window goes on taking keys; Esc stops it,
// and the focus and the row stay.
void TSearchTest::stopByEsc()
{
    FForm->SearchProgressDelayMs = 0; // every search counts as long
    FocusEvent(0);
    // Saved to show that a search that finishes leaves the status as it was.
    const QString count = FForm->StatusText();
    QLineEdit* box = FForm->cbFind->lineEdit();
    FForm->cbFind->setEditText("foo");
    box->setFocus();
    QWidget* focus = FForm->focusWidget();
    // Both keys are posted, so they wait in the queue and arrive during the search: x goes into
    // the box, then Esc stops the search.
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, "x"));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    FForm->FindEvent("foo", true);
    QVERIFY(WaitSearched(*FForm));
    QCOMPARE(FForm->StatusText(), QString("Поиск прерван."));
    QVERIFY(FMessages.isEmpty());
    QCOMPARE(Focused(), QString("0"));
    QCOMPARE(FForm->focusWidget(), focus);
    QCOMPARE(FForm->cbFind->currentText(), QString("foox")); // typed meanwhile

    // Not stopped: the hit, and the status as it was.
    FForm->FindEvent("foo", true);
    QVERIFY(WaitSearched(*FForm));
    // Without the Esc the search runs to its hit at event 66.
    QCOMPARE(Focused(), QString("66"));
    QCOMPARE(FForm->StatusText(), count);
}

QTEST_MAIN(TSearchTest)
#include "search_test.moc"
