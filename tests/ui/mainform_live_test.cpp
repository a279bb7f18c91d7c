// SPDX-License-Identifier: GPL-3.0-or-later

#include "callclock.h"
#include "filter/filterform.h"
#include "main/logtreemodel.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "paintedregion.h"
#include "synedit.h"
#include "waitload.h"

#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

struct TEvt
{
    int Level;
    QString Type = "A";
    int Thread = 12;
    QString Session = "S";
    int Ms = 123; // after 10:22:31
};

// Events numbered on from first: EvtNum is the event's position in the file.
QByteArray Events(const QList<TEvt>& events, int first = 0)
{
    QString text;
    for (int i = 0; i < events.size(); ++i) {
        text += QString("2026-03-14 %1\tINFO\t%2\tCls\tm\t%3\t%4\t%5\t0\t20\r\n")
                    .arg(QTime(10, 22, 31).addMSecs(events[i].Ms).toString("hh:mm:ss.zzz"))
                    .arg(events[i].Type)
                    .arg(events[i].Thread)
                    .arg(first + i)
                    .arg(events[i].Session);
        text += QString("@nestlevel=%1@\r\nselect %2\r\n").arg(events[i].Level).arg(first + i);
    }
    return text.toUtf8();
}

void Write(const QString& path, const QByteArray& bytes, bool append = false)
{
    QFile f(path);
    QVERIFY(f.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate)));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The tree as text: each row's EvtNum, children in parentheses, "+" for an
// expanded row. Reads only what is shown.
QString Shown(TMainForm& form, const QModelIndex& parent = {})
{
    QAbstractItemModel* m = form.TreeModel();
    QStringList rows;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        QString s = i.siblingAtColumn(5).data().toString();
        if (form.Tree()->isExpanded(i)) s += "+(" + Shown(form, i) + ")";
        rows << s;
    }
    return rows.join(',');
}

int EvtNum(const TOrvoEvent* e, TMainForm& form)
{
    return e ? form.Log()->EvtNum(*e).toInt() : -1;
}

QModelIndex Row(TMainForm& form, std::initializer_list<int> path)
{
    QModelIndex i;
    for (int r : path)
        i = form.TreeModel()->index(r, 0, i);
    return i;
}

void Focus(TMainForm& form, const QModelIndex& i)
{
    form.Tree()->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
}

} // namespace

class TMainFormLiveTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reloadKeepsTheView();
    void reloadAsNew_data();
    void reloadAsNew();
    void followAddsRows();
    void openCallRedrawn();
    void followWaitsForModal();
    void appendKeepsTheRows();
    void followsFromTheLastShownRow();
    void rebuiltWhenNestingChanges();
    void manyEventsAppended();
    void lastEventShownWhole();
    void changedWhileNotFollowing();
    void fileGoesAway_data();
    void fileGoesAway();
    void filterCancelledWhileFollowing();
    void loadWhileFollowing();
    void loadStoppedByEsc_data();
    void loadStoppedByEsc();
    void choicesWhileLoading_data();
    void choicesWhileLoading();
    void paneKeptWhenFocusedEventGrows();
    void openedFromCommandLine();
    void droppedFileOpens();
    void threadChoiceKept();

private:
    QString FPath;
    QTemporaryDir FDir;
};

void TMainFormLiveTest::init()
{
    QVERIFY(OpenMainWindow());
    FPath = FDir.filePath("live.rti");
    QVERIFY(!FForm->tbFollow->isChecked());
    QVERIFY(!FForm->tbFollow->toolTip().isEmpty());
}

void TMainFormLiveTest::cleanup()
{
    CloseMainWindow();
}

// An append-only reload keeps the view style, the filter's choices (new
// types checked), the marks, the expanded rows and the focused event.
void TMainFormLiveTest::reloadKeepsTheView()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1, "A"}, {2, "B"}, {1, "A"}, {2, "C"}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    FFilter->EvtTypeList->item(2)->setCheckState(Qt::Unchecked); // C
    FForm->RebuildView(false);
    FForm->Tree()->expand(Row(*FForm, {0}));
    Focus(*FForm, Row(*FForm, {0, 0}));
    FForm->ToggleMark();
    QCOMPARE(Shown(*FForm), QString("0+(1),2"));

    Write(FPath, Events({{2, "D"}, {1, "A"}, {2, "C"}}, 4), true);
    QTest::keyClick(FForm->Tree(), Qt::Key_F5);
    QCOMPARE(FFilter->CheckedTypes(), (QStringList{"A", "B", "D"}));
    QCOMPARE(Shown(*FForm), QString("0+(1),2,5"));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 1);
    QVERIFY(FForm->IsMarked(1));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 5"));
    QVERIFY(FForm->LiveStatusText().isEmpty());

    // The list view stays a list.
    FForm->tbViewList->click();
    Focus(*FForm, Row(*FForm, {1}));
    Write(FPath, Events({{1, "A"}}, 7), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FForm->ViewStyle(), vsList);
    QCOMPARE(FForm->TreeModel()->rowCount(), 6);
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 1);
}

