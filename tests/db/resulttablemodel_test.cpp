#include "resulttablemodel.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TResultTableModelTest : public QObject
{
    Q_OBJECT

private slots:
    void ShowsResultSet();
    void ReplacesResultSet();
};

void TResultTableModelTest::ShowsResultSet()
{
    TResultTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetResultSet(
        {{"id", "name"}, {{1, QString("Иванов")}, {2, QVariant(QMetaType::fromType<QString>())}}});

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("id"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("name"));
    QCOMPARE(model.index(0, 1).data().toString(), QString("Иванов"));
    QVERIFY(!model.index(1, 1).data().isValid()); // NULL shows as an empty cell
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 0), 5));
}

void TResultTableModelTest::ReplacesResultSet()
{
    TResultTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetResultSet({{"a", "b", "c"}, {{1, 2, 3}}});
    model.SetResultSet({{"x"}, {{QByteArray("\x0a\xff")}, {7}}});
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QString("0x0AFF"));
}

QTEST_GUILESS_MAIN(TResultTableModelTest)
#include "resulttablemodel_test.moc"
