// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The OLE DB connection string, built from the four fields of the
// connection dialog exactly as they are: a field holding ";" is read as
// further settings, as the OLE DB provider would read it.
QString BuildConnectionString(const QString& server, const QString& database, const QString& user,
                              const QString& password);

// Translates an OLE DB connection string, key by key, into one for this
// system's ODBC driver: FreeTDS on Linux, on Windows the driver that
// WindowsSqlServerDriver picks among those installed.
QString ToOdbcConnectionString(const QString& connectionString);

// The FreeTDS form. Only the server, database, user and password keys pass;
// each value is brace-quoted, so no value can add a key of its own (one
// holding "};", which the driver cannot read back, throws TDbError). A
// server written "host,port" becomes SERVER and PORT.
QString ToFreeTdsConnectionString(const QString& connectionString);

// The form for Microsoft's drivers, naming driver. The same four keys pass,
// brace-quoted with "}" doubled as the Windows driver manager reads it; the
// server stays as written ("host,port" and "host\\instance" are the
// drivers' own forms). The last value is ended by ";" as well, as the
// grammar allows: a driver that ends a braced value only at "};" (FreeTDS,
// standing in for Microsoft's under Wine) then reads the password whole.
QString ToWindowsConnectionString(const QString& connectionString, const QString& driver);

// Among the names of the installed ODBC drivers, the newest "ODBC Driver NN
// for SQL Server", else "SQL Server", which every Windows has.
QString PickSqlServerDriver(const QStringList& installed);