void TMainFormLiveTest::reloadAsNew_data()
{
    QTest::addColumn<bool>("shorter");
    QTest::newRow("cut short") << true;
    QTest::newRow("rewritten") << false;
}

// A file that no longer starts with what was read loads as new, and says so.
void TMainFormLiveTest::reloadAsNew()
{
    QFETCH(bool, shorter);
    Write(FPath, "\xEF\xBB\xBF" + Events({{1, "A"}, {1, "B"}, {1, "A"}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    Focus(*FForm, Row(*FForm, {2}));
    FForm->ToggleMark();
    Write(FPath, "\xEF\xBB\xBF" + (shorter ? Events({{1, "Z"}})
                                           : Events({{1, "Z"}, {1, "Z"}, {1, "Z"}, {1, "Z"}})));
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FForm->TreeModel()->rowCount(), shorter ? 1 : 4);
    QCOMPARE(FFilter->CheckedTypes(), QStringList{"Z"});
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 0);
    for (qsizetype i = 0; i < FForm->Log()->Count(); ++i)
        QVERIFY(!FForm->IsMarked(i));
    QCOMPARE(FForm->LiveStatusText(),
             QString("Файл на диске заменён или укорочен — загружен заново"));
}

// Following adds rows in place: under a collapsed and an expanded parent,
// new top-level rows, and the end is followed only from the last row.
void TMainFormLiveTest::followAddsRows()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {2}, {1}, {2}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    FForm->tbFollow->click();
    QVERIFY(FForm->tbFollow->isChecked());
    FForm->Tree()->expand(Row(*FForm, {0}));
    Focus(*FForm, Row(*FForm, {1})); // the last row, collapsed
    QCOMPARE(Shown(*FForm), QString("0+(1),2"));

    Write(FPath, Events({{2}, {3}}, 4), true);
    QTRY_COMPARE_WITH_TIMEOUT(FForm->TreeModel()->rowCount(Row(*FForm, {1})), 2, 5000);
    QCOMPARE(Shown(*FForm), QString("0+(1),2"));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 2); // still the last row

    FForm->Tree()->expand(Row(*FForm, {1}));
    Focus(*FForm, FForm->TreeModel()->LastRow(false).siblingAtColumn(1)); // a cell of it
    Write(FPath, Events({{2}, {1}}, 6), true);
    QTRY_COMPARE_WITH_TIMEOUT(FForm->TreeModel()->rowCount(), 3, 5000);
    QCOMPARE(Shown(*FForm), QString("0+(1),2+(3,4,6),7"));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 7); // followed to the new end

    Focus(*FForm, Row(*FForm, {0}));
    Write(FPath, Events({{1}}, 8), true);
    QTRY_COMPARE_WITH_TIMEOUT(FForm->TreeModel()->rowCount(), 4, 5000);
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 0);
}

// Nothing is read on under a modal window (a database wait, a dialog): the
// file's growth is read once it has closed.
void TMainFormLiveTest::followWaitsForModal()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {1}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    FForm->tbFollow->click();
    QDialog modal(FForm);
    int rowsUnder = -1;
    QTimer::singleShot(0, &modal, [&] {
        Write(FPath, Events({{1}}, 2), true);
        QTest::qWait(1200); // the follow tick is due meanwhile
        rowsUnder = FForm->TreeModel()->rowCount();
        modal.accept();
    });
    modal.exec();
    QCOMPARE(rowsUnder, 2);
    QTRY_COMPARE_WITH_TIMEOUT(FForm->TreeModel()->rowCount(), 3, 5000);
}

