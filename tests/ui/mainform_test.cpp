// SPDX-License-Identifier: GPL-3.0-or-later

#include "filter/filterform.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "synedit.h"
#include "tracetext.h"
#include "waitload.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

// The tree as text: each row's EvtNum, children in parentheses, "+" for an
// expand button. Expands every row to see all of it.
QString Shape(TMainForm& form, const QModelIndex& parent = {})
{
    QAbstractItemModel* m = form.TreeModel();
    QStringList rows;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 5, parent);
        QString s = i.data().toString();
        const QModelIndex i0 = i.siblingAtColumn(0);
        if (m->hasChildren(i0)) s += "(" + Shape(form, i0) + ")";
        rows << s;
    }
    return rows.join(',');
}

// Counts the showings of a file dialog and closes each one as soon as it
// shows, after looking at it if asked to.
struct TDialogCloser : QObject
{
    // The window makes its open dialog when first asked for: any that shows.
    explicit TDialogCloser(std::function<void(QFileDialog*)> look = {}) : Look(std::move(look))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* dialog = qobject_cast<QFileDialog*>(o);
        if (dialog && e->type() == QEvent::Show) {
            ++Shows;
            QTimer::singleShot(0, dialog, [this, dialog] {
                if (Look) Look(dialog);
                dialog->reject();
            });
        }
        return false;
    }
    std::function<void(QFileDialog*)> Look;
    int Shows = 0;
};

// Leaves the application without a focus control as a letter key passes a
// widget, as X11 does for a moment after a modal dialog closes.
struct TFocusThief : QObject
{
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_O)
            QApplication::setActiveWindow(nullptr);
        return false;
    }
};

// A key press as X11 reports it: the layout's key, the physical keycode.
void PressNative(QWidget* w, int key, Qt::KeyboardModifiers mods, quint32 keycode, quint32 vk)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, keycode, vk, 0);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, keycode, vk, 0);
    QApplication::sendEvent(w, &release);
}

} // namespace

class TMainFormTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void treeShape_data();
    void treeShape();
    void fitsTheScreen();
    void listView();
    void modelTester();
    void accessibleNames();
    void filterRebuild();
    void filterCancelKeepsMarks();
    void loadErrorKeepsEvents();
    void expandCollapse();
    void windowKeys_data();
    void windowKeys();
    void headerAndColours();
    void keysActOnceWhateverTheFocus();
    void openDialogOffersLastFile();
    void cyrillicLayout_data();
    void cyrillicLayout();
    void filterEnterKey_data();
    void filterEnterKey();
    void captionKeepsColons();
    void loadFailures_data();
    void loadFailures();
    void loadShowsItIsWorking();
    void focusedRowColours();
    void fitWidthShowsWholeText();
    void durationInSight();
    void landingsAndNotes();

private:
    QTemporaryDir FDir;
};

void TMainFormTest::init()
{
    QVERIFY(OpenMainWindow());
}

void TMainFormTest::cleanup()
{
    CloseMainWindow();
}

void TMainFormTest::treeShape_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QString>("shape");
    QTest::newRow("1,2,3,2,1") << QList<int>{1, 2, 3, 2, 1} << "0(1(2),3),4";
    QTest::newRow("level skips a step") << QList<int>{1, 3, 2} << "0";
    QTest::newRow("shallower does not end the scan")
        << QList<int>{1, 2, 3, 1, 3, 2} << "0(1(2,4)),3";
    QTest::newRow("deeper levels before the first root") << QList<int>{2, 3, 1} << "2";
    QTest::newRow("zero and negative levels") << QList<int>{0, -1, 1, 0} << "2";
    QTest::newRow("flat") << QList<int>{1, 1, 1} << "0,1,2";
    QTest::newRow("empty") << QList<int>{} << "";
}

void TMainFormTest::treeShape()
{
    QFETCH(QList<int>, levels);
    QFETCH(QString, shape);
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels(levels)));
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(Shape(*FForm), shape);
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: %1").arg(levels.size()));
    QCOMPARE(FForm->windowTitle(), QString("DoviVov - t.rti"));
    if (!levels.isEmpty() && !shape.isEmpty()) {
        QCOMPARE(FForm->Tree()->currentIndex().row(), 0);
        QVERIFY(FForm->Tree()->selectionModel()->isRowSelected(0, {}));
        QVERIFY(FForm->Tree()->hasFocus());
    }
}

