// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The OLE DB connection string, built from the four fields of the
// connection dialog exactly as they are: a field holding ";" is read as
// further settings, as the OLE DB provider would read it.
QString BuildConnectionString(const QString& server, const QString& database, const QString& user,
                              const QString& password);

// Translates an OLE DB connection string, key by key, into one for the
// FreeTDS ODBC driver. Only the server, database, user and password keys
// pass; each value is brace-quoted, so no value can add a key of its own
// (one holding "};", which the driver cannot read back, throws TDbError).
// A server written "host,port" becomes SERVER and PORT.
QString ToOdbcConnectionString(const QString& connectionString);
