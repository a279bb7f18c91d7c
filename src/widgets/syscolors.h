// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

// The Windows system colours that the grid and the search panel are drawn in.
// On Windows they come from the system; elsewhere from the application palette
// where it has a counterpart, or from the Windows 10 default value.

QColor SysBtnFace();
// Light edge of three-dimensional elements (COLOR_3DLIGHT).
QColor Sys3DLight();
// Highlight edge of three-dimensional elements (COLOR_3DHIGHLIGHT).
QColor Sys3DHighlight();
// Shadow edge of three-dimensional elements (COLOR_3DSHADOW).
QColor Sys3DShadow();
// End of an active title bar's gradient (COLOR_GRADIENTACTIVECAPTION).
QColor SysGradientActiveCaption();
