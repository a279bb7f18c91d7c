// SPDX-License-Identifier: GPL-3.0-or-later

#include "readon.h"

void ForgetValuesOf(TLogLists lists, qint64 i)
{
    const TPodBuffer<TOrvoEvent>& events = *lists.Events;
    const auto forget = [&](std::vector<QString>& pool, quint32 TOrvoEvent::*id) {
        const quint32 v = events[i].*id;
        if (v + 1 != pool.size()) return;
        for (qint64 j = i - 1; j >= 0; --j)
            if (events[j].*id == v) return;
        pool.pop_back();
    };
    forget(*lists.Types, &TOrvoEvent::TypeId);
    forget(*lists.Methods, &TOrvoEvent::MethodId);
}

QString ReadOn(const TTextStore& text, TLogLists lists, qint64 from, qint64 to, qint64& textEnd)
{
    TPodBuffer<TOrvoEvent>& events = *lists.Events;
    // Events from the resumed line on are read again.
    qint64 kept = events.Size();
    while (kept > 0 && events[kept - 1].HeaderPos >= from)
        --kept;
    // A header line read without its line end may have been cut: a value
    // first met in it goes, unless an event before it has it too.
    for (qint64 i = kept; i < events.Size(); ++i)
        if (events[i].HeaderEnd == 0) ForgetValuesOf(lists, i);
    events.Truncate(kept);
    std::vector<QString> types, methods;
    TLineScan scan(from, to, {&events, &types, &methods});
    scan.Run(text, nullptr);
    // Values met now are numbered on from those known, as one pass would.
    const std::vector<quint32> typeIds = MergeValues(*lists.Types, types);
    const std::vector<quint32> methodIds = MergeValues(*lists.Methods, methods);
    for (qint64 i = kept; i < events.Size(); ++i) {
        events[i].TypeId = typeIds[events[i].TypeId];
        events[i].MethodId = methodIds[events[i].MethodId];
    }
    textEnd = scan.End;
    return scan.Error;
}