void TMainFormTest::listView()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1, 3, 0, 2})));
    QVERIFY(WaitLoaded(*FForm));
    QTest::mouseClick(FForm->tbViewList, Qt::LeftButton);
    QCOMPARE(FForm->ViewStyle(), vsList);
    QCOMPARE(Shape(*FForm), QString("0,1,2,3"));
    QVERIFY(!FForm->tbExpand->isEnabled());
    QVERIFY(!FForm->tbCollapse->isEnabled());
    QVERIFY(!FForm->Tree()->rootIsDecorated());
    QTest::mouseClick(FForm->tbViewTree, Qt::LeftButton);
    QCOMPARE(Shape(*FForm), QString("0"));
    QVERIFY(FForm->tbExpand->isEnabled());
    QVERIFY(FForm->tbViewTree->isChecked() && !FForm->tbViewList->isChecked());
}

void TMainFormTest::modelTester()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1, 2, 3, 2, 3, 3, 1, 2, 1, 1, 2})));
    QVERIFY(WaitLoaded(*FForm));
    QAbstractItemModelTester tester(FForm->TreeModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    FForm->tbExpandClick();
    FForm->tbCollapseClick();
    FForm->RebuildView(true);
    // Walks in tree order visit every shown row once, both ways.
    TLogTreeModel* m = FForm->TreeModel();
    QStringList forward, backward;
    for (QModelIndex i = m->NextRow({}, true); i.isValid(); i = m->NextRow(i, true))
        forward << i.siblingAtColumn(5).data().toString();
    for (QModelIndex i = m->LastRow(true); i.isValid(); i = m->PrevRow(i, true))
        backward.prepend(i.siblingAtColumn(5).data().toString());
    QCOMPARE(forward.join(','), QString("0,1,2,3,4,5,6,7,8,9,10"));
    QCOMPARE(backward, forward);
}

void TMainFormTest::filterRebuild()
{
    QList<TTestEvent> events = {{1, "A"}, {2, "B"}, {3, "C"}, {2, "b"}, {3, "C"}, {1, ""}};
    FForm->LoadLogFile(WriteTraceFile(FDir, events));
    QVERIFY(WaitLoaded(*FForm));
    QStringList items;
    for (int i = 0; i < FFilter->EvtTypeList->count(); ++i)
        items << FFilter->EvtTypeList->item(i)->text();
    QCOMPARE(items, (QStringList{"<Empty>", "A", "B", "C"}));
    QCOMPARE(FFilter->CheckedTypes(), items);

    // Without B the level-3 events have no level-2 parent: row 0 loses its button.
    FFilter->EvtTypeList->item(2)->setCheckState(Qt::Unchecked);
    FForm->RebuildView(false);
    QCOMPARE(Shape(*FForm), QString("0,5"));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 4"));

    FFilter->EvtTypeList->item(0)->setCheckState(Qt::Unchecked);
    FForm->RebuildView(false);
    QCOMPARE(Shape(*FForm), QString("0"));

    QVERIFY(FForm->SynEdit->SeparatorLines() > 0);
    FFilter->btnUbCheckClick();
    FForm->RebuildView(false);
    QCOMPARE(Shape(*FForm), QString());
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 0"));
    QVERIFY(!FForm->FocusedEvent());
    // The pane is empty, its separator line gone with the text.
    QVERIFY(FForm->SynEdit->text().isEmpty());
    QCOMPARE(FForm->SynEdit->SeparatorLines(), 0);
}

