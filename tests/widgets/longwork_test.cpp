#include "longwork.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

// Long work shows its progress after its delay, stops on Esc, and holds
// the rest of the program off meanwhile without losing what waits.
class TLongWorkTest : public QObject
{
    Q_OBJECT

private slots:
    void quietBeforeTheDelay();
    void escStopsAndInputWaits();
};

void TLongWorkTest::quietBeforeTheDelay()
{
    QStringList shown;
    TLongWork work(
        QStringLiteral("Поиск"), [&](const QString& s) { shown << s; }, 60000);
    QLineEdit edit;
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    for (int i = 0; i < 1000; ++i)
        QVERIFY(work.Going(i / 1000.0));
    QVERIFY(!work.Shown());
    QVERIFY(shown.isEmpty());
    QVERIFY(!work.Stopped());
}

void TLongWorkTest::escStopsAndInputWaits()
{
    QLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [&] { ++fired; });
    timer.start(0);
    QStringList shown;
    {
        TLongWork work(
            QStringLiteral("Поиск"), [&](const QString& s) { shown << s; }, 0);
        QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, "x"));
        QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
        QTest::qSleep(5); // the timer is due
        bool going = true;
        for (int i = 0; i < 100000 && going; ++i)
            going = work.Going(0.25);
        QVERIFY(!going);
        QVERIFY(work.Stopped());
        QCOMPARE(shown, QStringList{QStringLiteral("Поиск: 25 % (Esc — прервать)")});
        QCOMPARE(edit.text(), QString()); // the press was dropped
        QCOMPARE(fired, 0);               // the timer waits
    }
    // Once the work is over, the timer comes again.
    QTRY_COMPARE(fired, 1);
    QCOMPARE(edit.text(), QString());
}

QTEST_MAIN(TLongWorkTest)
#include "longwork_test.moc"
