// SPDX-License-Identifier: GPL-3.0-or-later

#include "datablock.h"
#include "plainblocks.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// A grid as rows of "kind|cell|cell..." for compact comparison.
QStringList Dump(const TTableData& t)
{
    QStringList rows;
    for (qsizetype r = 0; r < t.RowCount(); ++r) {
        // A row holding more cells than ColCount turns the whole dump into one entry, so any
        // overwide row fails the comparison in every test that uses Dump.
        if (t.CellCount(r) > t.ColCount) return {"too wide"};
        // The kind comes from column 0's marker only. Row 0 is named spacer whatever its marker,
        // so every expected list starts with a spacer row.
        QString kind = r == 0                       ? "spacer"
                       : t.Marker(0, r) == cmTitle  ? "title"
                       : t.Marker(0, r) == cmHeader ? "header"
                                                    : "data";
        QStringList cells{kind};
        // Every row is read out to the full ColCount. Columns past a row's own cells show as empty
        // text in the expectations, e.g. "title|#Result||" is one title cell padded to three
        // columns.
        for (int c = 0; c < t.ColCount; ++c)
            cells << t.Text(c, r).toString();
        rows << cells.join('|');
    }
    return rows;
}

} // namespace

// Each slot with a _data twin runs once per row that the twin adds with QTest::newRow or addRow.
class TDataBlockTest : public QObject
{
    Q_OBJECT

private slots:
    void grid_data();
    void grid();
    void headerMarkers();
    void wideHeaderNarrowRows();
    void compact_data();
    void compact();
    void splitItems_data();
    void splitItems();
    void twin_data();
    void twin();
};

