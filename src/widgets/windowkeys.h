#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// Whether exactly these of Shift, Ctrl and Alt are held, and no other of
// the three: a shortcut's modifiers are compared as a whole set (Ctrl+O is
// not Ctrl+Shift+O). Other modifiers (Meta, the keypad) are not counted.
bool Exactly(const QKeyEvent& event, Qt::KeyboardModifiers modifiers);

// A window's key handler that sees every key press meant for the window
// before the control that receives it, and never consumes it. It acts once
// per press, at the control Qt delivers it to: the window's own focus
// control, or the window itself. QApplication::focusWidget() is no guide:
// after a modal dialog closes it can be empty or still point into the
// hidden dialog, and a window can take keys without being activated.
class TWindowKeys : public QObject
{
    Q_OBJECT

public:
    // Called with the control the key landed on and the key.
    using THandler = std::function<void(QWidget* target, QKeyEvent* event)>;

    // Lives as long as the window (its child).
    TWindowKeys(QWidget& window, THandler handler);
    ~TWindowKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& FWindow;
    THandler FHandler;
    // A filter added to the application while this one runs (a window made
    // by a command) is handed the same key again: act on it only once.
    QEvent* FKeyInHand = nullptr;
};
