// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The three remembered connection values, kept per user (on Windows the
// registry key HKEY_CURRENT_USER\Software\dovivov). The password is never
// among them.
struct TConnectSettings
{
    QString Server;
    QString Database;
    QString User;

    // Reads the stored values in the order Server, Database, User; a value
    // that is not stored leaves its field as it is. A stored value that is
    // not text throws TDbError, and the values after it are not read.
    void Load();
    // Writes all three; a store that cannot be written is passed over silently.
    void Save() const;
};
