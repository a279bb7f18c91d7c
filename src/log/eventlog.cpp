#include "eventlog.h"

#include "textsearch.h"
#include "traceformat.h"

#include <QCollator>

using namespace TraceFormat;

QString TEventLog::Text(const TOrvoEvent& e) const { return FText.Mid(e.TextPos(), e.TextLen); }

// Arg is the first ArgLen characters of Text; Msg the MsgLen characters after
// it. Both are clamped to the text: a start at or before the first character
// counts as the first (without shortening), one past the end or a negative
// length gives nothing.
std::pair<qint64, qint64> TEventLog::ArgRange(const TOrvoEvent& e) const
{
    return {e.TextPos(), qBound(qint64(0), qint64(e.ArgLen), e.TextLen)};
}

std::pair<qint64, qint64> TEventLog::MsgRange(const TOrvoEvent& e) const
{
    const qint64 start = qMax<qint64>(0, e.ArgLen); // 0-based
    if (start >= e.TextLen || e.MsgLen < 0) return {e.TextPos(), 0};
    return {e.TextPos() + start, qMin<qint64>(e.MsgLen, e.TextLen - start)};
}

QString TEventLog::Arg(const TOrvoEvent& e) const
{
    const auto [pos, len] = ArgRange(e);
    return FText.Mid(pos, len);
}

QString TEventLog::Msg(const TOrvoEvent& e) const
{
    const auto [pos, len] = MsgRange(e);
    return FText.Mid(pos, len);
}

bool TEventLog::MsgContains(const TOrvoEvent& e, const TAsciiFoldSearch& search) const
{
    const auto [pos, len] = MsgRange(e);
    if (FText.IsWide()) return search.In(QStringView(FText.UnitData() + pos, len));
    return search.In(FText.ByteData() + pos, len);
}

QString TEventLog::Field(const TOrvoEvent& e, THeaderField f) const
{
    if (f == hfEvtType) return EvtType(e);
    if (f == hfMethod) return Method(e);
    const QString line = FText.Mid(e.HeaderPos, e.HeaderLen);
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
