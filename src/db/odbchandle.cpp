// SPDX-License-Identifier: GPL-3.0-or-later

#include "odbchandle.h"

#include "diagnostics.h"

#include <QStringList>
#include <vector>

namespace {

QString FromWide(const SQLWCHAR* text, qsizetype length)
{
    // length counts UTF-16 units, so the text needs no terminating zero.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

} // namespace

TOdbcHandle::TOdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : FType(type)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &FHandle);
    // A failed allocation leaves no handle to read diagnostics from, so the error carries a fixed
    // text.
    if (!SQL_SUCCEEDED(rc)) {
        FHandle = SQL_NULL_HANDLE;
        throw TDbError(QStringLiteral("Cannot allocate an ODBC handle."));
    }
}

TOdbcHandle::~TOdbcHandle()
{
    if (FHandle != SQL_NULL_HANDLE) SQLFreeHandle(FType, FHandle);
}

void TOdbcHandle::Check(SQLRETURN rc) const
{
    // SQL_SUCCESS_WITH_INFO and SQL_NO_DATA both pass; any other code throws with this handle's
    // diagnostics.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    throw Diagnostics();
}

TDbError TOdbcHandle::Diagnostics() const
{
    TDiagnostics diagnostics;
    // Records are numbered from 1; the loop ends at the first call that fails, usually SQL_NO_DATA
    // after the last record.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(FType, FHandle, record, state, &native, text.data(),
                                      SQLSMALLINT(text.size()), &length);
        // length counts characters, terminator excluded: a text of 1500 does not fit 1024, so the
        // buffer grows to 1501 and the same record is read again.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(text.size())) {
            text.resize(size_t(length) + 1);
            rc = SQLGetDiagRecW(FType, FHandle, record, state, &native, text.data(),
                                SQLSMALLINT(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        // The state is always five characters; the text is clipped to the buffer less its
        // terminator.
        diagnostics.Add(FromWide(state, 5),
                        FromWide(text.data(), std::min<qsizetype>(length, text.size() - 1)));
    }
    return TDbError(diagnostics.Message(), diagnostics.FirstState());
}
