#include "formlook.h"

#include "syscolors.h"

void ApplyFormLook(QWidget& form)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    form.setFont(font);
    QPalette p = form.palette();
    p.setColor(QPalette::Window, SysBtnFace());
    form.setPalette(p);
}
