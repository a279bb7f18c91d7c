// SPDX-License-Identifier: GPL-3.0-or-later

// Orvo Log: a viewer for the application server's .rti trace logs.
#include "connect/formconnect.h"
#include "filter/filterform.h"
#include "main/mainform.h"
#include "orvoapplication.h"

#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // The only argument read is the file to open.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts("Usage: orvolog [FILE]  - view an .rti trace log, opening FILE if given\n"
                      "       orvolog --version");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("orvolog " ORVO_VERSION);
            return 0;
        }
    }
    TOrvoApplication app(argc, argv);
    // The installed menu entry and icon, so that the desktop ties the window to them.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvolog"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvolog")));
    // The main window first, then the dialogs that live for the whole run;
    // the connection dialog reads the remembered settings as it is made.
    TMainForm mainForm;
    TFilterForm filterForm(&mainForm);
    mainForm.SetFilterForm(&filterForm);
    TFormConnect formConnect(&mainForm);
    mainForm.SetFormConnect(&formConnect);
    mainForm.FitToScreen();
    mainForm.show();
    // Qt has taken its own options out by now: what is left is the file.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
        const QString path = args.at(1);
        QTimer::singleShot(0, &mainForm, [&mainForm, path] { mainForm.LoadFromCommandLine(path); });
    }
    return app.exec();
}
