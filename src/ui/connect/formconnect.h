// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The connection dialog: server, database, user name and password for SQL
// Server authentication. One instance lives for the whole run; it remembers
// the first three between runs and never keeps the password.
class TFormConnect : public QDialog
{
    Q_OBJECT

public:
    explicit TFormConnect(QWidget* parent = nullptr);

    // The OLE DB connection string from the four edits, as typed.
    QString ConnectionString() const;

    QLineEdit* edServer = nullptr;
    QLineEdit* edDatabase = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* Button1 = nullptr;

    void FormCreate();
    void FormShow();
    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* LabelledEdit(const char* name, const QString& label, int top);
};
