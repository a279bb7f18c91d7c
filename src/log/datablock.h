#pragma once

#include "tabledata.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

// Reads the data blocks ("BusinessLog: Data from ... begin" / "Table header" /
// "_|_" lines / "... end") of an event's message into grid rows, in time and
// memory linear in the message.
TTableData ReadTableData(QStringView msg);

// Calls item(value) for each item of the remainder of a header or data line
// ("_|_" and "^" separate, quoted items keep separators and lose their
// quotes). A value is valid only during its call.
void ForEachItem(QStringView text, const std::function<void(QStringView)>& item);

// The items of a remainder, each as a string of its own.
std::vector<QString> SplitItems(QStringView text);
