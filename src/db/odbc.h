// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The ODBC headers, with what they need first on Windows.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
