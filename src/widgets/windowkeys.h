// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

// Whether exactly these of Shift, Ctrl and Alt are held, and no other of
// the three: a shortcut's modifiers are compared as a whole set (Ctrl+O is
// not Ctrl+Shift+O). Other modifiers (Meta, the keypad) are not counted.
bool Exactly(const QKeyEvent& event, Qt::KeyboardModifiers modifiers);

// A window's key handler that sees every key press meant for the window
// before the control that receives it, and never consumes it.
//
// It watches the window and every control in it, also those added later,
// but not the windows inside it (dialogs, popups, other forms own their
// keys). It acts once per press, at the control Qt delivers the press to:
// the window's own focus control, or the window itself when it has none.
// An ignored press then travels up that control's parents; it is not acted
// on again there, also when the handler moved the focus.
// QApplication::focusWidget() is no guide: after a modal dialog closes it
// can be empty or still point into the hidden dialog, and a window can take
// keys without being activated.
//
// Nothing is installed on the application: a command run from a key may
// make a window with keys of its own and run an event loop (a wait dialog)
// before it returns, and Qt hands a key to an application filter added
// meanwhile again.
class TWindowKeys : public QObject
{
    Q_OBJECT

public:
    // Called with the control the key landed on and the key.
    using THandler = std::function<void(QWidget* target, QKeyEvent* event)>;

    // Lives as long as the window (its child).
    TWindowKeys(QWidget& window, THandler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Watches the control and everything in it, windows inside it aside.
    void Watch(QWidget& control);
    // Where Qt delivers a key press for the window now.
    QWidget* KeyTarget() const;
    bool IsTravelling(const QEvent* event, const QWidget& control) const;

    QWidget& FWindow;
    THandler FHandler;
    // The press last acted on and where: it may travel on up from there.
    const QEvent* FActed = nullptr;
    QPointer<QWidget> FActedAt;
};
