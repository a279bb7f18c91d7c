#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class TDbConnection;

// Shown while a statement runs longer than a moment: says that the query is
// running and offers to cancel it ("Прервать" or Esc), which asks the driver
// to cancel. Modal, so no other command can start until the statement ends;
// the windows behind it stay painted.
class TDbWaitDialog : public QDialog
{
    Q_OBJECT

public:
    // How long a statement runs before the dialog shows.
    static constexpr int ShowAfterMs = 300;

    TDbWaitDialog(QWidget* owner, TDbConnection& db);

    // Waits until done() holds, the dialog showing after ShowAfterMs; user
    // input is held back until then.
    static void Wait(QWidget* owner, TDbConnection& db, const std::function<bool()>& done);

    QLabel* lbInfo = nullptr;
    QPushButton* btnCancel = nullptr;

    // Esc, the button and the close box cancel the statement; the dialog
    // stays until the statement has ended.
    void reject() override;

private:
    TDbConnection& FDb;
};