void TDataBlockTest::grid_data()
{
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QStringList>("rows");
    // Traced: the exec line lies outside any block. The header "ID:int", "NAME:varchar(30)",
    // "NOTE" gives three columns, and captions keep only the text before the first colon. The six
    // values fill two rows, trimmed and with "#$#" removed. The two-item line "3, Gamma" gives no
    // row, and the line after the end marker is ignored.
    QTest::newRow("worked example")
        << "exec dbo.SomeProc 1\r\n"
           "BusinessLog: Data from #Result begin\r\n"
           "Table header ID:int_|_NAME:varchar(30)_|_NOTE\r\n"
           "_|_1_|_ Alpha _|_x#$#_|_2_|_Beta_|_y\r\n"
           "_|_3_|_Gamma\r\n"
           "BusinessLog: Data from #Result end\r\n"
           "_|_4_|_ignored\r\n"
        << QStringList{"spacer|||", "title|#Result||", "header|ID|NAME|", "data|1|Alpha|x",
                       "data|2|Beta|y"};
    // Values met before any header give the fixed error text as a one-cell data row. The later
    // header still works.
    QTest::newRow("data before header")
        << "BusinessLog: Data from T begin\n_|_a_|_b\nTable header A:int\n_|_5\n"
           "BusinessLog: Data from T end\n"
        << QStringList{"spacer|", "title|T", "data|<Неверный формат>", "header|A", "data|5"};
    // Without " begin" there is no block. The test expects only the spacer and one empty data row.
    QTest::newRow("no title line")
        << "BusinessLog: Data from x\r\n_|_1" << QStringList{"spacer|", "data|"};
    // "BusinessLog: Data from " is 23 units and " begin" is 6, so a 29-unit line leaves an empty
    // name between them.
    QTest::newRow("29-unit title gives empty name")
        << "BusinessLog: Data from  begin" << QStringList{"spacer|", "title|"};
    // At 28 units the prefix's trailing space also serves as the suffix's leading space: 23 +
    // "begin" (5) still counts as a title with an empty name.
    QTest::newRow("28-unit title shares its space")
        << "BusinessLog: Data from begin" << QStringList{"spacer|", "title|"};
    QTest::newRow("lower case is no title") << "businesslog: data from t begin\nTable header A\n"
                                            << QStringList{"spacer|", "data|"};
    // Lone CR line ends are enough. Block B puts a title row in the grid, and its value line
    // before the header gives the error text. "Z" has no colon, so its caption is empty. ColCount
    // stays 2 from block A.
    QTest::newRow("second title restarts the block")
        << "BusinessLog: Data from A begin\rTable header X:int_|_Y:int\r_|_1_|_2\r"
           "BusinessLog: Data from B begin\r_|_3\rTable header Z\r_|_4\r"
        << QStringList{"spacer||", "title|A|", "header|X|Y",
                       "data|1|2", "title|B|", "data|<Неверный формат>|",
                       "header||", "data|4|"};
    // The grid keeps the widest header's 3 columns. The one-column header P makes each value of
    // "1, 2" a row of its own.
    QTest::newRow("second header narrows the rows")
        << "BusinessLog: Data from A begin\nTable header X_|_Y_|_Z\nTable header P\n_|_1_|_2\n"
        << QStringList{"spacer|||", "title|A||", "header|||", "header|||", "data|1||", "data|2||"};
    // A header with no captions is marked as a plain data row. A value under it then gives the
    // error text.
    QTest::newRow("empty header") << "BusinessLog: Data from A begin\nTable header \n_|_1\n"
                                  << QStringList{"spacer|", "title|A", "data|",
                                                 "data|<Неверный формат>"};
    // "a:b:c" gives "a", ":int" gives an empty caption, and "plain", having no colon, also gives
    // an empty one.
    QTest::newRow("header captions")
        << "BusinessLog: Data from A begin\nTable header a:b:c_|_:int_|_plain\n"
        << QStringList{"spacer|||", "title|A||", "header|a||"};
    // A data line holding only the separator has no items, so it adds no row.
    QTest::newRow("lone separator gives no row")
        << "BusinessLog: Data from A begin\nTable header X:int\n_|_\n"
        << QStringList{"spacer|", "title|A", "header|X"};
    // Quotes protect the caret and a doubled quote gives one quote. Unquoted values are trimmed
    // and lose "#$#".
    QTest::newRow("quoted value and cleaning")
        << "BusinessLog: Data from A begin\nTable header X_|_Y\n_|_\"a^b\"\"c\"_|_ x#$#y \n"
        << QStringList{"spacer||", "title|A|", "header||", "data|a^b\"c|xy"};
    // "##$#$#" loses its first "#$#" only, leaving "#$#". " #$# " is trimmed and emptied.
    QTest::newRow("marks removed once, not again")
        << "BusinessLog: Data from A begin\nTable header X\n_|_##$#$#_|_ #$# \n"
        << QStringList{"spacer|", "title|A", "header|", "data|#$#", "data|"};
    // A line with the prefix but neither " begin" nor " end" neither closes block A nor starts a
    // new one.
    QTest::newRow("prefix without suffix keeps block open")
        << "BusinessLog: Data from A begin\nBusinessLog: Data from A middle\nTable header X:i\n"
        << QStringList{"spacer|", "title|A", "header|X"};
    // Everything after the NUL is never read, so block B does not appear.
    QTest::newRow("nul ends the text")
        << QString("BusinessLog: Data from A begin\n") + QChar(0) + "BusinessLog: Data from B begin"
        << QStringList{"spacer|", "title|A"};
    // The final CR LF ends the header line without starting an empty one.
    QTest::newRow("trailing break adds no line")
        << "BusinessLog: Data from A begin\r\nTable header \r\n"
        << QStringList{"spacer|", "title|A", "data|"};
}

void TDataBlockTest::grid()
{
    QFETCH(QString, msg);
    QFETCH(QStringList, rows);
    // The whole grid is compared as one list, so row order and the count of rows both matter.
    QCOMPARE(Dump(ReadTableData(msg)), rows);
}

void TDataBlockTest::headerMarkers()
{
    // Rows here are 0 spacer, 1 title, 2 the three-column header and 3 the one-column header.
    const TTableData t =
        ReadTableData(u"BusinessLog: Data from A begin\nTable header X_|_Y_|_Z\nTable header P\n");
    QCOMPARE(t.ColCount, 3);
    // Every cell of a header row carries the header marker, not just the first.
    for (int c = 0; c < 3; ++c)
        QCOMPARE(t.Marker(c, 2), cmHeader);
    QCOMPARE(t.Marker(0, 3), cmHeader);
    QCOMPARE(t.CellCount(3), 1); // nothing beyond the narrower header
    QCOMPARE(t.Marker(1, 3), cmNone);
    // The title row holds just one cell, whatever ColCount is.
    QCOMPARE(t.CellCount(1), 1);
    QCOMPARE(t.Marker(0, 1), cmTitle);
}

