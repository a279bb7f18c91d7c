// SPDX-License-Identifier: GPL-3.0-or-later

#include "formconnect.h"
#include "formlook.h"

#include "connectionstring.h"
#include "connectsettings.h"
#include "dberror.h"
#include "orvoapplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// The edits and their captions share this left edge; a caption's bottom sits LabelGap pixels above
// its edit.
constexpr int EditLeft = 24;
constexpr int LabelGap = 3;

} // namespace

TFormConnect::TFormConnect(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName("FormConnect");
    setWindowTitle(QStringLiteral("Подключение к БД"));
    ApplyFormLook(*this);
    // Every control is placed at fixed coordinates below, so the size is fixed to fit them.
    setFixedSize(263, 197);

    edServer = LabelledEdit("edServer", QStringLiteral("Сервер"), 24);
    edDatabase = LabelledEdit("edDatabase", QStringLiteral("База данных"), 69);
    edName = LabelledEdit("edName", QStringLiteral("Имя"), 114);
    edPassword = LabelledEdit("edPassword", QStringLiteral("Пароль"), 160);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"

    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(168, 24, 75, 25);
    btnOK->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Отмена"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(168, 55, 75, 25);
    // Without auto-default, giving Cancel the focus does not make it the button that Enter
    // presses; Enter stays with OK.
    Button1->setAutoDefault(false);

    setTabOrder(edServer, edDatabase);
    setTabOrder(edDatabase, edName);
    setTabOrder(edName, edPassword);
    setTabOrder(edPassword, btnOK);
    setTabOrder(btnOK, Button1);

    connect(btnOK, &QPushButton::clicked, this, &TFormConnect::btnOKClick);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject); // Esc too
    // FormCreate fills the edits, so it must come after they exist.
    FormCreate();
}

QLineEdit* TFormConnect::LabelledEdit(const char* name, const QString& label, int top)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setGeometry(EditLeft, top, 121, 21);
    auto* caption = new QLabel(label, this);
    // The caption is sized first so that its height is known when it is placed. Example: a caption
    // 13 pixels high over the edit at 24 goes to 24 - 3 - 13 = 8.
    caption->adjustSize();
    caption->move(EditLeft, top - LabelGap - caption->height());
    caption->setBuddy(edit);
    return edit;
}

QString TFormConnect::ConnectionString() const
{
    return BuildConnectionString(edServer->text(), edDatabase->text(), edName->text(),
                                 edPassword->text());
}

void TFormConnect::FormCreate()
{
    TConnectSettings settings;
    try {
        settings.Load();
    } catch (const TDbError& e) {
        // A value that is not text: the ones read before it still count.
        TOrvoApplication::ShowException(e.Message());
    }
    // Only these three are restored; the password edit is never filled from settings.
    edServer->setText(settings.Server);
    edDatabase->setText(settings.Database);
    edName->setText(settings.User);
}

void TFormConnect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the main window.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    // This runs on each showing, so the password is cleared every time the dialog opens, not only
    // the first time.
    FormShow();
}

void TFormConnect::FormShow()
{
    edPassword->clear();
    // With server and database already known, the password is usually all that is left to type, so
    // the focus goes there.
    if (!edServer->text().isEmpty() && !edDatabase->text().isEmpty()) edPassword->setFocus();
}

void TFormConnect::btnOKClick()
{
    // Saved before the connection is tried, whatever comes of it.
    TConnectSettings{edServer->text(), edDatabase->text(), edName->text()}.Save();
    // The dialog closes as accepted; the caller then builds the connection from ConnectionString
    // while the edits still hold their text.
    accept();
}
