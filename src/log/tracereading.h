// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <functional>

// What the readers of a trace's lines and the loader above them share.

// Called for every line index i that is a multiple of 10000, with i + 1;
// while a file is still being read, with 0 after each piece of it. Returns
// false to stop the read: it then ends before the next event's header, the
// events read until there kept whole, as before a format error.
using TProgressFn = std::function<bool(qint64 lineNumber)>;

// The format error's message, shown exactly.
inline const QString FormatErrorText = QStringLiteral("Неверный формат файла.");

// How the lines are read: one pass, or two halves at once on two cores that
// give exactly what one pass does (the default for large texts; a UTF-8
// text's halves are each checked first by the core that reads them), or one
// pass while another core checks a whole UTF-8 text (for comparison). Tests
// force the last two on small texts.
enum TScanMode { smAuto, smOnePass, smTwoHalves, smCheckAside };
