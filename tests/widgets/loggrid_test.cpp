// SPDX-License-Identifier: GPL-3.0-or-later

#include "loggrid.h"
#include "loggriddelegate.h"
#include "syscolors.h"
#include "tablerows.h"

#include <QClipboard>
#include <QHeaderView>
#include <QtTest>

namespace {

// The grid as the detail pane fills it: a title row and a header row over
// two data rows.
TTableData ResultTable(const QString& title = QStringLiteral("#Result"))
{
    // Tests the log grid against a five-row table from ResultTable: a blank first row the grid
    // hides, a title row, a header row and two data rows, three columns wide. init makes a new 500
    // by 200 grid for every test, fills it, waits until it is exposed and puts known text on the
    // clipboard, so a test can tell whether a key copied anything. Helpers turn a column and row
    // into viewport points for clicks and into pixels of a grab for colour checks. The tests cover
    // the filled shape, keyboard selection and copying, refused modifiers, shortcuts by physical
    // key, clearing, title widening and painting.
    return TableFromRows(3, {{{}, {}, {}},
                             {{title, cmTitle}, {}, {}},
                             {{"ID", cmHeader}, {"NAME", cmHeader}, {"", cmHeader}},
                             {{"1"}, {"Alpha"}, {"x"}},
                             {{"2"}, {"Beta"}, {"y"}}});
}

} // namespace

class TLogGridTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void FilledFromTable();
    void Copy_data();
    void Copy();
    void RefusesOtherModifiers_data();
    void RefusesOtherModifiers();
    void CyrillicLayout_data();
    void CyrillicLayout();
    void ClearResetsShape();
    void TitleWidensColumnWhenDrawn();
    void RowColours();

private:
    QPoint CellCenter(int col, int row) const;
    void Click(int col, int row);
    QColor PixelAt(const QImage& image, int col, int row, QPoint offset = {}) const;

    // Created in init and destroyed in cleanup, so no selection or column width carries over
    // between tests.
    std::unique_ptr<TLogGrid> FGrid;
};

void TLogGridTest::init()
{
    FGrid = std::make_unique<TLogGrid>();
    FGrid->resize(500, 200);
    FGrid->SetTable(ResultTable());
    FGrid->show();
    QVERIFY(QTest::qWaitForWindowExposed(FGrid.get()));
    // A copy overwrites this text; tests that expect no copy compare against it.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
}

void TLogGridTest::cleanup()
{
    FGrid.reset();
}

QPoint TLogGridTest::CellCenter(int col, int row) const
{
    // visualRect is in viewport coordinates, which is what a click on the viewport needs.
    return FGrid->visualRect(FGrid->model()->index(row, col)).center();
}

void TLogGridTest::Click(int col, int row)
{
    QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, {}, CellCenter(col, row));
}

QColor TLogGridTest::PixelAt(const QImage& image, int col, int row, QPoint offset) const
{
    const QRect cell = FGrid->visualRect(FGrid->model()->index(row, col));
    // grab() images the whole grid widget, so the cell's top-right corner plus offset is mapped
    // from the viewport into the grid's coordinates before sampling.
    return image.pixelColor(FGrid->viewport()->mapTo(FGrid.get(), cell.topRight() + offset));
}

void TLogGridTest::FilledFromTable()
{
    // CellText and CellMarker take column then row; the grid has all five table rows, row 0 being
    // the hidden spacer.
    QCOMPARE(FGrid->RowCount(), 5);
    QCOMPARE(FGrid->ColCount(), 3);
    QCOMPARE(FGrid->CellText(0, 1), QStringLiteral("#Result"));
    QCOMPARE(FGrid->CellMarker(0, 1), cmTitle);
    QCOMPARE(FGrid->CellMarker(1, 1), cmNone);
    QCOMPARE(FGrid->CellText(1, 2), QStringLiteral("NAME"));
    QCOMPARE(FGrid->CellMarker(2, 2), cmHeader);
    QCOMPARE(FGrid->CellText(2, 4), QStringLiteral("y"));
    QVERIFY(FGrid->isRowHidden(0));
    // The selection starts on the title cell, column 0 of row 1, the first visible row, as a
    // one-cell rectangle of x, y, width and height.
    QCOMPARE(FGrid->Selection(), QRect(0, 1, 1, 1));
    QCOMPARE(FGrid->horizontalHeader()->height(), 8);
    QCOMPARE(FGrid->rowHeight(3), TLogGrid::KDefaultRowHeight);
}

