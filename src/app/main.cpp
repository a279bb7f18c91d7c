// Orvo Log: a viewer for the application server's .rti trace logs.
#include "connect/formconnect.h"
#include "filter/filterform.h"
#include "main/mainform.h"
#include "orvoapplication.h"

int main(int argc, char** argv)
{
    TOrvoApplication app(argc, argv);
    // The main window first, then the dialogs that live for the whole run;
    // the connection dialog reads the remembered settings as it is made.
    TMainForm mainForm;
    TFilterForm filterForm(&mainForm);
    mainForm.SetFilterForm(&filterForm);
    TFormConnect formConnect(&mainForm);
    mainForm.SetFormConnect(&formConnect);
    mainForm.show();
    return app.exec();
}
