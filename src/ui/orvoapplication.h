// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>

// The application's title; it also titles every message box.
inline const QString AppTitle = QStringLiteral("Orvo Log");

// The application object: sets up fonts and translations, and is the general
// error handler — an exception that reaches the event loop is shown in a
// message box and the application goes on.
class TOrvoApplication : public QApplication
{
    Q_OBJECT

public:
    TOrvoApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The text the general error box shows: a full stop is added when the
    // message's last character comes after "." in code order.
    static QString ErrorBoxText(const QString& message);
    static void ShowException(const QString& message);
    // Shows the exception being handled in the general error box; for the
    // catch (...) of a command, so that no failure leaves the command.
    static void ShowCurrentException();
    // The plain box a command shows its failure or its miss in: no icon, one
    // OK button. With no parent it is centred on the screen.
    static void ShowMessage(const QString& message, QWidget* parent);

    // Fonts the windows name that Linux lacks.
    static void InstallFonts();
};
