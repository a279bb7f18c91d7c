// SPDX-License-Identifier: GPL-3.0-or-later

#include "filter/filterform.h"
#include "loggrid.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "synedit.h"
#include "tracetext.h"
#include "waitload.h"

#include <QApplication>
#include <QClipboard>
#include <QRandomGenerator>
#include <QRegularExpression>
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

constexpr qsizetype K = TSynEdit::KShownLineChars;

// Text of the given length made of words, so that no part repeats the word
// a search looks for.
QString Filler(qsizetype length, const QString& unit = QStringLiteral("abc Жук, "))
{
    return unit.repeated(length / unit.size() + 1).left(length);
}

// A line shown cut, read back from the pane: what the markers say is left
// out before and after the piece, and the piece.
struct TShownLine
{
    qsizetype Before = 0;
    qsizetype After = 0;
    QString Piece;
    qsizetype HeadLength = 0;
};

TShownLine ReadShownLine(QString line)
{
    line.remove(QRegularExpression(QStringLiteral("\r\n$")));
    static const QRegularExpression head(QStringLiteral("^\\[… ещё (\\d+) симв\\.[^\\]]*\\] "));
    static const QRegularExpression tail(QStringLiteral(" \\[… ещё (\\d+) симв\\.[^\\]]*\\]$"));
    TShownLine out;
    if (const auto m = head.match(line); m.hasMatch()) {
        out.Before = m.captured(1).toLongLong();
        out.HeadLength = m.capturedLength();
        line.remove(0, m.capturedLength());
    }
    if (const auto m = tail.match(line); m.hasMatch()) {
        out.After = m.captured(1).toLongLong();
        line.chop(m.capturedLength());
    }
    out.Piece = line;
    return out;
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
    void longEvents_data();
    void longEvents();
    void cutSelections();
    void pageByDoubleClick();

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
    QVERIFY(WaitLoaded(*FForm));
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
    QVERIFY(WaitLoaded(*FForm));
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
    QVERIFY(WaitLoaded(*FForm));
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

// Events of every shape show at once: a line past the length shown is cut
// with markers that say how much each side leaves out; the lines stay the
// text's lines; copying and searching see the whole text.
void TDetailPaneTest::longEvents_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("gridRows"); // 0: no grid
    const QString needle = QStringLiteral("NeedleWord");
    QTest::newRow("one long line") << "" << Filler(3 * K + 17) + needle + Filler(50) << 0;
    QTest::newRow("long line after the arguments")
        << "@nestlevel=1@ a\r\n"
        << Filler(K + 1) + needle + QStringLiteral("\r\n") << 0;
    QTest::newRow("long argument line continued by the message")
        << Filler(2 * K) << Filler(10) + needle << 0;
    QTest::newRow("just past the length") << "" << Filler(K) + needle << 0;
    QTest::newRow("just within the length") << "" << Filler(K - needle.size()) + needle << 0;
    QString lines;
    for (int i = 0; i < 5000; ++i)
        lines += QStringLiteral("select %1 from t\r\n").arg(i);
    QTest::newRow("many short lines") << "" << lines + needle << 0;
    QTest::newRow("long lines among short ones")
        << ""
        << lines + Filler(2 * K) + QStringLiteral("\r\n") + lines + Filler(K + 5) + needle +
               QStringLiteral("\r\nend")
        << 0;
    QTest::newRow("surrogate pairs at the cuts")
        << "" << Filler(3 * K, QString::fromUtf8("x\xF0\x9F\x98\x80")) + needle << 0;
    QString block = QStringLiteral("BusinessLog: Data from #T begin\r\nTable header A_|_B\r\n");
    for (int i = 0; i < 3000; ++i)
        block += QStringLiteral("_|_%1_|_name %1\r\n").arg(i);
    block += QStringLiteral("BusinessLog: Data from #T end\r\n");
    // The grid's rows as the block reader makes them for such a block.
    QTest::newRow("a block of rows") << "" << block + needle << 3000 + 3;
    QTest::newRow("a block of one long row")
        << ""
        << QStringLiteral("BusinessLog: Data from #T begin\r\nTable header A\r\n_|_") +
               Filler(2 * K) + QStringLiteral("\r\nBusinessLog: Data from #T end\r\n") + needle
        << 4;
}

void TDetailPaneTest::longEvents()
{
    QFETCH(QString, arg);
    QFETCH(QString, msg);
    QFETCH(int, gridRows);
    FForm->LoadLogFile(WriteEvents(FDir, {{"", "first\r\n"}, {arg, msg}}));
    QVERIFY(WaitLoaded(*FForm));
    Focus(1);
    TSynEdit* pane = FForm->SynEdit;
    const QString whole = arg + msg; // only CR LF breaks in the rows
    const QStringList wholeLines = whole.split(QStringLiteral("\r\n"));
    QCOMPARE(pane->lines(), int(wholeLines.size()));
    bool cut = false;
    for (int i = 0; i < wholeLines.size(); ++i) {
        const TShownLine shown = ReadShownLine(pane->text(i));
        const QString& line = wholeLines[i];
        if (line.size() <= K) {
            QCOMPARE(shown.Piece, line);
            continue;
        }
        // From the start: the first piece, then what is left.
        cut = true;
        QCOMPARE(shown.Before, 0);
        QVERIFY(qAbs(shown.Piece.size() - K) <= 1); // surrogate pairs kept whole
        QCOMPARE(shown.Piece, line.left(shown.Piece.size()));
        QCOMPARE(shown.After, line.size() - shown.Piece.size());
    }
    QCOMPARE(pane->HasCutLines(), cut);
    QCOMPARE(pane->isReadOnly(), cut);
    QCOMPARE(FForm->LogGrid->isVisible(), gridRows > 0);
    if (gridRows > 0) QCOMPARE(FForm->LogGrid->RowCount(), gridRows);

    // Select all and copy, by the keys: the whole text.
    QApplication::clipboard()->clear();
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), whole);
    QCOMPARE(pane->SelectedFullText(), whole);

    // The search lands on the word, wherever it lies, and shows it.
    Focus(0);
    FForm->FindEvent(QStringLiteral("needleword"), true);
    QVERIFY(WaitSearched(*FForm));
    QVERIFY(FMessages.isEmpty());
    QCOMPARE(FForm->Tree()->currentIndex().row(), 1);
    QCOMPARE(pane->selectedText(), QStringLiteral("NeedleWord"));
    QCOMPARE(pane->SelectedFullText(), QStringLiteral("NeedleWord"));
    int line, index;
    pane->getCursorPosition(&line, &index);
    QVERIFY(line >= pane->firstVisibleLine());
    QVERIFY(line < pane->firstVisibleLine() +
                       int(pane->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)));
    // The line shown around the hit is still the line's own text.
    const TShownLine shown = ReadShownLine(pane->text(line));
    QCOMPARE(shown.Piece, wholeLines[line].mid(shown.Before, shown.Piece.size()));
    QCOMPARE(shown.Before + shown.Piece.size() + shown.After, wholeLines[line].size());

    // Back to a short event: the pane is an ordinary editor again.
    Focus(0);
    QVERIFY(!pane->HasCutLines());
    QVERIFY(!pane->isReadOnly());
}

