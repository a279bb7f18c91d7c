#include "eventview.h"

TEventView::TEventView(const QFont& baseFont)
    : FModel(std::make_unique<TLogTreeModel>(*this, baseFont))
{
}

TEventView::~TEventView() = default;

void TEventView::Clear()
{
    ++FIdentity;
    // Rows refer to events: they go first.
    FModel->Clear();
    std::vector<TOrvoEvent*>().swap(RootList);
    std::vector<TOrvoEvent*>().swap(PickList);
    FLog = nullptr;
}

void TEventView::Rebuild(TEventLog* log, bool allEvents, const QStringList& checkedTypes)
{
    Clear();
    FLog = log;
    if (FLog) {
        if (allEvents) {
            PickList.reserve(size_t(FLog->Count()));
            for (TOrvoEvent& e : *FLog)
                PickList.push_back(&e);
        } else {
            const std::vector<bool> groups = FLog->GroupsMatching(checkedTypes);
            for (TOrvoEvent& e : *FLog)
                if (groups[size_t(FLog->TypeGroup(e))]) PickList.push_back(&e);
        }
    }
    if (FViewStyle == vsTree) {
        for (size_t i = 0; i < PickList.size(); ++i) {
            TOrvoEvent* e = PickList[i];
            e->PickIndex = qint32(i);
            if (e->Level == 1) RootList.push_back(e);
        }
        FModel->Reset(qsizetype(RootList.size()));
    } else {
        FModel->Reset(qsizetype(PickList.size()));
    }
}

bool TEventView::ToggleMark(const QModelIndex& index)
{
    TOrvoEvent* e = EventAt(index);
    if (!e) return false;
    e->Selected = !e->Selected;
    FModel->RowChanged(index);
    return true;
}

void TEventView::ClearRootMarks()
{
    for (int r = 0; r < FModel->rowCount(); ++r)
        EventAt(FModel->index(r, 0))->Selected = false;
}

QModelIndex TEventView::NextMarked(const QModelIndex& from, bool backward) const
{
    if (!from.isValid()) return {};
    QModelIndex i = from;
    do {
        i = backward ? FModel->PrevRow(i, false) : FModel->NextRow(i, false);
    } while (i.isValid() && !EventAt(i)->Selected);
    return i;
}

TOrvoEvent* TEventView::LogVTInitNode(TOrvoEvent* event, qsizetype row, bool& hasChildren) const
{
    hasChildren = false;
    if (FViewStyle == vsList) return event ? event : PickList[size_t(row)];
    if (!event) event = RootList[size_t(row)];
    // Only the next picked event decides whether the row has children.
    const size_t next = size_t(event->PickIndex) + 1;
    hasChildren =
        next < PickList.size() && qint64(PickList[next]->Level) == qint64(event->Level) + 1;
    return event;
}

void TEventView::LogVTInitChildren(const TOrvoEvent* event,
                                   std::vector<TOrvoEvent*>& children) const
{
    if (FViewStyle == vsList) return;
    // Deeper and shallower events are passed over; the next one of the
    // row's own level ends its children.
    const qint64 level = event->Level;
    for (size_t i = size_t(event->PickIndex) + 1; i < PickList.size(); ++i) {
        TOrvoEvent* e = PickList[i];
        if (e->Level == level) break;
        if (qint64(e->Level) == level + 1) children.push_back(e);
    }
}

QString TEventView::LogVTGetText(const TOrvoEvent* event, int column) const
{
    if (!FLog || !event) return {};
    switch (TLogColumn(column)) {
    case lcEvtTime:
        return FLog->EvtTime(*event);
    case lcMethod:
        return FLog->Method(*event);
    case lcClassName:
        return FLog->ClassName(*event);
    case lcEvtType:
        return FLog->EvtType(*event);
    case lcThreadID:
        return FLog->ThreadID(*event);
    case lcEvtNum:
        return FLog->EvtNum(*event);
    case lcSessionID:
        return FLog->SessionID(*event);
    default:
        return {};
    }
}

void TEventView::LogVTPaintText(const TOrvoEvent* event, int column, QFont& font,
                                QColor& colour) const
{
    const QString level = FLog && event ? FLog->EvtLevel(*event) : QString();
    if (level == QLatin1String("INFO"))
        colour = QColor(0, 0, 0);
    else if (level == QLatin1String("FINE"))
        colour = QColor(0, 0, 128);
    else if (level == QLatin1String("FINER"))
        colour = QColor(0, 0, 255);
    else
        colour = QColor(0, 170, 255);
    if (column == lcMethod) {
        font = QFont(QStringLiteral("Consolas"), 10);
        font.setBold(true);
    }
}

bool TEventView::LogVTBeforeCellPaint(const TOrvoEvent* event, int, QColor& background) const
{
    if (!event || !event->Selected) return false;
    background = MarkColour();
    return true;
}
