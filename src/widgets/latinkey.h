// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qnamespace.h>

class QKeyEvent;

// The key a letter shortcut is matched by: the Latin letter the pressed key
// stands for on the current keyboard, whatever layout is active, as the
// platform's own shortcuts do. Where a non-Latin layout gives the key a
// Latin meaning (a Latin layout beside it, Ctrl held) Qt already reports
// it; otherwise the physical key's letter is taken: its virtual-key code on
// Windows, its meaning in the US layout elsewhere. Other keys are returned
// as they are.
Qt::Key LatinKey(const QKeyEvent& event);

class QWidget;

// Makes the editor's standard keys (select all, copy, cut, paste, undo,
// redo: Ctrl with A, C, X, V, Z, Y, and Ctrl+Shift+Z) act by the physical
// key under a layout without Latin letters, as LatinKey matches the
// program's own shortcuts. A press of such a key reaches the editor, and
// everything that watches it, as the Latin key it stands for; other keys
// pass as they are. A combo box's line edit is the one given the keys.
// The handler lives as long as the editor.
void UseLatinEditKeys(QWidget& editor);