// Any selection over cut lines gives the text it spans, taking the part a
// marker stands for whole once the selection reaches past the marker's
// start, compared with the rule written out over the shown text.
void TDetailPaneTest::cutSelections()
{
    QString msg;
    QStringList wholeLines;
    for (int i = 0; i < 7; ++i) {
        const QString line = i % 2 ? QStringLiteral("short %1").arg(i)
                                   : Filler(K + 1000 * i + 7, QStringLiteral("%1 Юг ").arg(i));
        wholeLines << line;
    }
    msg = wholeLines.join(QStringLiteral("\r\n"));
    FForm->LoadLogFile(WriteEvents(FDir, {{"", "first\r\n"}, {"", msg + "NeedleWord"}}));
    QVERIFY(WaitLoaded(*FForm));
    wholeLines.last() += QStringLiteral("NeedleWord");
    const QString whole = wholeLines.join(QStringLiteral("\r\n"));
    Focus(0);
    // The hit at the end of the last line moves its piece there.
    FForm->FindEvent(QStringLiteral("NeedleWord"), true);
    QVERIFY(WaitSearched(*FForm));
    TSynEdit* pane = FForm->SynEdit;
    QVERIFY(ReadShownLine(pane->text(6)).Before > 0);
    QVERIFY(ReadShownLine(pane->text(4)).After > 0);

    // Offset in the whole text of every position of the shown text, by the
    // rule: a position inside a marker or at its end is the far end of what
    // the marker leaves out, one at its start the near end.
    QList<QList<qsizetype>> offsets;
    qsizetype lineStart = 0;
    for (int i = 0; i < pane->lines(); ++i) {
        QString text = pane->text(i);
        if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
        const TShownLine s = ReadShownLine(text);
        QList<qsizetype> at;
        for (qsizetype c = 0; c <= text.size(); ++c) {
            const qsizetype pieceEnd = s.HeadLength + s.Piece.size();
            qsizetype inLine;
            if (c == 0)
                inLine = 0;
            else if (c <= s.HeadLength)
                inLine = s.Before;
            else if (c <= pieceEnd)
                inLine = s.Before + (c - s.HeadLength);
            else
                inLine = s.Before + s.Piece.size() + s.After;
            at << lineStart + inLine;
        }
        offsets << at;
        lineStart += wholeLines[i].size() + 2;
    }
    QRandomGenerator random(19);
    for (int round = 0; round < 400; ++round) {
        int l1 = random.bounded(pane->lines()), l2 = random.bounded(pane->lines());
        if (l1 > l2) std::swap(l1, l2);
        int c1 = random.bounded(int(offsets[l1].size())),
            c2 = random.bounded(int(offsets[l2].size()));
        if (l1 == l2 && c1 > c2) std::swap(c1, c2);
        pane->setSelection(l1, c1, l2, c2);
        const qsizetype from = offsets[l1][c1], to = offsets[l2][c2];
        QCOMPARE(pane->SelectedFullText(), whole.mid(from, to - from));
    }
}

// A double click on a marker shows the next piece that way.
void TDetailPaneTest::pageByDoubleClick()
{
    const QString line = Filler(3 * K + 100, QStringLiteral("0123456789"));
    FForm->LoadLogFile(WriteEvents(FDir, {{"", line}}));
    QVERIFY(WaitLoaded(*FForm));
    TSynEdit* pane = FForm->SynEdit;
    const auto clickAt = [pane](bool atEnd) {
        const long lineEnd = pane->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 0);
        const long pos = atEnd ? lineEnd - 3 : 3;
        pane->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
        const int x = int(pane->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, pos));
        const int y = int(pane->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos));
        QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, QPoint(x + 2, y + 4));
        return ReadShownLine(pane->text(0));
    };
    TShownLine s = clickAt(true);
    QCOMPARE(s.Before, K);
    QCOMPARE(s.Piece, line.mid(K, K));
    s = clickAt(true);
    s = clickAt(true);
    QCOMPARE(s.Before, line.size() - K); // the last piece is a whole one
    QCOMPARE(s.After, 0);
    QCOMPARE(s.Piece, line.right(K));
    s = clickAt(false);
    QCOMPARE(s.Before, line.size() - 2 * K);
    QCOMPARE(s.Piece, line.mid(line.size() - 2 * K, K));
}
