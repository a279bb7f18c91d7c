// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "odbc.h"

#include "dberror.h"

#include <QString>

// Owns one ODBC handle (environment, connection or statement) and turns the
// failures reported on it into TDbError.
class TOdbcHandle
{
public:
    TOdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~TOdbcHandle();
    TOdbcHandle(const TOdbcHandle&) = delete;
    TOdbcHandle& operator=(const TOdbcHandle&) = delete;

    SQLHANDLE Get() const { return FHandle; }

    // Throws TDbError with this handle's diagnostics when rc is a failure.
    void Check(SQLRETURN rc) const;
    // The diagnostics as the user reads them, with the first record's state.
    TDbError Diagnostics() const;

private:
    SQLSMALLINT FType;
    SQLHANDLE FHandle = SQL_NULL_HANDLE;
};
