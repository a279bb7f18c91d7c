// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <vector>

// The user's marks, by the event's position in the log. They are the view's
// state, not the file's: the log's records hold only what the file says. A
// mark outlives the rows (a filter, the tree or the list) and goes with the
// log, or with its event when that is read again from another place.
class TEventMarks
{
public:
    bool IsMarked(qint64 logPos) const
    {
        return logPos >= 0 && size_t(logPos) < FBits.size() && FBits[size_t(logPos)];
    }
    void Set(qint64 logPos, bool on)
    {
        if (logPos < 0) return;
        if (size_t(logPos) >= FBits.size()) {
            if (!on) return;
            FBits.resize(size_t(logPos) + 1); // as far as the last mark, no further
        }
        FBits[size_t(logPos)] = on;
    }
    void Toggle(qint64 logPos) { Set(logPos, !IsMarked(logPos)); }
    // Drops the marks of the events from a log position on.
    void DropFrom(qint64 logPos)
    {
        if (logPos >= 0 && size_t(logPos) < FBits.size()) FBits.resize(size_t(logPos));
    }
    void Clear() { std::vector<bool>().swap(FBits); }

private:
    std::vector<bool> FBits;
};
