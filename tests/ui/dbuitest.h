// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Helpers shared by the tests of the database windows.

#include "dbconnection.h"
#include "main/mainform.h"
#include "settingsstore.h"
#include "tracetext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

// Waits until no main window's database call runs, and what its end shows
// (a message box) has been answered; false when one still runs.
inline bool WaitDbIdle(int ms = 30000)
{
    return QTest::qWaitFor(
        [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<TMainForm*>(w); m && m->Db() && m->Db()->IsBusy())
                    return false;
            return true;
        },
        ms);
}

// Answers the next modal window that the action opens, from inside its
// event loop; the action may also open none. Returns whether one opened.
// The window that shows while a statement runs is left alone: a statement
// runs while the event loop goes on, so the window answered may come later;
// the database call the action starts is waited for.
inline bool WithModal(const std::function<void()>& action,
                      const std::function<void(QWidget*)>& answer)
{
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, qApp, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (opened || !modal || modal->objectName() == QLatin1String("DbWaitDialog")) return;
        opened = true;
        answer(modal);
    });
    poll.start(0);
    action();
    WaitDbIdle();
    QCoreApplication::processEvents(); // a timer not yet run finds no window
    return opened;
}

// While alive, cancels the call whose wait window shows, by Esc or by its
// button, once; Seen() tells whether the window showed, Title() its title.
// With ticks, it cancels only after its timer has run that many more times
// with the window showing: the window's thread was never held up.
class TCancelWhenWaiting
{
public:
    explicit TCancelWhenWaiting(bool byEsc, int ticks = 0)
    {
        QObject::connect(&FPoll, &QTimer::timeout, qApp, [this, byEsc, ticks] {
            QWidget* modal = QApplication::activeModalWidget();
            if (FCancelled || !modal || modal->objectName() != QLatin1String("DbWaitDialog"))
                return;
            if (!FSeen) FTitle = modal->windowTitle();
            FSeen = true;
            if (FTicks++ < ticks) return;
            FCancelled = true;
            if (byEsc) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(modal, &press);
            } else {
                modal->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click();
            }
        });
        FPoll.start(10);
    }
    bool Seen() const { return FSeen; }
    bool Cancelled() const { return FCancelled; }
    int Ticks() const { return FTicks; }
    const QString& Title() const { return FTitle; }

private:
    QTimer FPoll;
    bool FSeen = false;
    bool FCancelled = false;
    int FTicks = 0;
    QString FTitle;
};

struct TTraceEvent
{
    QString Type;
    QString ClassName;
    QString Method;
};

// A trace of level-1 events with the given header fields.
inline QString WriteTrace(const QTemporaryDir& dir, const QList<TTraceEvent>& events)
{
    QList<TTestEvent> out;
    for (const TTraceEvent& e : events)
        out << TTestEvent{.Type = e.Type,
                          .Method = e.Method.isNull() ? QStringLiteral("") : e.Method,
                          .ClassName = e.ClassName};
    return WriteTraceFile(dir, out, QStringLiteral("db.rti"));
}
