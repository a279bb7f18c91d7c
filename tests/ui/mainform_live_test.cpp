#include "filter/filterform.h"
#include "main/logtreemodel.h"
#include "main/logtreeview.h"
#include "main/mainform.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

struct TEvt
{
    int Level;
    QString Type = "A";
};

// Events numbered on from first: EvtNum is the event's position in the file.
QByteArray Events(const QList<TEvt>& events, int first = 0)
{
    QString text;
    for (int i = 0; i < events.size(); ++i) {
        text += QString("2026-03-14 10:22:31.123\tINFO\t%1\tCls\tm\t12\t%2\tS\t0\t20\r\n")
                    .arg(events[i].Type)
                    .arg(first + i);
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

class TMainFormLiveTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reloadKeepsTheView();
    void reloadAsNew_data();
    void reloadAsNew();
    void followAddsRows();
    void changedWhileNotFollowing();
    void openedFromCommandLine();
    void droppedFileOpens();

private:
    QString FPath;
    QTemporaryDir FDir;
    TMainForm* FForm = nullptr;
    TFilterForm* FFilter = nullptr;
    QStringList FMessages;
};

void TMainFormLiveTest::init()
{
    FForm = new TMainForm;
    FFilter = new TFilterForm(FForm);
    FForm->SetFilterForm(FFilter);
    FMessages.clear();
    FForm->OnShowMessage = [this](const QString& m) { FMessages << m; };
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    FPath = FDir.filePath("live.rti");
    QVERIFY(!FForm->tbFollow->isChecked());
    QVERIFY(!FForm->tbFollow->toolTip().isEmpty());
}

void TMainFormLiveTest::cleanup()
{
    delete FForm;
    FForm = nullptr;
}

// An append-only reload keeps the view style, the filter's choices (new
// types checked), the marks, the expanded rows and the focused event.
void TMainFormLiveTest::reloadKeepsTheView()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1, "A"}, {2, "B"}, {1, "A"}, {2, "C"}}));
    FForm->LoadLogFile(FPath);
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
    QVERIFY((*FForm->Log())[1].Selected);
    QCOMPARE(FForm->StatusText(), QString("Загружено событий: 5"));
    QVERIFY(FForm->LiveStatusText().isEmpty());

    // The list view stays a list.
    FForm->tbViewList->click();
    Focus(*FForm, Row(*FForm, {1}));
    Write(FPath, Events({{1, "A"}}, 7), true);
    FForm->ReloadFile();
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
    Focus(*FForm, Row(*FForm, {2}));
    FForm->ToggleMark();
    Write(FPath, "\xEF\xBB\xBF" + (shorter ? Events({{1, "Z"}})
                                           : Events({{1, "Z"}, {1, "Z"}, {1, "Z"}, {1, "Z"}})));
    FForm->ReloadFile();
    QCOMPARE(FForm->TreeModel()->rowCount(), shorter ? 1 : 4);
    QCOMPARE(FFilter->CheckedTypes(), QStringList{"Z"});
    QCOMPARE(EvtNum(FForm->FocusedEvent(), *FForm), 0);
    for (const TOrvoEvent& e : *FForm->Log())
        QVERIFY(!e.Selected);
    QCOMPARE(FForm->LiveStatusText(),
             QString("Файл на диске заменён или укорочен — загружен заново"));
}

// Following adds rows in place: under a collapsed and an expanded parent,
// new top-level rows, and the end is followed only from the last row.
void TMainFormLiveTest::followAddsRows()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {2}, {1}, {2}}));
    FForm->LoadLogFile(FPath);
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

void TMainFormLiveTest::changedWhileNotFollowing()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {1}}));
    FForm->LoadLogFile(FPath);
    Write(FPath, Events({{1}}, 2), true);
    QTRY_COMPARE_WITH_TIMEOUT(FForm->LiveStatusText(),
                              QString("Файл изменился на диске — F5 для обновления"), 5000);
    QCOMPARE(FForm->TreeModel()->rowCount(), 2);
    FForm->ReloadFile();
    QCOMPARE(FForm->TreeModel()->rowCount(), 3);
    QVERIFY(FForm->LiveStatusText().isEmpty());
}

void TMainFormLiveTest::openedFromCommandLine()
{
    Write(FPath, "\xEF\xBB\xBF" + Events({{1}, {2}}));
    FForm->LoadFromCommandLine(FPath);
    QVERIFY(FForm->windowTitle().endsWith(" - live.rti"));
    QCOMPARE(FForm->TreeModel()->rowCount(), 1);
    FForm->LoadFromCommandLine(FDir.filePath("missing.rti"));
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