void TMainFormTest::filterCancelKeepsMarks()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, QList<TTestEvent>{{1, "A"}, {1, "B"}}));
    QVERIFY(WaitLoaded(*FForm));
    // Cancel: the change stays in the dialog but is not applied.
    QTimer::singleShot(0, this, [this] {
        FFilter->EvtTypeList->item(0)->setCheckState(Qt::Unchecked);
        QTest::keyClick(FFilter, Qt::Key_Escape);
    });
    FForm->tbFilterClick();
    QCOMPARE(Shape(*FForm), QString("0,1"));
    QCOMPARE(FFilter->CheckedTypes(), QStringList{"B"});
    // The next switch of view goes by the dialog's marks.
    QTest::mouseClick(FForm->tbViewTree, Qt::LeftButton);
    QCOMPARE(Shape(*FForm), QString("1"));
    // Enter applies.
    QTimer::singleShot(0, this, [this] {
        FFilter->btnCheckClick();
        QTest::keyClick(FFilter->EvtTypeList, Qt::Key_Return);
    });
    FForm->tbFilterClick();
    QCOMPARE(Shape(*FForm), QString("0,1"));
    // A new file brings its own types, all checked.
    FFilter->CheckAll(false);
    FForm->LoadLogFile(WriteTraceFile(FDir, QList<TTestEvent>{{1, "Z"}}, "u.rti"));
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FFilter->CheckedTypes(), QStringList{"Z"});
}

// Screen readers name every toolbar button by its hint, and the pane.
void TMainFormTest::accessibleNames()
{
    for (const QToolButton* b : FForm->MainToolBar->findChildren<QToolButton*>()) {
        if (b == FForm->ToolButton1) continue; // the empty spacer button
        const QAccessibleInterface* a =
            QAccessible::queryAccessibleInterface(const_cast<QToolButton*>(b));
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name),
                 b->toolTip().isEmpty() ? QString("Другие кнопки") : b->toolTip());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(FForm->SynEdit)->text(QAccessible::Name),
             QString("Текст события"));
}

void TMainFormTest::loadErrorKeepsEvents()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1, 1})));
    QVERIFY(WaitLoaded(*FForm));
    const QString path =
        WriteTraceBytes(FDir,
                        "2026-03-14 10:22:31.123\tINFO\tT\tC\tM\t1\t7\tS\t0\t0\r\nx\r\n"
                        "2026-03-14 10:22:31.123\tINFO\tT\tC\tM\t1\t2\tS\t0\r\n",
                        "bad.rti");
    FForm->LoadLogFile(path);
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FMessages, QStringList{"Неверный формат файла."});
    QCOMPARE(Shape(*FForm), QString("7"));
    QCOMPARE(FForm->windowTitle(), QString("DoviVov - bad.rti"));

    // Met after many pieces were shown: every event before it stays, with
    // the focus and the mark set meanwhile, and it is told once.
    FMessages.clear();
    QByteArray many = TraceBytes(EventsAtLevels(QList<int>(300, 1)));
    many += "2026-03-14 10:22:31.123\tINFO\tT\tC\tM\t1\t2\tS\t0\r\nx\r\n";
    FForm->LoadOptions.FirstPieceBytes = FForm->LoadOptions.MostPieceBytes = 2048;
    connect(FForm, &TMainForm::LoadPieceShown, this, [&] {
        if (FForm->IsLoading() && FForm->Tree()->currentIndex().row() == 0) {
            FForm->Tree()->setCurrentIndex(FForm->TreeModel()->index(3, 0));
            FForm->ToggleMark();
        }
    });
    FForm->LoadLogFile(WriteTraceBytes(FDir, many, "late.rti"));
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FMessages, QStringList{"Неверный формат файла."});
    QCOMPARE(FForm->TreeModel()->rowCount(), 300);
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 300"));
    QCOMPARE(FForm->Tree()->currentIndex().row(), 3);
    QVERIFY(FForm->IsMarked(3));
    FForm->LoadOptions = {};

    FMessages.clear();
    FForm->LoadLogFile(FDir.filePath("missing.rti"));
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FMessages.size(), 1);
    QVERIFY(FMessages[0].contains("missing.rti"));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 0"));
    QCOMPARE(FForm->windowTitle(), QString("DoviVov - missing.rti"));
}