// Rows read on are added to those there: nothing is reset, and the expanded
// rows, the selection, the current cell, the scrolling and the focus stay.
void TMainFormLiveTest::appendKeepsTheRows()
{
    QList<TEvt> events;
    for (int i = 0; i < 60; ++i)
        events << TEvt{1} << TEvt{2} << TEvt{3};
    events << TEvt{1}; // the last row, with no children yet
    Write(FPath, "\xEF\xBB\xBF" + Events(events));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    TLogTreeView* tree = FForm->Tree();
    tree->expand(Row(*FForm, {0}));
    tree->expand(Row(*FForm, {0, 0}));
    tree->expand(Row(*FForm, {30}));
    const QModelIndex current = Row(*FForm, {30, 0}).siblingAtColumn(lcEvtNum);
    tree->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    tree->verticalScrollBar()->setValue(300);
    FForm->cbFind->setFocus();
    QApplication::processEvents();
    QWidget* const focus = FForm->focusWidget();
    QVERIFY(focus && focus != tree);
    const int scroll = tree->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    const QString shown = Shown(*FForm);
    QSignalSpy resets(FForm->TreeModel(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(FForm->TreeModel(), &QAbstractItemModel::rowsInserted);

    // Children of the last row: it shows it has some, and its button opens it.
    Write(FPath, Events({{2}, {3}}, 181), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QApplication::processEvents();
    QCOMPARE(Shown(*FForm), shown);
    QCOMPARE(tree->currentIndex(), current);
    QCOMPARE(tree->selectionModel()->selectedRows(), QModelIndexList{current.siblingAtColumn(0)});
    QCOMPARE(tree->verticalScrollBar()->value(), scroll);
    QCOMPARE(FForm->focusWidget(), focus);
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 183"));
    const QModelIndex last = Row(*FForm, {60});
    tree->scrollTo(last);
    const QPoint button(tree->header()->sectionViewportPosition(lcMethod) + tree->indentation() / 2,
                        tree->visualRect(last).center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, button);
    QVERIFY(tree->isExpanded(last));
    QVERIFY(Shown(*FForm).endsWith(",180+(181)"));

    // A new top-level row, then children under an expanded row.
    Write(FPath, Events({{1}, {2}}, 183), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(!inserted.isEmpty());
    QVERIFY(Shown(*FForm).endsWith(",180+(181),183"));
    tree->expand(Row(*FForm, {61}));
    Write(FPath, Events({{2}}, 185), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(Shown(*FForm).endsWith(",180+(181),183+(184,185)"));
    QCOMPARE(tree->currentIndex(), current);
    QCOMPARE(resets.size(), 0);
}

// The end is followed from the last row the tree shows, also when the rows
// below it exist but are collapsed.
void TMainFormLiveTest::followsFromTheLastShownRow()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {1}, {2}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    TLogTreeView* tree = FForm->Tree();
    tree->expand(Row(*FForm, {1}));
    tree->collapse(Row(*FForm, {1}));
    Focus(*FForm, Row(*FForm, {1}));
    Write(FPath, Events({{1}}, 3), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 3);
}

// The last event, read while its header alone was written, turns out to be
// nested: the rows are built again, keeping what the user set up.
void TMainFormLiveTest::rebuiltWhenNestingChanges()
{
    const QByteArray all = Events({{1}, {2}, {1}, {2}, {1}});
    const qsizetype at = Events({{1}, {2}, {1}}).size();
    const qsizetype cut = all.indexOf("\r\n", at) + 2; // the fourth event's header
    Write(FPath, "\xEF\xBB\xBF" + all.left(cut));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    FForm->Tree()->expand(Row(*FForm, {0}));
    Focus(*FForm, Row(*FForm, {0, 0}));
    FForm->ToggleMark();
    QCOMPARE(Shown(*FForm), QString("0+(1),2,3"));
    QSignalSpy resets(FForm->TreeModel(), &QAbstractItemModel::modelAboutToBeReset);
    Write(FPath, all.mid(cut), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(!resets.isEmpty());
    QCOMPARE(Shown(*FForm), QString("0+(1),2,4"));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 1);
    QVERIFY(FForm->IsMarked(1));
}

// More events than the log had room for: they move in memory, and the rows
// follow them.
void TMainFormLiveTest::manyEventsAppended()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {2}, {1}, {2}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    FForm->Tree()->expand(Row(*FForm, {1}));
    Focus(*FForm, Row(*FForm, {1, 0})); // the last row shown
    QList<TEvt> more;
    for (int i = 0; i < 1500; ++i)
        more << TEvt{1} << TEvt{2};
    Write(FPath, Events(more, 4), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FForm->TreeModel()->rowCount(), 1502);
    QVERIFY(Shown(*FForm).startsWith("0,2+(3),4,6,"));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 3002);
}

// The focused last event, read while it was being written, is shown whole
// once it is read again.
void TMainFormLiveTest::lastEventShownWhole()
{
    const QByteArray all = Events({{1}, {1}});
    const qsizetype cut = all.size() - 8; // in the middle of "select 1"
    Write(FPath, "\xEF\xBB\xBF" + all.left(cut));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    Focus(*FForm, Row(*FForm, {1}));
    QVERIFY(!FForm->SynEdit->text().contains("selec"));
    Write(FPath, all.mid(cut), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 1);
    QVERIFY(FForm->SynEdit->text().contains("selec"));
}

void TMainFormLiveTest::changedWhileNotFollowing()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {1}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    Write(FPath, Events({{1}}, 2), true);
    QTRY_COMPARE_WITH_TIMEOUT(FForm->LiveStatusText(),
                              QString("Файл изменился на диске — F5 для обновления"), 5000);
    QCOMPARE(FForm->TreeModel()->rowCount(), 2);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FForm->TreeModel()->rowCount(), 3);
    QVERIFY(FForm->LiveStatusText().isEmpty());
}

