#include "filter/filterform.h"
#include "loggrid.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "synedit.h"
#include "tracetext.h"

#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One event per entry: the argument text and the message text, exactly.
QString WriteEvents(const QTemporaryDir& dir, const QList<QPair<QString, QString>>& events)
{
    QList<TTestEvent> out;
    for (const auto& [arg, msg] : events)
        out << ExactEvent(arg, msg);
    return WriteTraceFile(dir, out, QStringLiteral("d.rti"));
}

} // namespace

class TDetailPaneTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showEvent_data();
    void showEvent();
    void editsLostOnReshow();
    void grid();

private:
    void Focus(int row);
    QTemporaryDir FDir;
};

void TDetailPaneTest::init()
{
    QVERIFY(OpenMainWindow());
}

void TDetailPaneTest::cleanup()
{
    CloseMainWindow();
}

void TDetailPaneTest::Focus(int row)
{
    FForm->Tree()->setCurrentIndex(FForm->TreeModel()->index(row, 0));
}

void TDetailPaneTest::showEvent_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("pane");
    QTest::newRow("empty arg") << ""
                               << "select 1\r\n"
                               << 0 << "select 1\r\n";
    QTest::newRow("arg ends with a break") << "a\r\nb\r\n"
                                           << "m" << 3 << "a\r\nb\r\nm";
    QTest::newRow("arg without final break") << "a\r\nb"
                                             << "c\r\n"
                                             << 2 << "a\r\nbc\r\n";
    QTest::newRow("one break only") << "\r\n"
                                    << "m" << 2 << "\r\nm";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) << "m" << 2 << "a\r\nm";
    QTest::newRow("both empty") << ""
                                << "" << 0 << "";
}

void TDetailPaneTest::showEvent()
{
    QFETCH(QString, arg);
    QFETCH(QString, msg);
    QFETCH(int, count);
    QFETCH(QString, pane);
    FForm->LoadLogFile(WriteEvents(FDir, {{"x\r\n", "y"}, {arg, msg}}));
    Focus(1);
    QCOMPARE(FForm->SynEdit->SeparatorLines(), count);
    QCOMPARE(FForm->SynEdit->text(), pane);
    QVERIFY(FForm->LogGrid->isHidden());
    // A change without a row leaves the pane as it was.
    FForm->Tree()->selectionModel()->clearCurrentIndex();
    QCOMPARE(FForm->SynEdit->text(), pane);
    QCOMPARE(FForm->SynEdit->SeparatorLines(), count);
}

void TDetailPaneTest::editsLostOnReshow()
{
    FForm->LoadLogFile(WriteEvents(FDir, {{"", "select 1\r\n"}, {"", "select 2\r\n"}}));
    FForm->SynEdit->setFocus();
    QTest::keyClicks(FForm->SynEdit, "zz");
    QVERIFY(FForm->SynEdit->text().contains("zz"));
    Focus(1);
    Focus(0);
    QCOMPARE(FForm->SynEdit->text(), QString("select 1\r\n"));
    QVERIFY(!FForm->SynEdit->isUndoAvailable());
}

void TDetailPaneTest::grid()
{
    const QString msg = "exec dbo.SomeProc 1\r\n"
                        "BusinessLog: Data from #Result begin\r\n"
                        "Table header ID:int_|_NAME:varchar(30)_|_NOTE\r\n"
                        "_|_1_|_ Alpha _|_x#$#_|_2_|_Beta_|_y\r\n"
                        "_|_3_|_Gamma\r\n"
                        "BusinessLog: Data from #Result end\r\n";
    FForm->LoadLogFile(WriteEvents(FDir, {{"", msg}, {"", "plain\r\n"}}));
    TLogGrid* grid = FForm->LogGrid;
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->RowCount(), 5);
    QCOMPARE(grid->ColCount(), 3);
    QCOMPARE(grid->CellText(0, 1), QString("#Result"));
    QCOMPARE(grid->CellMarker(0, 1), cmTitle);
    QCOMPARE(grid->CellText(1, 2), QString("NAME"));
    QCOMPARE(grid->CellMarker(2, 2), cmHeader);
    QCOMPARE(grid->CellText(1, 3), QString("Alpha"));
    QCOMPARE(grid->CellText(2, 4), QString("y"));
    const int p = FForm->Panel1->height();
    QCOMPARE(grid->height(), qMin(7 * 18, p - p / 3));
    // An event without blocks hides grid and splitter handle; back again rebuilds.
    Focus(1);
    QVERIFY(grid->isHidden());
    QVERIFY(FForm->Splitter2->handle(1)->isHidden());
    Focus(0);
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->RowCount(), 5);
    // A rebuild hides the grid before the first row is shown again.
    FForm->RebuildView(true);
    QVERIFY(grid->isVisible());
}

QTEST_MAIN(TDetailPaneTest)
#include "detailpane_test.moc"
