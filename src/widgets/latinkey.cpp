// SPDX-License-Identifier: GPL-3.0-or-later

#include "latinkey.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <array>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <memory>
#include <xkbcommon/xkbcommon.h>
#endif

namespace {

bool IsLatinLetter(int key)
{
    return key >= Qt::Key_A && key <= Qt::Key_Z;
}

// A letter of another script (Cyrillic, Greek, ...): the keys whose
// shortcuts a non-Latin layout takes away. Punctuation of a Latin layout
// stays what it is.
bool IsOtherLetter(int key)
{
    return key > 0xFF && key < Qt::Key_Escape && QChar::isLetter(char32_t(key));
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The US layout's letter of every keycode (0 where it has none), read once
// from the system's keyboard description. Keycodes are those of X11 and
// Wayland (evdev + 8), which is what nativeScanCode() reports there.
using TLetterTable = std::array<char, 256>;

TLetterTable ReadUsLetters()
{
    TLetterTable letters{};
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
    if (!context) return letters;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap) return letters;
    for (xkb_keycode_t code = 0; code < letters.size(); ++code) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap.get(), code, 0, 0, &syms) != 1) continue;
        if (syms[0] >= XKB_KEY_a && syms[0] <= XKB_KEY_z) letters[code] = char(syms[0]);
    }
    return letters;
}

int PhysicalLetter(const QKeyEvent& event)
{
    static const TLetterTable letters = ReadUsLetters();
    const quint32 code = event.nativeScanCode();
    if (code == 0 || code >= letters.size() || letters[code] == 0) return 0;
    return Qt::Key_A + (letters[code] - 'a');
}
#elif defined(Q_OS_WIN)
int PhysicalLetter(const QKeyEvent& event)
{
    // Letter keys keep their virtual-key codes 'A' to 'Z' in every layout.
    const int vk = int(event.nativeVirtualKey());
    return IsLatinLetter(vk) ? vk : 0;
}
#else
int PhysicalLetter(const QKeyEvent&)
{
    return 0;
}
#endif

} // namespace

Qt::Key LatinKey(const QKeyEvent& event)
{
    const int key = event.key();
    if (!IsOtherLetter(key)) return Qt::Key(key);
    const int letter = PhysicalLetter(event);
    return letter ? Qt::Key(letter) : Qt::Key(key);
}

namespace {

bool IsEditLetter(int key)
{
    switch (key) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_X:
    case Qt::Key_V:
    case Qt::Key_Z:
    case Qt::Key_Y:
        return true;
    default:
        return false;
    }
}

// The Latin key an editing press under another layout stands for, 0 when
// the press is no such key.
int EditLetter(const QKeyEvent& event)
{
    constexpr Qt::KeyboardModifiers counted =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    const Qt::KeyboardModifiers held = event.modifiers() & counted;
    if (held != Qt::ControlModifier && held != (Qt::ControlModifier | Qt::ShiftModifier)) return 0;
    if (!IsOtherLetter(event.key())) return 0;
    const int latin = LatinKey(event);
    return IsEditLetter(latin) ? latin : 0;
}

// Qt has no setter for a key event's key: reach the field through a class
// that may name it.
struct TKeyEventAccess : QKeyEvent
{
    static constexpr int QKeyEvent::*Key = &TKeyEventAccess::m_key;
    static constexpr QString QKeyEvent::*Text = &TKeyEventAccess::m_text;
};

// Rewrites the press in place rather than sending another: every handler
// that sees the press sees it once, whatever the order the handlers were
// installed in, and those after this one see it with its Latin key.
class TLatinEditKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (const int latin = EditLetter(*key)) {
            key->*TKeyEventAccess::Key = latin;
            // The control character of Ctrl and the Latin letter, as a Latin
            // layout gives it: an editor that does not bind the key types
            // nothing, not the other layout's letter.
            key->*TKeyEventAccess::Text = QString(QChar(latin - Qt::Key_A + 1));
        }
        return false;
    }
};

} // namespace

void UseLatinEditKeys(QWidget& editor)
{
    QWidget* target = &editor;
    if (auto* box = qobject_cast<QComboBox*>(&editor); box && box->lineEdit())
        target = box->lineEdit();
    target->installEventFilter(new TLatinEditKeys(target));
}