void TDataBlockTest::wideHeaderNarrowRows()
{
    // A 20000-column header, then 20000 one-column rows: cells stay as written.
    QString msg = "BusinessLog: Data from A begin\nTable header " +
                  QString("c_|_").repeated(20000) + "\nTable header x\n_|_" +
                  QString("v_|_").repeated(20000) + "\n";
    const TTableData t = ReadTableData(msg);
    // 20000 repeats of "c_|_" end with a separator, and that leaves an empty 20001st caption.
    QCOMPARE(t.ColCount, 20001);
    // Spacer, title and two headers make 4 rows. The trailing separator makes the values 20001,
    // one row each.
    QCOMPARE(t.RowCount(), 3 + 1 + 20001);
    // Padding each narrow row to 20001 cells would need about 20001 × 20001 entries. The bound
    // allows fewer than 100000.
    QVERIFY(t.CellEnds.size() < 100000);
}

void TDataBlockTest::compact_data()
{
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("rows");
    const QString title = "BusinessLog: Data from T begin\r\n";
    QTest::newRow("200000 one-letter values in one column")
        << title + "Table header A:int\r\n_|_" + QString("x_|_").repeated(200000) << 3 + 200001;
    QTest::newRow("200000 empty values between carets")
        << title + "Table header A:int\r\n_|_" + QString("^").repeated(200000) << 3 + 200001;
    QTest::newRow("20 headers of 5000 empty items")
        << title + QString("Table header " + QString("_|_").repeated(5000) + "\r\n").repeated(20)
        << 2 + 20;
}

void TDataBlockTest::compact()
{
    // A block of many values costs no more than twice its text, however the
    // rows fall: the table holds its cells back to back, not as strings.
    QFETCH(QString, msg);
    QFETCH(int, rows);
    const TTableData t = ReadTableData(msg);
    QCOMPARE(t.RowCount(), rows);
    // The bytes held are counted from the table's three arrays: UTF-16 text, cell ends and row
    // runs, both of the last two as quint32.
    const qsizetype held = t.Texts.size() * qsizetype(sizeof(QChar)) +
                           qsizetype(t.CellEnds.size() * sizeof(quint32)) +
                           qsizetype(t.RowRuns.size() * sizeof(quint32));
    // The caret case is 200055 characters, so 800220 bytes are allowed. That is about four bytes
    // for each of its 200001 values.
    QVERIFY2(held <= 2 * msg.size() * qsizetype(sizeof(QChar)),
             qPrintable(QString("%1 bytes for %2 characters").arg(held).arg(msg.size())));
}

void TDataBlockTest::splitItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    // An empty text has no items at all, not one empty item.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("plain") << "a_|_b" << QStringList{"a", "b"};
    QTest::newRow("caret splits too") << "a^b_|_c" << QStringList{"a", "b", "c"};
    QTest::newRow("empty items") << "^a^^" << QStringList{"", "a", "", ""};
    QTest::newRow("no trimming") << " a _|_ b" << QStringList{" a ", " b"};
    QTest::newRow("quoted") << "\"a^b\"^c" << QStringList{"a^b", "c"};
    QTest::newRow("doubled quote") << "\"a\"\"b\"" << QStringList{"a\"b"};
    // An unclosed quote runs to the end of the text, carets included.
    QTest::newRow("unclosed quote") << "\"a^b" << QStringList{"a^b"};
    // Text after a closing quote starts a new item rather than joining the quoted one.
    QTest::newRow("text after closing quote") << "\"a\"bc^d" << QStringList{"a", "bc", "d"};
    // The first "_|_" uses the middle bar, so the leftover "|_" is plain text.
    QTest::newRow("separators not overlapping") << "_|_|_" << QStringList{"", "|_"};
    QTest::newRow("separators back to back") << "a_|__|_b^_|_" << QStringList{"a", "", "b", "", ""};
    // Inside quotes, a "_|_" comes out as a caret.
    QTest::newRow("quoted keeps separators as carets")
        << "\"a_|_b^c\"_|_d" << QStringList{"a^b^c", "d"};
    QTest::newRow("text after quote up to either separator")
        << "\"a\"b_|_c" << QStringList{"a", "b", "c"};
}

void TDataBlockTest::splitItems()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(PlainBlocks::SplitItems(text), items);
    // The reader splits the same way: each item a row of a one-column block
    // (values cleaned), or a caption of a header.
    const QString block = "BusinessLog: Data from T begin\nTable header x:int\n";
    // The text follows one data separator, so each split item becomes one row of the one-column
    // block.
    const TTableData t = ReadTableData(QString(block + "_|_" + text));
    // Spacer, title and header come first, then exactly one row per item. An empty text adds none.
    QCOMPARE(t.RowCount(), 3 + items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        QCOMPARE(t.Text(0, 3 + i).toString(), PlainBlocks::Cleaned(items[i]));
}

