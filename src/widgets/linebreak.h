// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// The one rule for where shown text breaks its lines: CR LF, a lone CR, a
// lone LF and U+2028 each end a line, and U+2028 directly followed by CR, LF
// or CR LF ends one. unitAt(k) gives the UTF-16 unit at k (0 past the end);
// the answer is the length of the break that starts at i, 0 when none does.
template <typename TUnitAt> qsizetype LineBreakLength(const TUnitAt& unitAt, qsizetype i)
{
    switch (char16_t(unitAt(i))) {
    case u'\r':
        return unitAt(i + 1) == u'\n' ? 2 : 1;
    case u'\n':
        return 1;
    case 0x2028:
        if (unitAt(i + 1) == u'\r') return unitAt(i + 2) == u'\n' ? 3 : 2;
        return unitAt(i + 1) == u'\n' ? 2 : 1;
    default:
        return 0;
    }
}