void TMainFormTest::expandCollapse()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1, 2, 3, 2, 1, 2})));
    QVERIFY(WaitLoaded(*FForm));
    TLogTreeView* tree = FForm->Tree();
    TLogTreeModel* m = FForm->TreeModel();
    const QModelIndex row0 = m->index(0, 0);
    const QModelIndex row1 = m->index(1, 0);
    // F4 on the focused row expands its whole subtree, and nothing else.
    QTest::keyClick(tree, Qt::Key_F4);
    QVERIFY(tree->isExpanded(row0));
    QVERIFY(tree->isExpanded(m->index(0, 0, row0)));
    QVERIFY(!tree->isExpanded(row1));
    // With extra modifiers F4 does nothing.
    tree->setCurrentIndex(row1);
    QTest::keyClick(tree, Qt::Key_F4, Qt::ShiftModifier);
    QVERIFY(!tree->isExpanded(row1));

    FForm->tbExpandClick();
    QVERIFY(tree->isExpanded(row1));
    // Leaves are not kept as open rows.
    const QModelIndex leaf = m->index(0, 0, m->index(0, 0, row0));
    QVERIFY(!m->hasChildren(leaf) && !tree->isExpanded(leaf));
    // Collapse all from a deep row: the focus goes to the top-level row it
    // was under, in the same column, selected and shown in the pane; the
    // columns stay.
    tree->setCurrentIndex(leaf.siblingAtColumn(2));
    tree->setColumnWidth(2, 123);
    FForm->tbCollapseClick();
    QVERIFY(!tree->isExpanded(row0) && !tree->isExpanded(row1));
    QCOMPARE(tree->currentIndex(), row0.siblingAtColumn(2));
    QVERIFY(tree->selectionModel()->isRowSelected(0, {}));
    QCOMPARE(FForm->FocusedEvent(), FForm->PickedEvent(0));
    QVERIFY(FForm->SynEdit->text().contains(QStringLiteral("select 0")));
    QCOMPARE(tree->columnWidth(2), 123);
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(tree->currentIndex().row(), 1);
    tree->expand(row0);
    QVERIFY(!tree->isExpanded(m->index(0, 0, row0)));
    // Collapsing the row the focus is under moves it up to that row.
    tree->expand(m->index(0, 0, row0));
    tree->setCurrentIndex(leaf);
    tree->collapse(row0);
    QCOMPARE(tree->currentIndex(), row0);

    // The menu item follows the focused row.
    tree->setCurrentIndex(m->index(1, 0, row0));
    FForm->mnVTPopup();
    QVERIFY(!FForm->mnExpandNode->isEnabled());
    tree->setCurrentIndex(row0);
    FForm->mnVTPopup();
    QVERIFY(FForm->mnExpandNode->isEnabled());
}

void TMainFormTest::windowKeys_data()
{
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("moves");
    QTest::newRow("Ctrl+F") << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+F") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Alt+Ctrl+F") << int(Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("F") << int(Qt::NoModifier) << false;
}

