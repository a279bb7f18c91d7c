// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's database commands: connect, run a query, show a
// procedure's source.
#include "mainform.h"

#include "connect/formconnect.h"
#include "dbconnection.h"
#include "dberror.h"
#include "logtreeview.h"
#include "orvoapplication.h"
#include "procview/formprocview.h"
#include "queryexec/dbwaitdialog.h"
#include "queryexec/queryform.h"
#include "synedit.h"

#include <QAction>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

namespace {

const QString ProcTraceType = QStringLiteral("Trace.Server.Proc");

} // namespace

void TMainForm::CreateDbCommands()
{
    DB = std::make_unique<TDbConnection>();
    connect(tbDBConnect, &QToolButton::clicked, this, &TMainForm::tbDBConnectClick);
    connect(tbQueryExec, &QToolButton::clicked, this, &TMainForm::tbQueryExecClick);
    connect(mnViewCode, &QAction::triggered, this, &TMainForm::mnViewCodeClick);
    connect(DB.get(), &TDbConnection::BusyChanged, this, &TMainForm::DbBusyChanged);
}

// No other database command starts while one runs; a follow tick held back
// by it runs once it has ended, from the event loop.
void TMainForm::DbBusyChanged(bool busy)
{
    if (FDestroyed) return;
    tbDBConnect->setEnabled(!busy);
    if (!busy) ShowDbState();
    if (busy || !FFollowHeld) return;
    QTimer::singleShot(0, this, [this] {
        if (!FFollowHeld || DB->IsBusy()) return;
        FFollowHeld = false;
        FileChangedOnDisk();
    });
}

bool TMainForm::DbBusy() const
{
    return DB && DB->IsBusy();
}

void TMainForm::CloseDb()
{
    if (DB) DB->Close(); // a call under way is given up
    FDbWait.reset();
}

void TMainForm::tbDBConnectClick()
{
    if (DB->IsBusy()) { // the click has switched the button: back
        tbDBConnect->setChecked(!tbDBConnect->isChecked());
        return;
    }
    // The click has already switched the button.
    if (tbDBConnect->isChecked()) {
        if (FormConnect && FormConnect->exec() == QDialog::Accepted) {
            // The login runs on a worker; the window stays painted and the
            // wait dialog offers to give it up. The button stays pressed
            // meanwhile.
            FDbWait = std::make_shared<TDbWait>(this, *DB, TDbWaitDialog::dwConnect);
            DB->Open(this, FormConnect->ConnectionString(),
                     [this](std::exception_ptr error) { DBConnectDone(error); });
            return;
        }
    } else {
        DB->Close();
    }
    tbDBConnect->setChecked(DB->IsOpen());
    UpdateQueryExecState();
}

void TMainForm::DBConnectDone(std::exception_ptr error)
{
    EndDbWait();
    try {
        if (error) std::rethrow_exception(error);
    } catch (const TDbError& e) {
        // Given up by the user: nothing to tell.
        if (e.Message() != TDbConnection::ConnectCancelledText)
            ShowMessage(e.Message(), nullptr); // centred on the screen
    }
    tbDBConnect->setChecked(DB->IsOpen());
    UpdateQueryExecState();
}

void TMainForm::EndDbWait()
{
    if (FDbWait) FDbWait->Finish();
    FDbWait.reset();
}

void TMainForm::tbQueryExecClick()
{
    if (DB->IsBusy()) return; // one statement at a time on the one connection
    try {
        auto* form = new TQueryForm(this);
        form->show();
        form->Open(*DB, SynEdit->SelectedFullText());
    } catch (...) {
        TOrvoApplication::ShowCurrentException();
    }
    UpdateQueryExecState();
}

void TMainForm::ShowDbState()
{
    // A statement whose server never acknowledged the cancel takes the
    // connection with it.
    tbDBConnect->setChecked(DB->IsOpen());
    UpdateQueryExecState();
}

void TMainForm::UpdateQueryExecState()
{
    if (FDestroyed) return;
    tbQueryExec->setEnabled(DB && DB->IsOpen() && !DB->IsBusy() && SynEdit->hasSelectedText());
}

bool TMainForm::CanViewProcCode() const
{
    const TOrvoEvent* e = FocusedEvent();
    if (!e || !DB || !DB->IsOpen() || DB->IsBusy()) return false;
    const QString& type = FLog->EvtType(*e);
    return (type.isEmpty() || type == ProcTraceType) && FLog->ClassName(*e).isEmpty() &&
           !FLog->Method(*e).isEmpty();
}

void TMainForm::mnViewCodeClick()
{
    const TOrvoEvent* e = FocusedEvent();
    if (!e || DB->IsBusy()) return;
    const QString method = FLog->Method(*e);
    FDbWait = std::make_shared<TDbWait>(this, *DB, TDbWaitDialog::dwProcSource);
    DB->FetchProcSource(this, method,
                        [this, method](const QStringList& pieces, std::exception_ptr error) {
                            ProcSourceDone(method, pieces, error);
                        });
    UpdateQueryExecState();
}

void TMainForm::ProcSourceDone(const QString& method, const QStringList& pieces,
                               std::exception_ptr error)
{
    EndDbWait();
    QString cancelled;
    std::exception_ptr failure;
    try {
        if (error) std::rethrow_exception(error);
        auto* view = new TFormProcView;
        view->SetSource(pieces.join(QString()));
        view->setWindowTitle(method);
        view->show();
    } catch (const TDbError& e) {
        if (e.Message() == TDbConnection::CancelledText)
            cancelled = e.Message();
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The buttons show a lost connection before the box tells of it.
    ShowDbState();
    // No viewer opens; the box says why. A cancel the user asked for is
    // news, not an error.
    if (!cancelled.isEmpty()) {
        QMessageBox(QMessageBox::Information, AppTitle, cancelled, QMessageBox::Ok, this).exec();
    } else if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            TOrvoApplication::ShowCurrentException();
        }
    }
}