void TMainFormLiveTest::fileGoesAway_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("removed while followed") << "removed, following";
    QTest::newRow("removed, then F5") << "removed, F5";
    QTest::newRow("removed and written again while followed") << "written again";
    QTest::newRow("cut short while not followed") << "cut short";
    QTest::newRow("opened with its last header half written") << "half written";
}

// What was read stays on screen, with one status-bar message and no box.
void TMainFormLiveTest::fileGoesAway()
{
    QFETCH(QString, how);
    const QByteArray all = "\xEF\xBB\xBF" + Events({{1, "A"}, {2, "B"}, {1, "A"}});
    const QByteArray kept = "\xEF\xBB\xBF" + Events({{1, "A"}, {2, "B"}});
    const QByteArray next = Events({{1, "C"}}, 3);
    const qsizetype half = next.indexOf("\tCls") + 2;
    Write(FPath, how == "half written" ? all + next.left(half) : all);
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(FMessages.isEmpty());
    if (how == "half written") {
        QCOMPARE(FForm->TreeModel()->rowCount(), 2);
        QCOMPARE(
            FForm->LiveStatusText(),
            QString("Последняя строка файла ещё не дописана — она будет прочитана позже (F5)"));
        Write(FPath, next.mid(half), true);
        FForm->ReloadFile();
        QVERIFY(WaitLoaded(*FForm));
        QCOMPARE(FForm->TreeModel()->rowCount(), 3);
        QCOMPARE(FFilter->CheckedTypes(), (QStringList{"A", "B", "C"}));
        QVERIFY(FMessages.isEmpty());
        return;
    }
    FForm->Tree()->expand(Row(*FForm, {0}));
    Focus(*FForm, Row(*FForm, {0, 0}));
    FForm->ToggleMark();
    if (how != "cut short" && how != "removed, F5") FForm->tbFollow->click();
    const QString status = FForm->StatusText();

    if (how == "cut short") {
        Write(FPath, kept);
        QTRY_COMPARE_WITH_TIMEOUT(FForm->LiveStatusText(),
                                  QString("Файл укорочен: события после № 1 недоступны — F5"),
                                  5000);
        // The cut event's row says so; the others read as before.
        QCOMPARE(Row(*FForm, {1}).siblingAtColumn(lcMethod).data().toString(),
                 QString("(недоступно: файл укорочен)"));
        QCOMPARE(Row(*FForm, {1}).siblingAtColumn(lcEvtNum).data().toString(), QString());
        QCOMPARE(Row(*FForm, {0, 0}).siblingAtColumn(lcEvtNum).data().toString(), QString("1"));
        Focus(*FForm, Row(*FForm, {1}));
        QVERIFY(FForm->SynEdit->text().isEmpty());
        Focus(*FForm, Row(*FForm, {0, 0}));
        QVERIFY(FForm->SynEdit->text().contains("@nestlevel=2@"));
        QCOMPARE(Shown(*FForm), QString("0+(1),")); // the gone row has no number
        QVERIFY(FMessages.isEmpty());
        // F5 loads what is left as new: nothing shows as gone any more.
        FForm->ReloadFile();
        QVERIFY(WaitLoaded(*FForm));
        QCOMPARE(Row(*FForm, {0, 0}).siblingAtColumn(lcEvtNum).data().toString(), QString("1"));
        return;
    }
    QVERIFY(QFile::remove(FPath));
    if (how == "removed, F5")
        FForm->ReloadFile(); // the file is gone: nothing to load
    else
        QTest::qWait(800); // the follow tick
    QCOMPARE(FForm->LiveStatusText(),
             QString("Файл удалён с диска — показаны прочитанные из него события"));
    QVERIFY(FMessages.isEmpty());
    QCOMPARE(Shown(*FForm), QString("0+(1),2"));
    QCOMPARE(FForm->StatusText(), status);
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 1);
    QVERIFY(FForm->IsMarked(1));
    QCOMPARE(FFilter->CheckedTypes(), (QStringList{"A", "B"}));
    Focus(*FForm, Row(*FForm, {1}));
    QVERIFY(FForm->SynEdit->text().contains("selec"));
    if (how == "written again") {
        // A file at the path again: followed as a new load.
        Write(FPath, "\xEF\xBB\xBF" + Events({{1, "Z"}, {1, "Z"}, {1, "Z"}, {1, "Z"}}));
        QTRY_COMPARE_WITH_TIMEOUT(FForm->TreeModel()->rowCount(), 4, 5000);
        QCOMPARE(FForm->LiveStatusText(),
                 QString("Файл снова появился на диске — загружен заново"));
        QVERIFY(FForm->tbFollow->isChecked());
        Write(FPath, Events({{1, "Z"}}, 4), true);
        QTRY_COMPARE_WITH_TIMEOUT(FForm->TreeModel()->rowCount(), 5, 5000);
        QVERIFY(FMessages.isEmpty());
    }
}

