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
#include <QScopeGuard>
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
}

void TMainForm::CloseDb()
{
    if (DB) DB->Close();
}

void TMainForm::tbDBConnectClick()
{
    // The click has already switched the button.
    if (tbDBConnect->isChecked()) {
        if (FormConnect && FormConnect->exec() == QDialog::Accepted) {
            // The login runs on a worker; the window stays painted and the
            // wait dialog offers to give it up.
            DB->SetWaiter([this](const std::function<bool()>& done) {
                TDbWaitDialog::Wait(this, *DB, TDbWaitDialog::dwConnect, done);
            });
            const auto waiter = qScopeGuard([this] { DB->SetWaiter({}); });
            try {
                DB->Open(FormConnect->ConnectionString());
            } catch (const TDbError& e) {
                // Given up by the user: nothing to tell.
                if (e.Message() != TDbConnection::ConnectCancelledText)
                    ShowMessage(e.Message(), nullptr); // centred on the screen
            }
        }
    } else {
        DB->Close();
    }
    tbDBConnect->setChecked(DB->IsOpen());
    UpdateQueryExecState();
}

void TMainForm::tbQueryExecClick()
{
    try {
        auto* form = new TQueryForm(this);
        form->show();
        form->Open(*DB, SynEdit->SelectedFullText());
    } catch (...) {
        TOrvoApplication::ShowCurrentException();
    }
    ShowDbState();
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
    tbQueryExec->setEnabled(DB && DB->IsOpen() && SynEdit->hasSelectedText());
}

bool TMainForm::CanViewProcCode() const
{
    const TOrvoEvent* e = FocusedEvent();
    if (!e || !DB || !DB->IsOpen()) return false;
    const QString& type = FLog->EvtType(*e);
    return (type.isEmpty() || type == ProcTraceType) && FLog->ClassName(*e).isEmpty() &&
           !FLog->Method(*e).isEmpty();
}

void TMainForm::mnViewCodeClick()
{
    const TOrvoEvent* e = FocusedEvent();
    if (!e) return;
    const QString method = FLog->Method(*e);
    DB->SetWaiter([this](const std::function<bool()>& done) {
        TDbWaitDialog::Wait(this, *DB, TDbWaitDialog::dwProcSource, done);
    });
    auto waiter = qScopeGuard([this] { DB->SetWaiter({}); });
    QString cancelled;
    std::exception_ptr failure;
    try {
        const QString text = DB->FetchProcSource(method).join(QString());
        auto* view = new TFormProcView;
        view->SetSource(text);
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
    waiter.dismiss();
    DB->SetWaiter({});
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
