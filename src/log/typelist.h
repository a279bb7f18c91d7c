// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The type list of a log: its distinct types ignoring case by the locale's
// collation, the spelling met first kept, "<Empty>" for the empty type,
// sorted by the same collation. group receives, for each spelling in types,
// the index of its entry in list.
void BuildTypeList(const std::vector<QString>& types, QStringList& list, std::vector<int>& group);
