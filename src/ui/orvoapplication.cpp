// SPDX-License-Identifier: GPL-3.0-or-later

#include "orvoapplication.h"

#include <QDir>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>

// The translator is owned by the application and freed with it; it is installed only when the Qt
// base catalogue loads, so Qt's own dialogs show Russian text.
TOrvoApplication::TOrvoApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    InstallFonts();
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

void TOrvoApplication::InstallFonts()
{
    // Wine's scalable Tahoma lives where fontconfig does not look.
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/") +
                                          QLatin1String(file));
    // Qt uses each substitute when a window asks for the named family and it is missing; a Tahoma
    // file absent from the folder above is simply not added.
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Tahoma"));
}

QString TOrvoApplication::ErrorBoxText(const QString& message)
{
    // '!' and ')' come below '.' in code order, so "Failed!" stays as it is, while "Connection
    // lost" gets a full stop; an empty message stays empty.
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

void TOrvoApplication::ShowException(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), AppTitle, ErrorBoxText(message));
}

void TOrvoApplication::ShowCurrentException()
{
    try {
        // The bare throw rethrows the exception being handled, so this works only when called from
        // inside a catch block.
        throw;
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Неизвестная ошибка"));
    }
}

void TOrvoApplication::ShowMessage(const QString& message, QWidget* parent)
{
    QMessageBox(QMessageBox::NoIcon, AppTitle, message, QMessageBox::Ok, parent).exec();
}

bool TOrvoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}