// The dialog's choices are its own until applied: following goes by the
// filter the view shows, also when it must rebuild the rows.
void TMainFormLiveTest::filterCancelledWhileFollowing()
{
    const QByteArray all = Events({{1, "A"}, {1, "B"}, {1, "A"}, {2, "B"}});
    const qsizetype cut = all.indexOf("\r\n", Events({{1, "A"}, {1, "B"}, {1, "A"}}).size()) + 2;
    Write(FPath, "\xEF\xBB\xBF" + all.left(cut)); // the last event's level still unknown
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    FFilter->EvtTypeList->item(1)->setCheckState(Qt::Unchecked); // B, not applied
    Write(FPath, all.mid(cut), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(Shown(*FForm), QString("0,1,2"));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 4"));
    Write(FPath, Events({{1, "B"}}, 4), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(Shown(*FForm), QString("0,1,2,4"));
    QCOMPARE(FFilter->CheckedTypes(), QStringList{"A"}); // still waiting in the dialog
}

// A call still open lasts up to its thread's last event: read on, its row in
// sight is drawn again, though the rows added lie below it.
void TMainFormLiveTest::openCallRedrawn()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1, "A", 12, "S", 0}, {1, "A", 13, "S", 100}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    QWidget* rows = FForm->Tree()->viewport();
    QCoreApplication::processEvents();
    const QImage before = rows->grab().toImage();
    TPaintedRegion painted;
    rows->installEventFilter(&painted);
    Write(FPath, Events({{1, "A", 13, "S", 200}, {1, "A", 12, "S", 5000}}, 2), true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCoreApplication::processEvents();
    rows->removeEventFilter(&painted);
    QCOMPARE(Shown(*FForm), QString("0,1,2,3"));
    const QModelIndex first = FForm->TreeModel()->index(0, lcDuration);
    QCOMPARE(first.data().toString(), DurationText(5000));
    const QString missed = UnpaintedChange(rows, before, painted.Region);
    QVERIFY2(missed.isEmpty(), qPrintable(missed + " changed, not drawn again"));
}

// A load detaches the follower first: a follow tick while the new file's
// message box is open loads nothing.
void TMainFormLiveTest::loadWhileFollowing()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {1}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    FForm->tbFollow->click();
    QSignalSpy loads(FForm, &TMainForm::LoadFinished);
    FForm->OnShowMessage = [&](const QString& m) {
        FMessages << m;
        Write(FPath, Events({{1}}, 2), true);
        QTest::qWait(800); // the box is open: the follow timer would fire
    };
    FForm->LoadLogFile(FDir.filePath("missing.rti"));
    QVERIFY(WaitLoaded(*FForm));
    QTest::qWait(100);
    QCOMPARE(loads.size(), 1);
    QCOMPARE(FMessages.size(), 1);
    QCOMPARE(FForm->TreeModel()->rowCount(), 0);
    QVERIFY(FForm->windowTitle().endsWith(" - missing.rti"));
}

