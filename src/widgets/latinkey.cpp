#include "latinkey.h"

#include <QKeyEvent>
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