void TMainFormTest::windowKeys()
{
    QFETCH(int, mods);
    QFETCH(bool, moves);
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1})));
    QVERIFY(WaitLoaded(*FForm));
    FForm->activateWindow();
    FForm->Tree()->setFocus();
    // The tree still gets the key after the window has acted on it.
    struct TSpy : QObject
    {
        int Keys = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            Keys += e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F;
            return false;
        }
    } spy;
    FForm->Tree()->installEventFilter(&spy);
    QTest::keyClick(FForm->Tree(), Qt::Key_F, Qt::KeyboardModifiers(mods));
    QCOMPARE(spy.Keys, 1);
    QCOMPARE(FForm->cbFind->hasFocus() ||
                 QApplication::focusWidget() == static_cast<QWidget*>(FForm->cbFind->lineEdit()),
             moves);
    // Ctrl+E does nothing while the query button is disabled.
    QTest::keyClick(FForm->Tree(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(!FForm->tbQueryExec->isEnabled());
}

void TMainFormTest::headerAndColours()
{
    QList<TTestEvent> events = {{.Type = "A", .EvtLevel = "INFO"},
                                {.Type = "A", .EvtLevel = "FINE"},
                                {.Type = "A", .EvtLevel = "FINER"},
                                {.Type = "A", .EvtLevel = "info"}};
    FForm->LoadLogFile(WriteTraceFile(FDir, events));
    QVERIFY(WaitLoaded(*FForm));
    QHeaderView* h = FForm->Tree()->header();
    QStringList shown;
    for (int pos = 0; pos < h->count(); ++pos)
        if (!h->isSectionHidden(h->logicalIndex(pos)))
            shown << FForm->TreeModel()
                         ->headerData(h->logicalIndex(pos), Qt::Horizontal, Qt::DisplayRole)
                         .toString();
    QCOMPARE(shown,
             (QStringList{"Номер", "Метод", "Время", "Тип", "Класс", "TID", "Длительность"}));

    // Level colours, read from the painted "Метод" cells; row 3 is marked.
    FForm->SetMarked(FForm->Picked()[3], true);
    FForm->Tree()->clearSelection();
    FForm->Tree()->viewport()->update();
    const QImage img = FForm->Tree()->viewport()->grab().toImage();
    const QList<QColor> expected = {QColor(0, 0, 0), QColor(0, 0, 128), QColor(0, 0, 255),
                                    QColor(0, 170, 255)};
    const int x0 = h->sectionViewportPosition(1), x1 = x0 + h->sectionSize(1);
    for (int row = 0; row < 4; ++row) {
        bool found = false;
        for (int y = row * 18; y < row * 18 + 18 && !found; ++y)
            for (int x = x0; x < x1 && !found; ++x)
                found = img.pixelColor(x, y) == expected[row];
        QVERIFY2(found, qPrintable(QString("row %1").arg(row)));
    }
    // The mark fills the row, also in a column without text.
    const int xTid = h->sectionViewportPosition(4) + 2;
    QCOMPARE(img.pixelColor(xTid, 3 * 18 + 2), QColor(192, 252, 103));
    QCOMPARE(img.pixelColor(xTid, 2 * 18 + 2), FForm->Tree()->palette().color(QPalette::Base));
}

void TMainFormTest::keysActOnceWhateverTheFocus()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1, 1, 1})));
    QVERIFY(WaitLoaded(*FForm));
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    TLogTreeView* tree = FForm->Tree();
    tree->setFocus();
    TDialogCloser closer;
    // Ctrl+O opens the dialog once, although the ignored key travels on up
    // to the window when the application has no focus control.
    TFocusThief thief;
    tree->parentWidget()->installEventFilter(&thief);
    QTest::keyClick(tree, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(closer.Shows, 1);
    tree->parentWidget()->removeEventFilter(&thief);
    // With no focus control in the application, the tree's keys still act.
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!QApplication::focusWidget());
    QTest::keyClick(tree, Qt::Key_Space);
    QVERIFY(FForm->IsMarked(FForm->Picked()[0]));
    // Nor do they wait for a control of another window that holds the focus.
    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Space);
    QVERIFY(FForm->IsMarked(FForm->Picked()[1]));
    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(FForm->cbFind->isAncestorOf(FForm->focusWidget()) ||
            FForm->focusWidget() == FForm->cbFind);
}

// The open dialog is not made before it is asked for (made, it would list
// its folder while the first trace loads); then it offers the file opened
// last, its name selected by the time the field has the focus, so that the
// first key typed replaces it.
void TMainFormTest::openDialogOffersLastFile()
{
    const QString path = WriteTraceFile(FDir, EventsAtLevels({1, 1}), "last.rti");
    FForm->LoadFromCommandLine(path);
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(!FForm->findChild<QFileDialog*>());
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    QString folder, offered, typed;
    TDialogCloser closer([&](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || !QTest::qWaitFor([name] { return name->hasFocus(); })) return;
        folder = dialog->directory().absolutePath();
        offered = name->text();
        QTest::keyClick(name, Qt::Key_X);
        typed = name->text();
    });
    FForm->tbOpenFileClick();
    QCOMPARE(closer.Shows, 1);
    QCOMPARE(folder, QFileInfo(path).absolutePath());
    QCOMPARE(offered, QStringLiteral("last.rti"));
    QCOMPARE(typed, QStringLiteral("x"));
}

