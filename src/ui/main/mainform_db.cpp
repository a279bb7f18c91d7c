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
            try {
                DB->Open(FormConnect->ConnectionString());
            } catch (const TDbError& e) {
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
    DB->SetWaiter(
        [this](const std::function<bool()>& done) { TDbWaitDialog::Wait(this, *DB, done); });
    const auto dbState = qScopeGuard([this] {
        DB->SetWaiter({});
        ShowDbState();
    });
    try {
        const QString text = DB->FetchProcSource(method).join(QString());
        auto* view = new TFormProcView;
        view->SetSource(text);
        view->setWindowTitle(method);
        view->show();
    } catch (...) {
        // No viewer opens; the error box says why.
        TOrvoApplication::ShowCurrentException();
    }
}
