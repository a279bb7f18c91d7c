// SPDX-License-Identifier: GPL-3.0-or-later

#include "cypanel.h"

#include "syscolors.h"

#include <QLinearGradient>
#include <QPainter>

TCyPanel::TCyPanel(QWidget* parent) : QWidget(parent)
{
    // The minimum size and the fixed vertical policy together pin the height at KHeight, while
    // layouts may widen the panel but never narrow it below KMinWidth.
    setMinimumSize(KMinWidth, KHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TCyPanel::sizeHint() const
{
    return QSize(KMinWidth, KHeight);
}

QSize TCyPanel::minimumSizeHint() const
{
    return sizeHint();
}

void TCyPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    // The gradient runs from white at the top edge to the button face at the bottom edge, and the
    // highlight and shadow lines then give a raised bevel on the two sides.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, SysBtnFace());
    painter.fillRect(area, gradient);
    painter.setPen(Sys3DHighlight());
    painter.drawLine(area.topLeft(), area.bottomLeft());
    painter.setPen(Sys3DShadow());
    painter.drawLine(area.topRight(), area.bottomRight());
}
