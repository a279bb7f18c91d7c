// SPDX-License-Identifier: GPL-3.0-or-later

#include "formlook.h"

#include "syscolors.h"

QFont TahomaFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    // A pixel size keeps the same height whatever point scaling the system uses.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void ApplyFormLook(QWidget& form)
{
    form.setFont(TahomaFont(11));
    QPalette p = form.palette();
    // Only the window colour changes; the palette's other roles stay as they were.
    p.setColor(QPalette::Window, SysBtnFace());
    form.setPalette(p);
}
