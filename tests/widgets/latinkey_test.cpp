#include "latinkey.h"

#include <QKeyEvent>
#include <QtTest>

// Letter shortcuts go by the Latin letter of the key, whatever the layout.
class TLatinKeyTest : public QObject
{
    Q_OBJECT

private slots:
    void LatinKey_data();
    void LatinKey();
};

void TLatinKeyTest::LatinKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<uint>("keycode"); // X11, evdev + 8
    QTest::addColumn<int>("latin");

    QTest::newRow("Latin letter") << int(Qt::Key_O) << 32u << int(Qt::Key_O);
    QTest::newRow("Latin layout's own letter") << int(Qt::Key_A) << 24u << int(Qt::Key_A);
    QTest::newRow("Cyrillic Щ on the O key") << 0x0429 << 32u << int(Qt::Key_O);
    QTest::newRow("Cyrillic А on the F key") << 0x0410 << 41u << int(Qt::Key_F);
    QTest::newRow("Cyrillic У on the E key") << 0x0423 << 26u << int(Qt::Key_E);
    QTest::newRow("Greek Ω on the V key") << 0x03A9 << 55u << int(Qt::Key_V);
    QTest::newRow("Cyrillic Х on a key that is no letter") << 0x0425 << 34u << 0x0425;
    QTest::newRow("punctuation on a letter key") << int(Qt::Key_Comma) << 58u << int(Qt::Key_Comma);
    QTest::newRow("function key") << int(Qt::Key_F3) << 69u << int(Qt::Key_F3);
    QTest::newRow("no keycode") << 0x0429 << 0u << 0x0429;
}

void TLatinKeyTest::LatinKey()
{
    QFETCH(int, key);
    QFETCH(uint, keycode);
    QFETCH(int, latin);

    const QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier, keycode, 0, 0);
    QCOMPARE(int(::LatinKey(event)), latin);
}

QTEST_MAIN(TLatinKeyTest)
#include "latinkey_test.moc"
