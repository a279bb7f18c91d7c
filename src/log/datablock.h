// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tabledata.h"

#include <QStringView>

// Reads the data blocks ("BusinessLog: Data from ... begin" / "Table header" /
// "_|_" lines / "... end") of an event's message into grid rows, in time and
// memory linear in the message.
TTableData ReadTableData(QStringView msg);
