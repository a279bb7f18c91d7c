// SPDX-License-Identifier: GPL-3.0-or-later

#include "tracereader.h"

#include "readon.h"
#include "streamload.h"
#include "twohalves.h"
#include "typelist.h"

QString TTraceReader::ReadLines(const TProgressFn& progress, TScanMode mode, bool& halted,
                                const std::function<void(qint64, qint64)>& check)
{
    return ReadAllLines(FLog.FText, Lists(), progress, mode, FLog.FTextEnd, halted, check);
}

QString TTraceReader::ReadOn(qint64 from, qint64 to)
{
    // The last event's header may be read differently now: no split header is kept.
    for (TEventLog::TFieldCache& c : FLog.FFieldCache)
        c = TEventLog::TFieldCache();
    return ::ReadOn(FLog.FText, Lists(), from, to, FLog.FTextEnd);
}

void TTraceReader::BuildTypeList()
{
    ::BuildTypeList(FLog.FTypes, FLog.FTypeList, FLog.FTypeGroup);
}

TPodBuffer<TOrvoEvent> TTraceReader::Join(TLoadPiece& piece)
{
    for (TEventLog::TFieldCache& c : FLog.FFieldCache)
        c = TEventLog::TFieldCache();
    TPodBuffer<TOrvoEvent>& events = FLog.FEvents;
    TEventLog& more = piece.Log;
    if (piece.HasText) {
        FLog.FText = more.FText;
        // Room for the events a text of ordinary ones holds, in huge pages;
        // untouched room costs nothing.
        const qint64 bytes = piece.TextSize * (FLog.FText.IsWide() ? 2 : 1);
        // A piece with text replaces the log's text and reserves room by its size: for example,
        // 48,000,000 narrow units give 48000000 / 48 + 1024 = 1,001,024 events, capped at 2^27.
        events.ReserveHuge(qMin<qint64>(bytes / 48 + 1024, qint64(1) << 27));
    }
    // MergeValues maps each of the piece's type and method numbers onto the log's, so that the
    // copied events point into the log's lists.
    const std::vector<quint32> typeIds = MergeValues(FLog.FTypes, more.FTypes);
    const std::vector<quint32> methodIds = MergeValues(FLog.FMethods, more.FMethods);
    const qint64 n = more.FEvents.Size();
    TOrvoEvent* out = events.Grow(n);
    for (qint64 i = 0; i < n; ++i) {
        out[i] = more.FEvents[i];
        out[i].TypeId = typeIds[out[i].TypeId];
        out[i].MethodId = methodIds[out[i].MethodId];
    }
    events.Commit(n);
    // The piece's event buffer is moved out before the piece's log is reset, so its room survives
    // as the emptied list handed back.
    TPodBuffer<TOrvoEvent> spare = std::move(more.FEvents);
    spare.Truncate(0);
    more = TEventLog();
    FLog.FTextEnd = piece.TextEnd;
    // The type list is rebuilt only when the groups no longer match the types, that is, when a
    // type was added, or when the text changed.
    if (FLog.FTypeGroup.size() != FLog.FTypes.size() || piece.HasText) BuildTypeList();
    return spare;
}