void TMainFormTest::cyrillicLayout_data()
{
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("opens");
    QTest::newRow("Ctrl") << int(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+Shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << 0;
}

// Under a Russian layout the O and F keys report the letters Щ and А; the
// window goes by the physical keys (X11 keycodes 32 and 41, Windows' virtual
// keys O and F).
void TMainFormTest::cyrillicLayout()
{
    QFETCH(int, mods);
    QFETCH(int, opens);
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1})));
    QVERIFY(WaitLoaded(*FForm));
    TLogTreeView* tree = FForm->Tree();
    tree->setFocus();
    TDialogCloser closer;
    PressNative(tree, 0x0429, Qt::KeyboardModifiers(mods), 32, 'O');
    QCOMPARE(closer.Shows, opens);
    tree->setFocus();
    PressNative(tree, 0x0410, Qt::KeyboardModifiers(mods), 41, 'F');
    QCOMPARE(FForm->cbFind->isAncestorOf(FForm->focusWidget()) ||
                 FForm->focusWidget() == FForm->cbFind,
             opens == 1);
}

void TMainFormTest::filterEnterKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("result"); // -1: the dialog stays open
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("list") << "EvtTypeList" << int(QDialog::Accepted) << QStringList{"A"};
    QTest::newRow("Отмена") << "btnCancel" << int(QDialog::Rejected) << QStringList{"A"};
    QTest::newRow("Применить") << "btnOK" << int(QDialog::Accepted) << QStringList{"A"};
    QTest::newRow("Пометить все") << "btnCheck" << -1 << QStringList{"A", "B"};
    QTest::newRow("Очистить все") << "btnUbCheck" << -1 << QStringList{};
}

// Enter presses the button that has the focus; "Применить" only while no
// other button has it.
void TMainFormTest::filterEnterKey()
{
    QFETCH(QString, focus);
    QFETCH(int, result);
    QFETCH(QStringList, checked);
    FForm->LoadLogFile(WriteTraceFile(FDir, QList<TTestEvent>{{1, "A"}, {1, "B"}}));
    QVERIFY(WaitLoaded(*FForm));
    FFilter->EvtTypeList->item(1)->setCheckState(Qt::Unchecked);
    QWidget* target = focus == "EvtTypeList" ? static_cast<QWidget*>(FFilter->EvtTypeList)
                      : focus == "btnCancel" ? FFilter->btnCancel
                      : focus == "btnOK"     ? FFilter->btnOK
                      : focus == "btnCheck"  ? FFilter->btnCheck
                                             : FFilter->btnUbCheck;
    int closed = -1;
    connect(FFilter, &QDialog::finished, this, [&closed](int r) { closed = r; });
    FFilter->show();
    FFilter->activateWindow();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(closed, result);
    QCOMPARE(FFilter->CheckedTypes(), checked);
    FFilter->hide();
}

void TMainFormTest::captionKeepsColons()
{
#ifdef Q_OS_WIN
    QSKIP("A Windows file name cannot hold a colon.");
#endif
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1}), "run 10:22.rti"));
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FForm->windowTitle(), QString("DoviVov - run 10:22.rti"));
}

void TMainFormTest::loadFailures_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");
    const QString tooLarge = "Файл слишком велик: для его загрузки не хватает памяти.";
    QTest::newRow("out of memory") << 0 << tooLarge;
    QTest::newRow("length") << 1 << tooLarge;
    QTest::newRow("other") << 2 << "something broke";
    QTest::newRow("not an exception class") << 3 << "Неизвестная ошибка";
}

// Whatever fails while reading, the old file is gone and the window says
// so consistently: the message, the new caption, no types, no events (also
// those of the pieces shown before the failure).
void TMainFormTest::loadFailures()
{
    QFETCH(int, failure);
    QFETCH(QString, message);
    FForm->LoadLogFile(WriteTraceFile(FDir, QList<TTestEvent>{{1, "A"}, {1, "B"}}));
    QVERIFY(WaitLoaded(*FForm));
    const QString huge = WriteTraceFile(FDir, EventsAtLevels(QList<int>(400, 1)), "huge.rti");
    FForm->LoadOptions.FirstPieceBytes = FForm->LoadOptions.MostPieceBytes = 2048;
    FForm->LoadOptions.Hook = [failure](qint64 from, qint64) {
        if (from < 8192) return; // the first pieces are shown
        if (failure == 0) throw std::bad_alloc();
        if (failure == 1) throw std::length_error("vector::reserve");
        if (failure == 2) throw std::runtime_error("something broke");
        throw 3;
    };
    int shown = 0;
    connect(FForm, &TMainForm::LoadPieceShown, this,
            [&] { shown = qMax(shown, FForm->TreeModel()->rowCount()); });
    FForm->LoadLogFile(huge);
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(shown > 0);
    QCOMPARE(FMessages, QStringList{message});
    QCOMPARE(FForm->windowTitle(), QString("DoviVov - huge.rti"));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 0"));
    QCOMPARE(FFilter->EvtTypeList->count(), 0);
    QCOMPARE(FForm->TreeModel()->rowCount(), 0);
    QVERIFY(FForm->SynEdit->text().isEmpty());
}

