// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reading a file into the main window, and a search's pass over its events,
// go on while the window runs; tests that look at the outcome wait here.

#include "main/mainform.h"

#include <QEventLoop>
#include <QTimer>

// Runs the event loop until busy() no longer holds (done is emitted then);
// false when it still holds after timeoutMs.
template <typename TSignal>
bool WaitWhile(TMainForm& form, bool (TMainForm::*busy)() const, TSignal done, int timeoutMs)
{
    if (!(form.*busy)()) return true;
    QEventLoop loop;
    QObject::connect(&form, done, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !(form.*busy)();
}

// Until the file being read (if any) is read whole.
inline bool WaitLoaded(TMainForm& form, int timeoutMs = 120000)
{
    return WaitWhile(form, &TMainForm::IsLoading, &TMainForm::LoadFinished, timeoutMs);
}

// Until a search's pass over all events has ended.
inline bool WaitSearched(TMainForm& form, int timeoutMs = 60000)
{
    return WaitWhile(form, &TMainForm::IsSearching, &TMainForm::SearchFinished, timeoutMs);
}
