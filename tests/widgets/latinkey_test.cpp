// SPDX-License-Identifier: GPL-3.0-or-later

#include "latinkey.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest>

// Letter shortcuts go by the Latin letter of the key, whatever the layout.
class TLatinKeyTest : public QObject
{
    Q_OBJECT

private slots:
    // Tests LatinKey, which for a key press gives the Latin letter of the physical key when the
    // key reports a letter of another script, and UseLatinEditKeys, which lets an editor's earlier
    // handlers see that Latin letter for editing shortcuts. LatinKey_data lists presses with both
    // native codes and the key expected back; keys that are already Latin, are not letters, sit on
    // a key that is no letter or have no native codes come back unchanged. editKeys sends each
    // press to a line edit and compares what event filters on either side of the rewrite record.
    void LatinKey_data();
    void LatinKey();
    void editKeys_data();
    void editKeys();
};

void TLatinKeyTest::LatinKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<uint>("keycode"); // X11, evdev + 8
    QTest::addColumn<uint>("vk");      // Windows' virtual key of the same key
    QTest::addColumn<int>("latin");

    QTest::newRow("Latin letter") << int(Qt::Key_O) << 32u << uint('O') << int(Qt::Key_O);
    QTest::newRow("Latin layout's own letter")
        << int(Qt::Key_A) << 24u << uint('A') << int(Qt::Key_A);
    QTest::newRow("Cyrillic Щ on the O key") << 0x0429 << 32u << uint('O') << int(Qt::Key_O);
    QTest::newRow("Cyrillic А on the F key") << 0x0410 << 41u << uint('F') << int(Qt::Key_F);
    QTest::newRow("Cyrillic У on the E key") << 0x0423 << 26u << uint('E') << int(Qt::Key_E);
    QTest::newRow("Greek Ω on the V key") << 0x03A9 << 55u << uint('V') << int(Qt::Key_V);
    QTest::newRow("Cyrillic Х on a key that is no letter") << 0x0425 << 34u << 0xDBu << 0x0425;
    QTest::newRow("punctuation on a letter key")
        << int(Qt::Key_Comma) << 58u << uint('M') << int(Qt::Key_Comma);
    QTest::newRow("function key") << int(Qt::Key_F3) << 69u << 0x72u << int(Qt::Key_F3);
    QTest::newRow("no keycode") << 0x0429 << 0u << 0u << 0x0429;
}

void TLatinKeyTest::LatinKey()
{
    QFETCH(int, key);
    QFETCH(uint, keycode);
    QFETCH(uint, vk);
    QFETCH(int, latin);

    // Native modifiers are 0 and no text is given, so only the key, Ctrl and the two native codes
    // reach LatinKey.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier, keycode, vk, 0);
    // The :: reaches the free function LatinKey, which the test slot of the same name hides inside
    // the class.
    QCOMPARE(int(::LatinKey(event)), latin);
}

// Which presses an editor's key handler rewrites: Ctrl (with Shift or not)
// and another script's letter on an editing key; nothing else.
void TLatinKeyTest::editKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<uint>("keycode");
    QTest::addColumn<uint>("vk");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("seen");
    const int ctrl = Qt::ControlModifier;
    // Ctrl with the Cyrillic letter on the physical A, C, Z or Y key must reach the editor as
    // Key_A, Key_C, Key_Z or Key_Y, Shift kept.
    QTest::newRow("Ctrl+Ф: select all") << 0x0424 << 38u << uint('A') << ctrl << int(Qt::Key_A);
    QTest::newRow("Ctrl+С: copy") << 0x0421 << 54u << uint('C') << ctrl << int(Qt::Key_C);
    QTest::newRow("Ctrl+Shift+Я: redo")
        << 0x042F << 52u << uint('Z') << int(ctrl | Qt::ShiftModifier) << int(Qt::Key_Z);
    QTest::newRow("Ctrl+Н: redo") << 0x041D << 29u << uint('Y') << ctrl << int(Qt::Key_Y);
    // O is no editing key, so even with Ctrl the Cyrillic key stays as it came, as it does with
    // Alt added or without Ctrl.
    QTest::newRow("Ctrl+Щ: not an editing key") << 0x0429 << 32u << uint('O') << ctrl << 0x0429;
    QTest::newRow("Ctrl+Alt+С") << 0x0421 << 54u << uint('C') << int(ctrl | Qt::AltModifier)
                                << 0x0421;
    QTest::newRow("С alone") << 0x0421 << 54u << uint('C') << 0 << 0x0421;
    // A Latin press is already the right key and passes unchanged.
    QTest::newRow("Ctrl+C of a Latin layout")
        << int(Qt::Key_C) << 54u << uint('C') << ctrl << int(Qt::Key_C);
}

void TLatinKeyTest::editKeys()
{
    QFETCH(int, key);
    QFETCH(uint, keycode);
    QFETCH(uint, vk);
    QFETCH(int, modifiers);
    QFETCH(int, seen);

    // What the editor itself, and a handler installed before, receive.
    struct TRecorder : QObject
    {
        QList<int> Keys;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress) Keys << static_cast<QKeyEvent*>(e)->key();
            // Returns false so recording never stops the press from going on to the next filter
            // and the editor.
            return false;
        }
    };
    QLineEdit editor;
    TRecorder before;
    // Qt runs event filters newest first, so this one, installed before UseLatinEditKeys, sees the
    // press only after any rewrite.
    editor.installEventFilter(&before);
    UseLatinEditKeys(editor);
    TRecorder after; // runs first: sees the press as it came
    editor.installEventFilter(&after);
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), keycode, vk, 0,
                    QString(QChar(key).toLower()));
    // sendEvent delivers at once, so both recorders are filled before the comparisons below.
    QApplication::sendEvent(&editor, &event);
    QCOMPARE(after.Keys, QList<int>{key});
    QCOMPARE(before.Keys, QList<int>{seen});
}

QTEST_MAIN(TLatinKeyTest)
#include "latinkey_test.moc"