// A file streams in: the old rows and text are gone at once, the first
// rows show (the first focused, its event in the pane) with the lines read
// so far in the status while the rest is still being read, and the count
// of all events once it is read.
void TMainFormTest::loadShowsItIsWorking()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({1, 1})));
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(!FForm->SynEdit->text().isEmpty());
    const QString next = WriteTraceFile(FDir, EventsAtLevels(QList<int>(30000, 1)), "next.rti");
    FForm->LoadOptions.FirstPieceBytes = 4096;
    FForm->LoadOptions.MostPieceBytes = 256 << 10;
    int pieces = 0;
    bool checked = false;
    connect(FForm, &TMainForm::LoadPieceShown, this, [&] {
        if (++pieces > 1 || !FForm->IsLoading()) return;
        const int rows = FForm->TreeModel()->rowCount();
        QVERIFY(rows > 0 && rows < 30000);
        QCOMPARE(FForm->Tree()->currentIndex().row(), 0);
        QVERIFY(FForm->SynEdit->text().contains("select 0"));
        QVERIFY(FForm->StatusText().startsWith("Обработано строк: "));
        QVERIFY(FForm->LiveStatusText().contains("Esc"));
        checked = true;
    });
    FForm->LoadLogFile(next);
    QVERIFY(FForm->SynEdit->text().isEmpty());
    QCOMPARE(FForm->TreeModel()->rowCount(), 0);
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(checked);
    QVERIFY(pieces > 2);
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 30000"));
    QVERIFY(FForm->LiveStatusText().isEmpty());
}

// The focused tree's selected row: the level colour unchanged, the text
// included, under the blended highlight.
void TMainFormTest::focusedRowColours()
{
    FForm->LoadLogFile(WriteTraceFile(FDir, QList<TTestEvent>{{.Type = "A", .EvtLevel = "FINER"},
                                                              {.Type = "A", .EvtLevel = "FINER"}}));
    QVERIFY(WaitLoaded(*FForm));
    FForm->activateWindow();
    FForm->Tree()->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    QVERIFY(FForm->Tree()->hasFocus());
    const QImage img = FForm->Tree()->viewport()->grab().toImage();
    QHeaderView* h = FForm->Tree()->header();
    const auto colours = [&](int row) {
        QSet<QRgb> out;
        for (int y = row * 18; y < row * 18 + 18; ++y)
            for (int x = h->sectionViewportPosition(1);
                 x < h->sectionViewportPosition(1) + h->sectionSize(1); ++x)
                out.insert(img.pixel(x, y));
        return out;
    };
    QVERIFY(colours(0).contains(QColor(0, 0, 255).rgb()));
    // Away from the text, the selected row is the highlight blended over the
    // tree's background and nothing darker.
    QColor fill = TLogTreeView::FocusedHighlight();
    fill.setAlpha(96);
    QImage expected(1, 1, QImage::Format_RGB32);
    expected.fill(FForm->Tree()->palette().color(QPalette::Base));
    {
        QPainter p(&expected);
        p.fillRect(0, 0, 1, 1, fill);
    }
    const int xTid = h->sectionViewportPosition(4) + 2;
    QCOMPARE(img.pixelColor(xTid, 9), expected.pixelColor(0, 0));
}

