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
