// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Events to search, shared by the search's own test and the window's.

#include "tracetext.h"

#include <QTest>

// Events 0-5: a hit in a message, nested ones, a method in capitals, a text
// in the argument only, Cyrillic.
inline QList<TTestEvent> SearchEvents()
{
    return {
        {.Level = 1, .Method = "Alpha", .Msg = "select foo from t where foo = 1"},
        {.Level = 2, .Method = "Beta", .Msg = "nothing here"},
        {.Level = 3, .Method = "Gamma", .Msg = "a deep needle"},
        {.Level = 1, .Method = "UPPERCASE", .Msg = "x"},
        {.Level = 1, .Method = "m4", .Msg = "Привет мир", .Arg = "argonly"},
        {.Level = 1, .Method = "m5", .Msg = "плюс"},
    };
}

// A tree whose order is not the file's, and the searches for "needle" in it.

// Levels 1,2,3,1,3,2,1,3: the tree is 0(1(2,4)),3,6 and events 5 and 7 have
// no row. Tree order is 0,1,2,4,3,6; all but 0 and 1 hold "needle".
inline QList<TTestEvent> TreeOrderEvents()
{
    const QList<int> levels = {1, 2, 3, 1, 3, 2, 1, 3};
    QList<TTestEvent> events;
    for (int i = 0; i < levels.size(); ++i)
        events << TTestEvent{.Level = levels[i], .Msg = i < 2 ? "other" : "needle"};
    return events;
}

// Columns: forward, from (the focused event), found (an event or "none").
inline void TreeOrderSearches()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("found");
    QTest::newRow("forward reaches the later event first") << true << 2 << "4";
    QTest::newRow("then the earlier one") << true << 4 << "3";
    QTest::newRow("events without a row are passed") << true << 6 << "none";
    QTest::newRow("backward in tree order") << false << 3 << "4";
    QTest::newRow("backward from the last row") << false << 6 << "3";
}
