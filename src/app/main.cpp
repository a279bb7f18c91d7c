// Orvo Log: a viewer for the application server's .rti trace logs.
#include "filter/filterform.h"
#include "main/mainform.h"
#include "orvoapplication.h"

int main(int argc, char** argv)
{
    TOrvoApplication app(argc, argv);
    // The main window first, then the dialogs that live for the whole run.
    TMainForm mainForm;
    TFilterForm filterForm(&mainForm);
    mainForm.SetFilterForm(&filterForm);
    mainForm.show();
    return app.exec();
}
