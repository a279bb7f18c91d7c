// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The main window of a test of the windows, built as the program builds it.

#include "filter/filterform.h"
#include "main/mainform.h"

#include <QStringList>
#include <QTest>

// For a test class to derive from: FForm with its filter dialog FFilter, the
// window's messages kept in FMessages instead of shown.
class TMainWindowFixture
{
protected:
    ~TMainWindowFixture() { CloseMainWindow(); }

    // A new window, shown (and active, when asked); false when it did not
    // show.
    [[nodiscard]] bool OpenMainWindow(bool active = false)
    {
        CloseMainWindow();
        FForm = new TMainForm;
        FFilter = new TFilterForm(FForm);
        FForm->SetFilterForm(FFilter);
        FMessages.clear();
        FForm->OnShowMessage = [this](const QString& m) { FMessages << m; };
        FForm->show();
        return active ? QTest::qWaitForWindowActive(FForm) : QTest::qWaitForWindowExposed(FForm);
    }

    void CloseMainWindow()
    {
        delete FForm;
        FForm = nullptr;
        FFilter = nullptr;
    }

    TMainForm* FForm = nullptr;
    TFilterForm* FFilter = nullptr;
    QStringList FMessages;
};
