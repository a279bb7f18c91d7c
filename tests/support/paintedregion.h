// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a widget is asked to paint, and whether that covers every pixel that
// a full repaint now draws differently.

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

class TPaintedRegion : public QObject
{
public:
    QRegion Region;
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            Region += static_cast<QPaintEvent*>(event)->region();
            ++Paints;
        }
        return false;
    }
};

// The first pixel of widget (grabbed whole now) that differs from before
// and lies outside painted, as "(x,y)"; empty when there is none.
inline QString UnpaintedChange(QWidget* widget, const QImage& before, const QRegion& painted)
{
    const QImage after = widget->grab().toImage();
    if (after.size() != before.size()) return "size changed";
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y) && !painted.contains(QPoint(x, y)))
                return QString("(%1,%2)").arg(x).arg(y);
    return {};
}
