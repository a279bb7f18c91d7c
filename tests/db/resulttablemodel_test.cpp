// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbvaluetext.h"
#include "resulttablemodel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTest>

class TResultTableModelTest : public QObject
{
    Q_OBJECT

private slots:
    void ShowsResultSet();
    void ReplacesResultSet();
    void CompactMatchesRows();
};

void TResultTableModelTest::ShowsResultSet()
{
    TResultTableModel model;
    // The tester checks the model's indexes and signals while the test changes it, and reports
    // problems through QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetResultSet(TResultSet::FromRows(
        {"id", "name"}, {{1, QString("Иванов")}, {2, QVariant(QMetaType::fromType<QString>())}}));

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("id"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("name"));
    QCOMPARE(model.index(0, 1).data().toString(), QString("Иванов"));
    QVERIFY(!model.index(1, 1).data().isValid()); // NULL shows as an empty cell
    // Cells are read-only: no editable flag, and setData is refused.
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 0), 5));
}

void TResultTableModelTest::ReplacesResultSet()
{
    TResultTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetResultSet(TResultSet::FromRows({"a", "b", "c"}, {{1, 2, 3}}));
    // A 3 × 1 set is replaced by a 1 × 2 set, so the tester watches both the column count and the
    // row count change.
    model.SetResultSet(TResultSet::FromRows({"x"}, {{QByteArray("\x0a\xff")}, {7}}));
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.rowCount(), 2);
    // The bytes 0x0A and 0xFF show as "0x" followed by uppercase hex.
    QCOMPARE(model.index(0, 0).data().toString(), QString("0x0AFF"));
}

namespace {

// Rows of every kind of value a result holds, NULLs and empty values among
// them, drawn from a fixed seed.
QList<QVariantList> GeneratedRows(int count)
{
    // A fixed seed, so every run checks the same 500 rows.
    QRandomGenerator random(20);
    const QString letters = QStringLiteral("aZ0 Жюё\t;");
    QList<QVariantList> rows;
    for (int r = 0; r < count; ++r) {
        // One row in five is NULL in the integer and byte columns.
        const bool null = random.bounded(5) == 0;
        QString text = QStringLiteral(""); // empty, but not null, as read
        // Every 7th row may have up to 4999 characters of text; other rows have up to 11.
        for (int i = random.bounded(r % 7 == 0 ? 5000 : 12); i > 0; --i)
            text += letters[random.bounded(letters.size())];
        QByteArray bytes;
        for (int i = random.bounded(6); i > 0; --i)
            bytes += char(random.bounded(256));
        QVariantList row;
        row << (null ? QVariant(QMetaType::fromType<qlonglong>())
                     : QVariant(qlonglong(random.generate64())));
        row << QVariant(random.generateDouble() * 1e6 - 5e5);
        row << QVariant(float(random.bounded(1000)) / 8);
        // The text is NULL only in odd rows that are also NULL rows. Even NULL rows keep a
        // non-NULL text, possibly empty.
        row << (null && r % 2 ? QVariant(QMetaType::fromType<QString>()) : QVariant(text));
        row << (null ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bytes));
        // Column m holds an int when r is not a multiple of 3 and text otherwise, so one column
        // mixes kinds.
        row << (r % 3 ? QVariant(r) : QVariant(text)); // mixed kinds
        rows << row;
    }
    return rows;
}

} // namespace

// The compact set gives back every value, and its text, as the plain rows
// of values hold them; appending the halves gives the whole.
void TResultTableModelTest::CompactMatchesRows()
{
    const QStringList columns{"i", "d", "f", "t", "b", "m"};
    const QList<QVariantList> rows = GeneratedRows(500);
    TResultSet whole = TResultSet::FromRows(columns, rows);
    // The split at 123 gives unequal halves: 123 rows and 377 rows.
    TResultSet halves = TResultSet::FromRows(columns, rows.mid(0, 123));
    halves.Append(TResultSet::FromRows(columns, rows.mid(123)));
    // Squeeze is called after Append, so the checks below also cover the squeezed storage.
    halves.Squeeze();
    for (const TResultSet* set : {&whole, &halves}) {
        QCOMPARE(set->RowCount(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < columns.size(); ++c) {
                const QVariant& plain = rows[r][c];
                const QVariant value = set->Value(r, c);
                QCOMPARE(value.isNull(), plain.isNull());
                QCOMPARE(set->IsNull(r, c), plain.isNull());
                if (!plain.isNull()) QCOMPARE(value, plain);
                // The expected text is a null QString for NULL, otherwise DbValueText of the plain
                // value. Its length must match TextLength.
                const QString text = plain.isNull() ? QString() : DbValueText(plain);
                QCOMPARE(set->Text(r, c), text);
                QCOMPARE(set->Text(r, c).isNull(), plain.isNull());
                QCOMPARE(set->TextLength(r, c), text.size());
            }
        }
    }
}

QTEST_GUILESS_MAIN(TResultTableModelTest)
#include "resulttablemodel_test.moc"
