// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reading a file into the main window, and a search's pass over its events,
// go on while the window runs; tests that look at the outcome wait here.

#include "main/mainform.h"

#include <QEventLoop>
#include <QTimer>

// Runs the event loop until the file being read (if any) is read whole;
// false when it is still being read after timeoutMs.
inline bool WaitLoaded(TMainForm& form, int timeoutMs = 120000)
{
    if (!form.IsLoading()) return true;
    QEventLoop loop;
    QObject::connect(&form, &TMainForm::LoadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !form.IsLoading();
}

// The same for a search's pass over all events.
inline bool WaitSearched(TMainForm& form, int timeoutMs = 60000)
{
    if (!form.IsSearching()) return true;
    QEventLoop loop;
    QObject::connect(&form, &TMainForm::SearchFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !form.IsSearching();
}
