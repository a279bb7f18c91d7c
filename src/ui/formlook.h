// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QWidget>

// Tahoma, sized in pixels (at 96 dots per inch).
QFont TahomaFont(int pixels, bool bold = false);

// The look the windows share: Tahoma 11 pixels high on the
// button-face colour.
void ApplyFormLook(QWidget& form);
