#include "tracereader.h"

#include "readon.h"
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
