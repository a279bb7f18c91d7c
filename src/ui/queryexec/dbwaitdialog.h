// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

class QLabel;
class QPushButton;
class TDbConnection;

// Shown while a database call runs longer than a moment: says what it waits
// for and offers to cancel it ("Прервать" or Esc), which asks the driver to
// cancel the statement or gives up the login. Modal to the window that
// waits (and the main window that owns it), without an event loop of its
// own; windows of their own (procedure viewers, other query windows) stay
// usable.
class TDbWaitDialog : public QDialog
{
    Q_OBJECT

public:
    // How long a call runs before the dialog shows.
    static constexpr int ShowAfterMs = 300;

    // What the dialog waits for; it names it in its title.
    enum TWork { dwConnect, dwQuery, dwProcSource };

    TDbWaitDialog(QWidget* owner, TDbConnection& db, TWork work = dwQuery);

    // The dialog's title for the work.
    static QString Title(TWork work);

    QLabel* lbInfo = nullptr;
    QPushButton* btnCancel = nullptr;

    // Esc, the button and the close box cancel the statement; the dialog
    // stays until the statement has ended.
    void reject() override;

    // Says the call is being cancelled; the button has done its part.
    void ShowCancelling();

private:
    TDbConnection& FDb;
    TWork FWork;
};

// One database call's wait, from its start to its end, while the caller's
// thread goes on with its events: the busy cursor; for the first
// ShowAfterMs, Esc cancels the call and other input is dropped; then the
// dialog shows over the owner. The caller ends it when the call has ended.
class TDbWait
{
public:
    TDbWait(QWidget* owner, TDbConnection& db, TDbWaitDialog::TWork work);
    // Takes the dialog, the input filter and the cursor away.
    ~TDbWait();
    TDbWait(const TDbWait&) = delete;
    TDbWait& operator=(const TDbWait&) = delete;

    // The call has ended: as the destructor, and the window that waited gets
    // the keys back.
    void Finish();
    // The dialog, once it shows.
    TDbWaitDialog* Dialog() const { return FDialog; }

    class TEarlyInput;

private:
    void ShowDialog();
    void Clear();

    QPointer<QWidget> FOwner;
    TDbConnection& FDb;
    TDbWaitDialog::TWork FWork;
    std::unique_ptr<TEarlyInput> FInput;
    QTimer FShow;
    QPointer<TDbWaitDialog> FDialog;
    bool FCursor = false;
};
