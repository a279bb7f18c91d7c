#include "eventlog.h"

#include "traceformat.h"

#include <QCollator>

using namespace TraceFormat;

QStringView TEventLog::Text(const TOrvoEvent& e) const
{
    return QStringView(FText.Data() + e.TextPos(), e.TextLen);
}

// Arg is the first ArgLen units of Text; Msg the MsgLen units after it.
// Both are clamped to the text: a start at or before the first unit counts
// as the first (without shortening), one past the end or a negative length
// gives nothing.
QStringView TEventLog::Arg(const TOrvoEvent& e) const
{
    const qint64 len = qBound(qint64(0), qint64(e.ArgLen), e.TextLen);
    return QStringView(FText.Data() + e.TextPos(), len);
}

QStringView TEventLog::Msg(const TOrvoEvent& e) const
{
    const qint64 start = qMax<qint64>(0, e.ArgLen); // 0-based
    if (start >= e.TextLen || e.MsgLen < 0) return {};
    const qint64 len = qMin<qint64>(e.MsgLen, e.TextLen - start);
    return QStringView(FText.Data() + e.TextPos() + start, len);
}

QString TEventLog::Field(const TOrvoEvent& e, THeaderField f) const
{
    if (f == hfEvtType) return EvtType(e);
    if (f == hfMethod) return Method(e);
    const QStringView line(FText.Data() + e.HeaderPos, e.HeaderLen);
    TFieldSpan spans[10];
    SplitFields(line, spans, 10);
    QString value = FieldValue(line, spans[f]);
    if (f == hfEvtTime) value.truncate(19);
    return value;
}

std::vector<bool> TEventLog::GroupsMatching(const QStringList& texts) const
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<bool> result(size_t(FTypeList.size()), false);
    for (qsizetype g = 0; g < FTypeList.size(); ++g)
        for (const QString& t : texts)
            if (collator.compare(FTypeList[g], t) == 0) {
                result[size_t(g)] = true;
                break;
            }
    return result;
}
