// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class TDbConnection;

// Shown while a database call runs longer than a moment: says what it waits
// for and offers to cancel it ("Прервать" or Esc), which asks the driver to
// cancel the statement or gives up the login. Modal to the window that
// waits (and the main window that owns it), so no other command can start
// until the call ends; every window stays painted, and windows of their own
// (procedure viewers, other query windows) stay usable.
class TDbWaitDialog : public QDialog
{
    Q_OBJECT

public:
    // How long a call runs before the dialog shows.
    static constexpr int ShowAfterMs = 300;

    // What the dialog waits for; it names it in its title.
    enum TWork { dwConnect, dwQuery, dwProcSource };

    TDbWaitDialog(QWidget* owner, TDbConnection& db, TWork work = dwQuery);

    // Waits until done() holds, the dialog showing after ShowAfterMs; until
    // then Esc cancels the call and other input is dropped.
    static void Wait(QWidget* owner, TDbConnection& db, TWork work,
                     const std::function<bool()>& done);
    // The dialog's title for the work.
    static QString Title(TWork work);

    QLabel* lbInfo = nullptr;
    QPushButton* btnCancel = nullptr;

    // Esc, the button and the close box cancel the statement; the dialog
    // stays until the statement has ended.
    void reject() override;

private:
    // Says the call is being cancelled; the button has done its part.
    void ShowCancelling();

    TDbConnection& FDb;
    TWork FWork;
};
