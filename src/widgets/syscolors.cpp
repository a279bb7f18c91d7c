// SPDX-License-Identifier: GPL-3.0-or-later

#include "syscolors.h"

#include <QGuiApplication>
#include <QPalette>

#ifdef Q_OS_WIN
#include <qt_windows.h>

namespace {
QColor FromSys(int index)
{
    const DWORD c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
} // namespace
#endif

QColor SysBtnFace()
{
    return QGuiApplication::palette().color(QPalette::Button);
}

QColor Sys3DLight()
{
#ifdef Q_OS_WIN
    return FromSys(COLOR_3DLIGHT);
#else
    // Qt's Fusion palette has no distinct counterpart (its light is white).
    return QColor(227, 227, 227);
#endif
}

QColor Sys3DHighlight()
{
    return QGuiApplication::palette().color(QPalette::Light);
}

QColor Sys3DShadow()
{
    return QGuiApplication::palette().color(QPalette::Dark);
}

QColor SysGradientActiveCaption()
{
#ifdef Q_OS_WIN
    return FromSys(COLOR_GRADIENTACTIVECAPTION);
#else
    // No desktop on Linux publishes a title-bar gradient.
    return QColor(185, 209, 234);
#endif
}
