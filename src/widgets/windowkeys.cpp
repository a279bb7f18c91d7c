#include "windowkeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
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
    // Through the application: it sees the key before any control does.
    QCoreApplication::instance()->installEventFilter(this);
}

TWindowKeys::~TWindowKeys()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TWindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != &FWindow) return false;
    // A key press lands on the window's focus control and, while ignored,
    // travels up its parents: act once, where it lands.
    QWidget* focus = FWindow.focusWidget();
    if (w != (focus ? focus : &FWindow)) return false;
    if (event == FKeyInHand) return false;
    const QScopedValueRollback<QEvent*> inHand(FKeyInHand, event); // also when a command throws
    FHandler(w, static_cast<QKeyEvent*>(event));
    return false; // never consumed
}
