// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QVariant>

// The text a grid shows for a value read from the server, exactly as SQL
// Server's own tools show it: integers whole, float and real in the shortest
// text that reads back to the same value, binary as 0x and upper-case hex,
// everything else (decimals, money, dates, times, GUIDs) as the database
// layer read it. A NULL gives a null string.
QString DbValueText(const QVariant& value);
