// SPDX-License-Identifier: GPL-3.0-or-later

#include "windowkeys.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

bool Exactly(const QKeyEvent& event, Qt::KeyboardModifiers modifiers)
{
    constexpr Qt::KeyboardModifiers counted =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    return (event.modifiers() & counted) == modifiers;
}

TWindowKeys::TWindowKeys(QWidget& window, THandler handler)
    : QObject(&window), FWindow(window), FHandler(std::move(handler))
{
    Watch(FWindow);
}

void TWindowKeys::Watch(QWidget& control)
{
    if (&control != &FWindow && control.isWindow()) return;
    control.installEventFilter(this);
    for (QWidget* child : control.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        Watch(*child);
}

QWidget* TWindowKeys::KeyTarget() const
{
    if (QWidget* grabber = QWidget::keyboardGrabber()) return grabber;
    QWidget* focus = FWindow.focusWidget();
    return focus ? focus : &FWindow;
}

// The press acted on, handed on to a parent of the control it was acted on
// at. A new press reaches a parent first only once the focus moved there,
// and a key release or a shortcut check comes between two presses.
bool TWindowKeys::IsTravelling(const QEvent* event, const QWidget& control) const
{
    return event == FActed && FActedAt && control.isAncestorOf(FActedAt);
}

bool TWindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) Watch(*static_cast<QWidget*>(child));
        return false;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        FActed = nullptr;
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    auto* control = static_cast<QWidget*>(watched);
    // A control moved into a window of its own (a popup) is not the window's.
    if (control->window() != &FWindow || control != KeyTarget()) return false;
    if (IsTravelling(event, *control)) return false;
    FActed = event;
    FActedAt = control;
    FHandler(control, static_cast<QKeyEvent*>(event));
    return false; // never consumed
}