void TMainFormLiveTest::loadStoppedByEsc_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("stopAt"); // the piece shown when Esc comes
    for (const QString e : {"windows-1251", "utf-8", "utf-16le"})
        for (const int at : {1, 3})
            QTest::addRow("%s, after piece %d", qPrintable(e), at) << e << at;
}

// Esc during a load stops it: the events read until then are shown whole,
// with no message box, and the status says the load was stopped. Following
// does not read on from there (the rest was never read); F5 loads it all.
void TMainFormLiveTest::loadStoppedByEsc()
{
    QFETCH(QString, encoding);
    QFETCH(int, stopAt);
    QList<TEvt> events(10000, TEvt{1}); // 3 lines each
    const QByteArray text = Events(events);
    QByteArray bytes = text;
    if (encoding == "utf-8") bytes.prepend("\xEF\xBB\xBF");
    if (encoding == "utf-16le") {
        bytes = "\xFF\xFE";
        for (const char c : text)
            bytes.append(c).append('\0');
    }
    Write(FPath, bytes);
    FForm->LoadOptions.FirstPieceBytes = FForm->LoadOptions.MostPieceBytes = 4096;
    int pieces = 0;
    connect(FForm, &TMainForm::LoadPieceShown, this, [&] {
        if (++pieces == stopAt)
            QTest::keyClick(FForm->Tree(), Qt::Key_Escape); // through the window's keys
    });
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(pieces >= stopAt);
    QVERIFY(FMessages.isEmpty());
    const TEventLog& log = *FForm->Log();
    const qsizetype kept = log.Count();
    QVERIFY(kept > 0 && kept < 10000);
    QCOMPARE(FForm->TreeModel()->rowCount(), kept);
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: %1").arg(kept));
    QCOMPARE(FForm->LiveStatusText(),
             QString("Загрузка прервана — показаны события, прочитанные до Esc; "
                     "F5 — загрузить весь файл"));
    // The last event read is whole.
    QCOMPARE(log.Text(log[kept - 1]), QString("@nestlevel=1@\r\nselect %1\r\n").arg(kept - 1));
    QVERIFY(FForm->Tree()->hasFocus() || FForm->focusWidget() == FForm->Tree());

    // Following reads nothing on from a stopped load.
    QByteArray more = Events({{1}}, 10000);
    if (encoding == "utf-16le") {
        const QByteArray ascii = more;
        more.clear();
        for (const char c : ascii)
            more.append(c).append('\0');
    }
    Write(FPath, more, true);
    FForm->tbFollow->click();
    QTest::qWait(500);
    QCOMPARE(FForm->TreeModel()->rowCount(), kept);
    QVERIFY(FForm->LiveStatusText().startsWith("Загрузка прервана"));
    FForm->tbFollow->click();

    // F5 loads the whole file.
    QTest::keyClick(FForm->Tree(), Qt::Key_F5);
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FForm->TreeModel()->rowCount(), 10001);
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 10001"));
    QVERIFY(FForm->LiveStatusText().isEmpty());
    QVERIFY(FMessages.isEmpty());
}

void TMainFormLiveTest::choicesWhileLoading_data()
{
    QTest::addColumn<QString>("choice");
    for (const char* c : {"tree", "list", "types", "thread", "search", "growing, followed"})
        QTest::newRow(c) << QString(c);
}

