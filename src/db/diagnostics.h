// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// Turns the diagnostic records of a failed ODBC call into the message the
// user reads: the server's or the network's own words, without the driver
// and manager prefixes ("[FreeTDS][SQL Server]") and without a generic
// closing line after a specific one.
class TDiagnostics
{
public:
    // Said when the link to the server broke.
    static const QString LostText;

    void Add(const QString& state, const QString& text);
    QString Message() const;
    const QString& FirstState() const { return FFirstState; }

    // A statement's message once the connection is known to be lost: says so
    // first, then the network's own words where there are any.
    static QString LostMessage(const QString& message);

    // Whether a SQLSTATE says the link to the server failed (class 08).
    static bool IsLinkFailure(const QString& state);

    // A failed login's message: for the failures users meet most (time-out,
    // no server, wrong login, no database) a Russian line first, then the
    // driver's own words.
    static QString ConnectMessage(const QString& message, const QString& state);

    // The text without its leading bracketed source tags.
    static QString StripPrefixes(const QString& text);

private:
    QStringList FMessages;
    QString FFirstState;
};