void TLogGridTest::Copy_data()
{
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("copied");

    // keys: A = Ctrl+A, R/D/U = Shift+Right/Down/Up, T = Tab.
    QTest::newRow("1x1") << QPoint(1, 3) << ""
                         << "Alpha\r\n";
    QTest::newRow("1x2") << QPoint(0, 3) << "R"
                         << "1\tAlpha\r\n";
    // An empty header cell still copies as one empty line.
    QTest::newRow("empty cell") << QPoint(2, 2) << ""
                                << "\r\n";
    QTest::newRow("2x2") << QPoint(0, 3) << "RD"
                         << "1\tAlpha\r\n2\tBeta\r\n";
    // From the ID cell two Shift+Up presses reach only the title row; hidden row 0 is not taken
    // in.
    QTest::newRow("shift up stops below the spacer") << QPoint(0, 2) << "UU"
                                                     << "#Result\r\nID\r\n";
    // Tab moves the current cell from Beta at column 1, row 4 to y at column 2 and leaves only
    // that cell selected.
    QTest::newRow("tab collapses") << QPoint(0, 3) << "RDT"
                                   << "y\r\n";
    // Ctrl+A takes every row, the hidden spacer included, which copies as a line of two tabs.
    QTest::newRow("select all") << QPoint(1, 3) << "A"
                                << "\t\t\r\n#Result\t\t\r\nID\tNAME\t\r\n1\tAlpha\tx\r\n"
                                   "2\tBeta\ty\r\n";
    // Two Shift+Up presses after Ctrl+A pull the bottom edge from row 4 to row 2, leaving rows 0
    // to 2.
    QTest::newRow("select all, then shrink") << QPoint(1, 3) << "AUU"
                                             << "\t\t\r\n#Result\t\t\r\nID\tNAME\t\r\n";
}

void TLogGridTest::Copy()
{
    QFETCH(QPoint, cell);
    QFETCH(QString, keys);
    QFETCH(QString, copied);

    Click(cell.x(), cell.y());
    for (const QChar key : keys) {
        switch (key.unicode()) {
        case u'A':
            QTest::keyClick(FGrid.get(), Qt::Key_A, Qt::ControlModifier);
            break;
        case u'R':
            QTest::keyClick(FGrid.get(), Qt::Key_Right, Qt::ShiftModifier);
            break;
        case u'D':
            QTest::keyClick(FGrid.get(), Qt::Key_Down, Qt::ShiftModifier);
            break;
        case u'U':
            QTest::keyClick(FGrid.get(), Qt::Key_Up, Qt::ShiftModifier);
            break;
        case u'T':
            QTest::keyClick(FGrid.get(), Qt::Key_Tab);
            break;
        }
    }
    // Ctrl+C comes last in every row and copies whatever the keys left selected.
    QTest::keyClick(FGrid.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TLogGridTest::RefusesOtherModifiers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    // Only Ctrl alone with A or C acts; these rows add Shift or Alt, drop Ctrl or use Ctrl+Insert.
    QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+C") << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier);
    QTest::newRow("C alone") << int(Qt::Key_C) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Alt+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier);
}

void TLogGridTest::RefusesOtherModifiers()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    Click(1, 3);
    QTest::keyClick(FGrid.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Neither the clipboard nor the one-cell selection from the click may change.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    QCOMPARE(FGrid->Selection(), QRect(1, 3, 1, 1));
}

void TLogGridTest::CyrillicLayout_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("copied");

    // With Ctrl alone the two presses select all and then copy the whole table; with Shift added
    // neither acts.
    QTest::newRow("Ctrl") << int(Qt::ControlModifier)
                          << "\t\t\r\n#Result\t\t\r\nID\tNAME\t\r\n1\tAlpha\tx\r\n2\tBeta\ty\r\n";
    QTest::newRow("Ctrl+Shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << "untouched";
}

