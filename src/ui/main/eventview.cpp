#include "eventview.h"

#include <unordered_set>

namespace {

// A list's capacity with room for a followed log to grow in.
size_t WithRoom(size_t n)
{
    return n + n / 4 + 1024;
}

} // namespace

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
    FLastAt.clear();
    FLastAtDeep.clear();
    FLog = nullptr;
}

void TEventView::Rebuild(TEventLog* log, bool allEvents, const QStringList& checkedTypes)
{
    Clear();
    FLog = log;
    if (FLog) {
        // Room to grow in: a followed log gains events, and a full vector
        // that grows copies itself whole. Room never touched costs nothing.
        PickList.reserve(WithRoom(size_t(FLog->Count())));
        if (allEvents) {
            for (TOrvoEvent& e : *FLog)
                PickList.push_back(&e);
        } else {
            const std::vector<bool> groups = FLog->GroupsMatching(checkedTypes);
            for (TOrvoEvent& e : *FLog)
                if (groups[size_t(FLog->TypeGroup(e))]) PickList.push_back(&e);
        }
    }
    if (FViewStyle == vsTree) {
        FLastAt.assign(64, -1);
        for (size_t i = 0; i < PickList.size(); ++i) {
            TOrvoEvent* e = PickList[i];
            e->PickIndex = qint32(i);
            if (e->Level == 1) RootList.push_back(e);
            NoteLevel(e->Level, qint64(i));
        }
        RootList.reserve(WithRoom(RootList.size()));
        FModel->Reset(qsizetype(RootList.size()));
    } else {
        FModel->Reset(qsizetype(PickList.size()));
    }
}

TEventView::TAppendPoint TEventView::AppendPoint() const
{
    TAppendPoint at;
    if (!FLog) return at;
    at.Base = FLog->begin();
    at.Count = FLog->Count();
    if (at.Count == 0) return at;
    const TOrvoEvent& last = (*FLog)[at.Count - 1];
    at.LastHeaderPos = last.HeaderPos;
    at.LastLevel = last.Level;
    at.LastPicked = !PickList.empty() && PickList.back() == &last;
    at.LastHeaderLen = last.HeaderLen() + last.HeaderEnd;
    at.LastTextEnd = FLog->TextLength();
    return at;
}

bool TEventView::LastEventGrew(const TAppendPoint& at) const
{
    if (!FLog || at.Count == 0 || FLog->Count() < at.Count) return false;
    const TEventLog& log = *FLog;
    const TOrvoEvent& last = log[at.Count - 1];
    const qint64 end = at.Count < log.Count() ? log[at.Count].HeaderPos : log.TextLength();
    return last.HeaderLen() + last.HeaderEnd != at.LastHeaderLen || end != at.LastTextEnd;
}

void TEventView::Rebase(const TOrvoEvent* from, TOrvoEvent* to)
{
    if (from == to) return;
    const auto origin = reinterpret_cast<uintptr_t>(from);
    const auto move = [&](std::vector<TOrvoEvent*>& list) {
        for (TOrvoEvent*& e : list)
            e = to + (reinterpret_cast<uintptr_t>(e) - origin) / sizeof(TOrvoEvent);
    };
    move(PickList);
    move(RootList);
    FModel->Rebase(from, to);
}

qint64 TEventView::LastAt(qint32 level) const
{
    if (quint32(level) - 1u < quint32(FLastAt.size())) return FLastAt[size_t(level - 1)];
    const auto it = FLastAtDeep.find(level);
    return it == FLastAtDeep.end() ? -1 : it->second;
}

bool TEventView::Append(const TAppendPoint& at, bool allEvents, const QStringList& checkedTypes)
{
    if (!FLog) return false;
    TEventLog& log = *FLog;
    // Moved or not, the lists follow the events first: a rebuild may come next.
    if (at.Base) Rebase(at.Base, log.begin());
    const std::vector<bool> groups =
        allEvents ? std::vector<bool>() : log.GroupsMatching(checkedTypes);
    const auto picks = [&](const TOrvoEvent& e) {
        return allEvents || groups[size_t(log.TypeGroup(e))];
    };
    const qsizetype count = log.Count();
    qsizetype first = at.Count; // the first event new to the view
    if (at.Count > 0) {
        if (count < at.Count) return false;
        const TOrvoEvent& last = log[at.Count - 1];
        if (last.HeaderPos != at.LastHeaderPos) return false;
        if (at.LastPicked) {
            if (!picks(last) || (FViewStyle == vsTree && last.Level != at.LastLevel)) return false;
        } else {
            --first; // picked only now, it is simply new
        }
    }
    ++FIdentity;
    const size_t kept = PickList.size();
    for (qsizetype i = first; i < count; ++i)
        if (picks(log[i])) PickList.push_back(&log[i]);
    if (FViewStyle == vsList) {
        if (at.LastPicked) FModel->RowChanged(FModel->index(int(kept - 1), 0));
        FModel->AppendRoots(qsizetype(PickList.size() - kept));
        return true;
    }

    // The new children of existing rows: an event one level below the last
    // row of a level before it, unless an event of that row's level came
    // in between (shallower ones do not end a row's children).
    struct TGrowth
    {
        qint64 Parent;
        std::vector<TOrvoEvent*> Children;
    };
    std::unordered_map<qint32, TGrowth> growth; // by the parent's level
    std::unordered_set<qint32> ended;           // levels met among the new events
    const size_t roots = RootList.size();
    if (at.LastPicked) PickList[kept - 1]->PickIndex = qint32(kept - 1); // read again
    for (size_t i = kept; i < PickList.size(); ++i) {
        TOrvoEvent* e = PickList[i];
        e->PickIndex = qint32(i);
        const qint32 level = e->Level;
        if (level == 1) RootList.push_back(e);
        if (level > 1 && !ended.count(level - 1)) {
            auto it = growth.find(level - 1);
            if (it == growth.end())
                it = growth.emplace(level - 1, TGrowth{LastAt(level - 1), {}}).first;
            if (it->second.Parent >= 0) it->second.Children.push_back(e);
        }
        ended.insert(level);
        NoteLevel(level, qint64(i));
    }

    // What the model is told is worked out before it is told anything: the
    // views ask as they hear, and create children as they go.
    std::vector<QModelIndex> changed;
    std::vector<std::pair<QModelIndex, const std::vector<TOrvoEvent*>*>> grown;
    if (at.LastPicked) {
        const QModelIndex row = FModel->IndexOf(PickList[kept - 1], false);
        if (row.isValid()) changed.push_back(row);
    }
    for (const auto& [level, g] : growth) {
        if (g.Children.empty()) continue;
        const TOrvoEvent* parent = PickList[size_t(g.Parent)];
        // A row without its expand button shows no children.
        if (qint64(PickList[size_t(g.Parent) + 1]->Level) != qint64(level) + 1) continue;
        const QModelIndex row = FModel->IndexOf(parent, false);
        if (!row.isValid()) continue;
        if (FModel->ChildrenAskedFor(row))
            grown.emplace_back(row, &g.Children);
        else if (size_t(g.Parent) == kept - 1 && !at.LastPicked)
            changed.push_back(row); // had no children before: its expand button appears
    }
    for (const QModelIndex& row : changed)
        FModel->RowChanged(row);
    for (const auto& [row, children] : grown)
        FModel->AppendChildren(row, *children);
    FModel->AppendRoots(qsizetype(RootList.size() - roots));
    return true;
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
