// SPDX-License-Identifier: GPL-3.0-or-later

#include "timelinestrip.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// n bars over [0, 1000 n) ms; bar k holds k events, every second one a
// warning. Counts how often it is asked.
struct TSource
{
    int Calls = 0;
    // Called with the number of bars wanted. Bar 5 spans 5000 to 6000 ms and holds 5 events and 2
    // warnings.
    std::vector<TTimelineStrip::TBar> operator()(int n)
    {
        ++Calls;
        std::vector<TTimelineStrip::TBar> bars;
        for (int k = 0; k < n; ++k)
            bars.push_back({k * 1000LL, (k + 1) * 1000LL, quint32(k), quint32(k / 2)});
        return bars;
    }
};

} // namespace

class TTimelineStripTest : public QObject
{
    Q_OBJECT

private slots:
    void barPerPixel();
    void clickAndDrag();
    void drawsCountsWarningsAndMark();
};

void TTimelineStripTest::barPerPixel()
{
    TTimelineStrip strip;
    // The source is held through a shared pointer, so each copy of the lambda reaches the same
    // TSource.
    auto source = std::make_shared<TSource>();
    strip.SetSource([source](int n) { return (*source)(n); });
    strip.resize(200, 44);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // There is one bar per pixel of width: 200 here, then 321 after the resize, asked of the
    // source again.
    QCOMPARE(int(strip.Bars().size()), 200);
    strip.resize(321, 44);
    QCOMPARE(int(strip.Bars().size()), 321);
    QCOMPARE(strip.BarAt(0), 0);
    QCOMPARE(strip.BarAt(320), 320);
    // A column past the last bar gives -1.
    QCOMPARE(strip.BarAt(321), -1);
    QVERIFY(strip.BarText(5).contains(QStringLiteral("Событий: 5")));
    QVERIFY(strip.BarText(5).contains(QStringLiteral("ошибок: 2")));
    // The range ends at the bar's last millisecond, 5999, not at 6000 where the next bar starts.
    QVERIFY(strip.BarText(5).startsWith(
        QStringLiteral("01.01.1970 00:00:05.000 – 01.01.1970 00:00:05.999")));
}

void TTimelineStripTest::clickAndDrag()
{
    TTimelineStrip strip;
    strip.SetSource(TSource());
    strip.resize(100, 44);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QSignalSpy clicked(&strip, &TTimelineStrip::BarClicked);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(10, 20));
    QCOMPARE(clicked.count(), 1);
    // A press reports the bar under x 10. The second argument is compared with 100, which here is
    // both the width and the bar count.
    QCOMPARE(clicked.last().at(0).toInt(), 10);
    QCOMPARE(clicked.last().at(1).toInt(), 100);
    // The left button is held while moving, so the drag reports bar 30 as a second click.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), strip.mapToGlobal(QPointF(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &move);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.last().at(0).toInt(), 30);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(30, 20));
    // Moving without a button pressed clicks nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(60, 20), strip.mapToGlobal(QPointF(60, 20)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &hover);
    QCOMPARE(clicked.count(), 2);
}

void TTimelineStripTest::drawsCountsWarningsAndMark()
{
    TTimelineStrip strip;
    strip.SetSource(TSource());
    strip.resize(100, 44);
    strip.SetMark(20500); // bar 20
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    const QImage image = strip.grab().toImage();
    const QColor base = strip.palette().base().color();
    // Bar 99 is the tallest: full height; its lower half is warnings.
    QCOMPARE(image.pixelColor(99, 3), QColor(96, 128, 176));
    QCOMPARE(image.pixelColor(99, 42), QColor(208, 48, 40));
    // Bar 0 is empty; bar 50 half as tall as the strip.
    QCOMPARE(image.pixelColor(0, 40), base);
    // Bar 50 has 50 events and 25 warnings, so y 5 lies above it and y 38 lies in its warning
    // part.
    QCOMPARE(image.pixelColor(50, 5), base);
    QCOMPARE(image.pixelColor(50, 38), QColor(208, 48, 40));
    // The mark across the whole height at 20.5.
    QCOMPARE(image.pixelColor(20, 5), QColor(255, 140, 0));
}

QTEST_MAIN(TTimelineStripTest)
#include "timelinestrip_test.moc"
