// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the database layer, carrying the message the user sees: the
// server's or the network's own text, without the driver's prefixes.
class TDbError : public std::exception
{
public:
    explicit TDbError(QString message, QString state = {});

    const QString& Message() const { return FMessage; }
    // The ODBC SQLSTATE of the first diagnostic record, where there was one.
    const QString& State() const { return FState; }
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QString FState;
    QByteArray FWhat;
};