// What the user does while a file streams in stays, and once it is read the
// view is what the same choices give on the whole file read at once: rows,
// expanded rows, the focused event and the marks.
void TMainFormLiveTest::choicesWhileLoading()
{
    QFETCH(QString, choice);
    QList<TEvt> events;
    const int levels[] = {1, 2, 3, 2, 1, 2, 1};
    for (int i = 0; i < 700; ++i)
        events << TEvt{levels[i % 7], QStringList{"A", "B", "C"}[i % 3], 12 + i % 2};
    const QByteArray bytes = "\xEF\xBB\xBF" + Events(events);
    const QByteArray more = Events(events.mid(0, 70), 700);
    const bool growing = choice.startsWith("growing");
    Write(FPath, bytes);
    const auto act = [&](TMainForm& form, TFilterForm& filter) {
        if (choice == "list") form.tbViewList->click();
        if (choice == "types") {
            filter.EvtTypeList->item(1)->setCheckState(Qt::Unchecked); // B
            form.RebuildView(false);
        }
        if (choice == "thread") {
            Focus(form, Row(form, {1}));
            form.mnOnlyWhoClick(wfThread);
        }
        if (choice == "search") { // the pieces that come meanwhile wait for it
            form.FindEvent("nestlevel=3", true);
            QVERIFY(WaitSearched(form));
            QCOMPARE(form.FocusedEvent() ? form.Log()->EvtNum(*form.FocusedEvent()) : "", "2");
        }
        if (choice != "list") form.Tree()->expand(Row(form, {0}));
        Focus(form, choice == "list" ? Row(form, {3}) : Row(form, {0, 0}));
        form.ToggleMark();
    };

    if (growing) FForm->tbFollow->click();
    FForm->LoadOptions.FirstPieceBytes = FForm->LoadOptions.MostPieceBytes = 4096;
    int pieces = 0;
    connect(FForm, &TMainForm::LoadPieceShown, this, [&] {
        if (++pieces != 2) return;
        QVERIFY(FForm->IsLoading());
        act(*FForm, *FFilter);
        if (growing) Write(FPath, more, true);
    });
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(pieces > 2);
    if (growing) QTRY_COMPARE_WITH_TIMEOUT(FForm->Log()->Count(), 770, 5000);

    TMainForm whole;
    TFilterForm filter(&whole);
    whole.SetFilterForm(&filter);
    whole.show();
    if (growing) whole.LoadOptions.FirstPieceBytes = 1 << 20; // one piece
    whole.LoadLogFile(FPath);
    QVERIFY(WaitLoaded(whole));
    act(whole, filter);
    QCOMPARE(Shown(*FForm), Shown(whole));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), EvtNum(whole.FocusedEvent(), whole));
    QCOMPARE(FForm->StatusText(), whole.StatusText());
    QCOMPARE(FFilter->CheckedTypes(), filter.CheckedTypes());
    for (qsizetype i = 0; i < whole.Log()->Count(); ++i)
        QCOMPARE(FForm->IsMarked(i), whole.IsMarked(i));
}

// The focused event grew: the pane shows it whole and keeps the user's
// selection and scrolling.
void TMainFormLiveTest::paneKeptWhenFocusedEventGrows()
{
    QByteArray all = "\xEF\xBB\xBF"
                     "2026-03-14 10:22:31.123\tINFO\tA\tCls\tm\t12\t0\tS\t0\t99999\r\n"
                     "@nestlevel=1@\r\n";
    QString body;
    for (int i = 0; i < 200; ++i)
        body += QString("line %1\r\n").arg(i);
    all += body.toUtf8();
    Write(FPath, all);
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    Focus(*FForm, Row(*FForm, {0}));
    FForm->SynEdit->setSelection(100, 0, 100, 4);
    FForm->SynEdit->setFirstVisibleLine(90);
    Write(FPath, "more\r\n", true);
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(FForm->SynEdit->text().contains("more"));
    QCOMPARE(FForm->SynEdit->selectedText(), QString("line"));
    QCOMPARE(FForm->SynEdit->firstVisibleLine(), 90);
}

void TMainFormLiveTest::openedFromCommandLine()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {2}}));
    FForm->LoadFromCommandLine(FPath);
    QVERIFY(WaitLoaded(*FForm));
    QVERIFY(FForm->windowTitle().endsWith(" - live.rti"));
    QCOMPARE(FForm->TreeModel()->rowCount(), 1);
    FForm->LoadFromCommandLine(FDir.filePath("missing.rti"));
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(FMessages.size(), 1);
    QVERIFY(FMessages.front().startsWith("Не удалось открыть файл"));
}

