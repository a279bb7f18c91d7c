// The main window's database commands: connect, run a query, show a
// procedure's source.
#include "mainform.h"

#include "dbconnection.h"

void TMainForm::CreateDbCommands() {}

void TMainForm::CloseDb()
{
    if (DB) DB->Close();
}

void TMainForm::tbDBConnectClick() {}

void TMainForm::tbQueryExecClick() {}

void TMainForm::UpdateQueryExecState() {}

bool TMainForm::CanViewProcCode() const { return false; }

void TMainForm::mnViewCodeClick() {}