// Fitting a column leaves every text of it whole, however its exact width
// falls between two pixels.
void TMainFormTest::fitWidthShowsWholeText()
{
    QList<TTestEvent> events;
    for (int n = 1; n <= 40; ++n) {
        const QString text = QString(n, QChar(u'W')) + "i";
        events << TTestEvent{.Type = text, .Method = text};
    }
    FForm->LoadLogFile(WriteTraceFile(FDir, events));
    QVERIFY(WaitLoaded(*FForm));
    TLogTreeView* tree = FForm->Tree();
    tree->resize(tree->width(), 40 * 18 + 40);
    for (int column : {1, 3}) {
        tree->resizeColumnToContents(column);
        const int width = tree->header()->sectionSize(column);
        for (int row = 0; row < 40; ++row) {
            const QModelIndex i = FForm->TreeModel()->index(row, column);
            const QString text = i.data().toString();
            const QFont font = i.data(Qt::FontRole).value<QFont>();
            // The room the row's text gets when drawn: 4 pixels off each
            // side, and the tree's indentation in the main column.
            const int room = width - 8 - (column == 1 ? tree->indentation() : 0);
            QVERIFY2(QFontMetrics(font).elidedText(text, Qt::ElideRight, room) == text,
                     qPrintable(QString("column %1, %2").arg(column).arg(text)));
        }
    }
}

// A screen smaller than the window's size at start (the test platform's is
// 800 x 600) takes the window whole, in the same proportions.
void TMainFormTest::fitsTheScreen()
{
    const QRect room = FForm->screen()->availableGeometry();
    QVERIFY(room.width() < 1484);
    FForm->FitToScreen();
    QVERIFY(FForm->width() + 8 <= room.width());
    QVERIFY(FForm->height() + 32 <= room.height());
    QVERIFY(FForm->minimumWidth() <= FForm->width());
    QVERIFY(qAbs(double(FForm->width()) / FForm->height() - 1484.0 / 889) < 0.01);
    const QList<int> sizes = FForm->Splitter1->sizes();
    QVERIFY(qAbs(double(sizes[0]) / (sizes[0] + sizes[1]) - 750.0 / 1481) < 0.01);
    QVERIFY(room.contains(FForm->geometry().topLeft()));
}

QTEST_MAIN(TMainFormTest)
// Every shown column, "Длительность" the last, lies inside the tree at the
// start, room for a scroll bar kept; the order stays.
void TMainFormTest::durationInSight()
{
    QList<TTestEvent> events;
    for (int i = 0; i < 200; ++i)
        events << TTestEvent{};
    FForm->LoadLogFile(WriteTraceFile(FDir, events));
    QVERIFY(WaitLoaded(*FForm));
    QHeaderView* h = FForm->Tree()->header();
    QCOMPARE(h->visualIndex(lcDuration), h->count() - 2); // SessionID, hidden, last
    QVERIFY(FForm->Tree()->verticalScrollBar()->isVisible());
    QVERIFY2(h->sectionViewportPosition(lcDuration) + h->sectionSize(lcDuration) <=
                 FForm->Tree()->viewport()->width(),
             qPrintable(QString::number(h->sectionViewportPosition(lcDuration))));
    QVERIFY(h->sectionSize(lcMethod) >= 150);
    QCOMPARE(h->sectionSize(lcEvtTime), 120);
}

// A timeline slice whose first event has no row lands on the nearest event
// that has one; a note from an earlier action goes with the next landing.
void TMainFormTest::landingsAndNotes()
{
    // Event 0 is two levels below nothing: picked, yet no row shows it.
    FForm->LoadLogFile(WriteTraceFile(FDir, EventsAtLevels({3, 1, 2, 1})));
    QVERIFY(WaitLoaded(*FForm));
    const QString count = FForm->StatusText();
    FForm->GoToEvent(0);
    QVERIFY(FForm->StatusText().contains(QStringLiteral("не входит в дерево")));
    FForm->TimelineBarClicked(0, 1);
    QCOMPARE(FForm->FocusedEvent(), &(*FForm->Log())[1]);
    QCOMPARE(FForm->StatusText(), count);

    FForm->GoToEvent(0);
    FForm->GoToEvent(2); // from the slowest calls, say
    QCOMPARE(FForm->FocusedEvent(), &(*FForm->Log())[2]);
    QCOMPARE(FForm->StatusText(), count);
}

#include "mainform_test.moc"