// A file dropped on the window opens; on the search box it does not.
void TMainFormLiveTest::droppedFileOpens()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {1}, {1}}));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(FPath)});
    const auto drop = [&](QWidget* target) {
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };
    QVERIFY(!drop(FForm->cbFind));
    QTest::qWait(50);
    QCOMPARE(FForm->TreeModel()->rowCount(), 0);
    QVERIFY(drop(FForm->Tree()->viewport()));
    QTRY_COMPARE(FForm->TreeModel()->rowCount(), 3);
    QVERIFY(FForm->windowTitle().endsWith(" - live.rti"));
}

QTEST_MAIN(TMainFormLiveTest)
#include "mainform_live_test.moc"

// One thread picked from a row's menu or in the filter dialog: the tree is
// that thread's, the status bar says so, and follow and F5 keep the choice.
void TMainFormLiveTest::threadChoiceKept()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1, "A", 7, "S1"},
                                          {1, "A", 12, "S2"},
                                          {2, "A", 7, "S1"},
                                          {2, "A", 12, "S2"},
                                          {1, "A", 7, "S2"}}));
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(Shown(*FForm), QString("0,1,4"));
    FForm->mnVTPopup();
    QVERIFY(!FForm->mnAllWho->isEnabled());
    Focus(*FForm, Row(*FForm, {2}));
    FForm->mnOnlyThread->trigger();
    FForm->Tree()->expand(Row(*FForm, {0}));
    QCOMPARE(Shown(*FForm), QString("0+(2),4"));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 3"));
    QCOMPARE(FForm->WhoStatus->text(), QString("Отбор: поток 7"));
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 4);

    FForm->tbFollow->click();
    Write(FPath, Events({{1, "A", 12, "S2"}, {2, "A", 7, "S1"}}, 5), true);
    QTRY_COMPARE_WITH_TIMEOUT(FForm->TreeModel()->rowCount(Row(*FForm, {1})), 1, 5000);
    QCOMPARE(Shown(*FForm), QString("0+(2),4"));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 4"));
    QCOMPARE(FForm->WhoStatus->text(), QString("Отбор: поток 7"));
    FForm->tbFollow->click();
    FForm->ReloadFile();
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(Shown(*FForm), QString("0+(2),4"));

    // A session as well: both must pass.
    Focus(*FForm, Row(*FForm, {1}));
    FForm->mnOnlySession->trigger();
    QCOMPARE(Shown(*FForm), QString("4"));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 1"));
    QCOMPARE(FForm->WhoStatus->text(), QString("Отбор: поток 7, сессия S2"));
    FForm->mnVTPopup();
    QVERIFY(FForm->mnAllWho->isEnabled());
    FForm->mnAllWhoClick();
    QCOMPARE(Shown(*FForm), QString("0,1,4,5"));
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 7"));
    QVERIFY(FForm->WhoStatus->isHidden());

    // The dialog lists the threads checked as applied; Отмена forgets its
    // changes, Применить applies them.
    QTimer::singleShot(0, this, [this] {
        QListWidget* threads = FFilter->ValueList[wfThread];
        QCOMPARE(threads->count(), 2);
        QCOMPARE(threads->item(0)->text(), QString("7"));
        QCOMPARE(threads->item(1)->text(), QString("12")); // by number
        threads->item(0)->setCheckState(Qt::Unchecked);
        FFilter->btnCancel->click();
    });
    FForm->tbFilterClick();
    QCOMPARE(Shown(*FForm), QString("0,1,4,5"));
    QTimer::singleShot(0, this, [this] {
        QListWidget* threads = FFilter->ValueList[wfThread];
        QCOMPARE(threads->item(0)->checkState(), Qt::Checked);
        FFilter->Tabs->setCurrentWidget(threads);
        FFilter->btnUbCheckClick();
        threads->item(1)->setCheckState(Qt::Checked); // 12
        FFilter->btnOK->click();
    });
    FForm->tbFilterClick();
    QCOMPARE(Shown(*FForm), QString("1,5"));
    QCOMPARE(FForm->WhoStatus->text(), QString("Отбор: поток 12"));
    QCOMPARE(FFilter->CheckedTypes(), QStringList{"A"}); // types untouched

    // A new load shows every thread again.
    FForm->LoadLogFile(FPath);
    QVERIFY(WaitLoaded(*FForm));
    QCOMPARE(Shown(*FForm), QString("0,1,4,5"));
    QVERIFY(FForm->WhoStatus->isHidden());
}