namespace {

// A message of block lines of every kind, with odd items and line ends.
QString GeneratedMessage(QRandomGenerator& random)
{
    // Picks each element of the list with equal chance.
    const auto pick = [&](std::initializer_list<QString> items) {
        return items.begin()[random.bounded(int(items.size()))];
    };
    // Builds 0 to 6 items, each followed by a separator. The empty choice lets items run together,
    // and the doubled "_|__|_" makes empty items.
    const auto items = [&] {
        QString s;
        const int n = random.bounded(7);
        for (int k = 0; k < n; ++k) {
            s += pick({"a", " b ", "", "x:int", ":int", "n:t:s", "\"q^r\"", "\"q\"\"", "\"open",
                       "\"c\"tail", "#$#", "##$#$#", "\t v \x01", "Ж", "\uFEFF", "_", "|", "_|"});
            s += pick({"_|_", "_|_", "^", "_|__|_", ""});
        }
        return s;
    };
    QString msg;
    // 0 to 24 lines, so an empty message is possible.
    const int lines = random.bounded(25);
    for (int i = 0; i < lines; ++i) {
        // Cases 3 to 5 all make data lines, giving them three chances in eight.
        switch (random.bounded(8)) {
        case 0:
            msg += "BusinessLog: Data from " + pick({"#R", "", "T x", "#R end"}) +
                   pick({" begin", " begin", " end", " middle", "begin", ""});
            break;
        case 1:
            msg += pick({"BusinessLog: Data from begin", "businesslog: data from x begin",
                         " BusinessLog: Data from x begin", "BusinessLog: Data from  end"});
            break;
        case 2:
            msg += pick({"Table header ", "Table header", "table header "}) + items();
            break;
        case 3:
        case 4:
        case 5:
            msg += pick({"_|_", "_|_", "^", "_|"}) + items();
            break;
        case 6:
            // A NUL here ends the text for both readers, so the lines after it must be ignored by
            // both alike.
            msg += pick({"", "exec dbo.P 1", QString(QChar(0)) + "x"});
            break;
        default:
            msg += items();
        }
        // All four break styles are mixed in one message, including "\n\r" and a lone "\r".
        msg += pick({"\r\n", "\r\n", "\n", "\r", "\n\r"});
    }
    // One message in three loses its last unit. That drops a final break, or cuts "\r\n" to "\r".
    if (random.bounded(3) == 0 && !msg.isEmpty()) msg.chop(1);
    return msg;
}

} // namespace

void TDataBlockTest::twin_data()
{
    QTest::addColumn<quint64>("seed");
    // Seeds 1 to 400 each give one fixed, repeatable message. A failing row's name is the seed
    // that reproduces it.
    for (quint64 seed = 1; seed <= 400; ++seed)
        QTest::addRow("%llu", seed) << seed;
}

// The reader against the plain twin of the block rules.
void TDataBlockTest::twin()
{
    QFETCH(quint64, seed);
    QRandomGenerator random(seed);
    const QString msg = GeneratedMessage(random);
    // The plain reader is the reference, and the compact reader must agree with it cell by cell.
    const PlainBlocks::TPlainGrid want = PlainBlocks::ReadBlocks(msg);
    const TTableData got = ReadTableData(msg);
    QCOMPARE(got.ColCount, want.ColCount);
    QCOMPARE(got.RowCount(), want.Rows.size());
    // The plain grid is indexed for every column of every row, so each of its rows must hold
    // ColCount cells.
    for (qsizetype r = 0; r < got.RowCount(); ++r) {
        for (int c = 0; c < got.ColCount; ++c) {
            const PlainBlocks::TPlainCell& cell = want.Rows[r][c];
            // Any plain marker other than title or header counts as no marker.
            const TCellMarker marker = cell.Marker == PlainBlocks::pmTitle    ? cmTitle
                                       : cell.Marker == PlainBlocks::pmHeader ? cmHeader
                                                                              : cmNone;
            QCOMPARE(got.Text(c, r).toString(), cell.Text);
            QCOMPARE(got.Marker(c, r), marker);
        }
    }
}

// Runs the test object without creating a GUI application.
QTEST_GUILESS_MAIN(TDataBlockTest)
#include "datablock_test.moc"
