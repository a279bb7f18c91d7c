// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "linescan.h"

// Reads on from a line start, from, up to to, in lists already read up to
// there: from is the last event's header (or 0 when there is none), which is
// read again with all after it, so that an event still being written when
// the text was read comes out whole; the types and methods first met in a
// header that had been cut are rolled back. The lists end exactly as a read
// of the units [0, to) at once would leave them. Sets textEnd; returns the
// format error's message, or an empty string.
QString ReadOn(const TTextStore& text, TLogLists lists, qint64 from, qint64 to, qint64& textEnd);

// Event i of the lists is to be dropped: the type and method first met in
// it go from the pools, unless an event before it has them too (they are
// the pools' last values then).
void ForgetValuesOf(TLogLists lists, qint64 i);