// Under a Russian layout the A and C keys report the letters Ф and С; the
// grid goes by the physical keys (X11 keycodes 38 and 54, Windows' virtual
// keys A and C).
void TLogGridTest::CyrillicLayout()
{
    QFETCH(int, modifiers);
    QFETCH(QString, copied);

    Click(1, 3);
    // Events are built by hand so the native keycode and virtual key arrive together with the
    // Cyrillic key values.
    const auto press = [this, modifiers](int key, quint32 keycode, quint32 vk,
                                         const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), keycode, vk, 0,
                        text);
        QApplication::sendEvent(FGrid.get(), &event);
    };
    press(0x0424, 38, 'A', QStringLiteral("\x01")); // Ф
    press(0x0421, 54, 'C', QStringLiteral("\x03")); // С
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TLogGridTest::ClearResetsShape()
{
    // Widened first so the test can see the width go back to the default.
    FGrid->setColumnWidth(0, 250);
    const int height = FGrid->height();
    FGrid->ClearTableGrid();
    // Clearing leaves one column and two rows: the hidden spacer and a single empty, unmarked row.
    QCOMPARE(FGrid->ColCount(), 1);
    QCOMPARE(FGrid->RowCount(), 2);
    QCOMPARE(FGrid->CellText(0, 1), QString());
    QCOMPARE(FGrid->CellMarker(0, 1), cmNone);
    QCOMPARE(FGrid->columnWidth(0), TLogGrid::KDefaultColWidth);
    QCOMPARE(FGrid->SpacerHeight(), 8);
    QCOMPARE(FGrid->horizontalHeader()->height(), 8);
    QVERIFY(FGrid->isRowHidden(0));
    QVERIFY(FGrid->isVisible());
    // The widget keeps its size and stays shown; only the table inside is reset.
    QCOMPARE(FGrid->height(), height);
}

void TLogGridTest::TitleWidensColumnWhenDrawn()
{
    const QString name = QStringLiteral("#AVeryLongResultSetNameThatNeedsRoom");
    FGrid->SetTable(ResultTable(name));
    const QFontMetrics metrics(TLogGridDelegate::RowFont(FGrid->font(), cmTitle));
    // The width the drawn column must take: the title font's advance of the name plus 5 pixels.
    const int wanted = metrics.horizontalAdvance(name) + 5;
    QVERIFY(wanted > TLogGrid::KDefaultColWidth);
    // Setting the table does not widen the column by itself; the width grows only when the grid is
    // painted, which grab() forces.
    QCOMPARE(FGrid->columnWidth(0), TLogGrid::KDefaultColWidth);
    FGrid->grab();
    QCOMPARE(FGrid->columnWidth(0), wanted);

    // The next table starts from the default width again.
    FGrid->SetTable(ResultTable());
    QCOMPARE(FGrid->columnWidth(0), TLogGrid::KDefaultColWidth);
}

void TLogGridTest::RowColours()
{
    // Makes cell (1, 3) current so its colour can be told from the other rows.
    Click(1, 3);
    QImage image = FGrid->grab().toImage();
    // Right-hand pixels of the cells, clear of their text.
    const QPoint inside(-3, 3);
    // The title row uses the 3D light colour, data rows white, and the current cell the gradient
    // caption colour.
    QCOMPARE(PixelAt(image, 2, 1, inside), Sys3DLight());
    QCOMPARE(PixelAt(image, 2, 4, inside), QColor(Qt::white));
    QCOMPARE(PixelAt(image, 1, 3, inside), SysGradientActiveCaption());
    // 20 pixels right of the last column lies outside every cell, and that area has its own fixed
    // colour.
    QCOMPARE(PixelAt(image, 2, 4, QPoint(20, 3)), QColor(255, 251, 240));
    // A point 3 pixels down inside the header spacer, in the grab's coordinates.
    const QPoint spacer = FGrid->horizontalHeader()->mapTo(FGrid.get(), QPoint(50, 3));
    QCOMPARE(image.pixelColor(spacer), SysBtnFace());

    // The navy frame of the current cell shows only while the grid has focus.
    FGrid->activateWindow();
    FGrid->setFocus();
    // The frame needs the window active; QTRY_VERIFY waits until focus has arrived.
    QVERIFY(QTest::qWaitForWindowActive(FGrid.get()));
    QTRY_VERIFY(FGrid->hasFocus());
    const QRect current = FGrid->visualRect(FGrid->currentIndex());
    // Five pixels down the left edge of the current cell is on the frame line.
    const QPoint frame = FGrid->viewport()->mapTo(FGrid.get(), current.topLeft() + QPoint(0, 5));
    QCOMPARE(FGrid->grab().toImage().pixelColor(frame), QColor(0, 0, 128));
    FGrid->clearFocus();
    // Without focus the same pixel shows the selected cell's fill instead.
    QCOMPARE(FGrid->grab().toImage().pixelColor(frame), SysGradientActiveCaption());

    // After Ctrl+A the spacer header is painted in the selection colour too.
    QTest::keyClick(FGrid.get(), Qt::Key_A, Qt::ControlModifier);
    image = FGrid->grab().toImage();
    QCOMPARE(image.pixelColor(spacer), SysGradientActiveCaption());
}

QTEST_MAIN(TLogGridTest)
#include "loggrid_test.moc"
