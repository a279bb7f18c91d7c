// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's call times: the durations column, the timeline strip
// and the slowest-calls window.
#include "main/mainform.h"

#include "filter/filterform.h"
#include "logtreemodel.h"
#include "logtreeview.h"
#include "slowcalls/formslowcalls.h"
#include "timelinestrip.h"

#include <QMessageBox>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A stopwatch: the slowest calls.
QIcon SlowCallsIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 18), 11, 11);
    p.drawLine(16, 3, 16, 7);
    p.drawLine(12, 3, 20, 3);
    p.setPen(QPen(QColor(208, 48, 40), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 18), QPointF(22, 12));
    return QIcon(pixmap);
}

// Bars of a histogram: the timeline.
QIcon TimelineIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const int heights[] = {6, 12, 20, 9, 16, 24, 11};
    for (int k = 0; k < 7; ++k)
        p.fillRect(3 + k * 4, 28 - heights[k], 3, heights[k], QColor(96, 128, 176));
    p.fillRect(23, 22, 3, 6, QColor(208, 48, 40));
    p.setPen(QColor(90, 90, 90));
    p.drawLine(2, 28, 30, 28);
    return QIcon(pixmap);
}

} // namespace

void TMainForm::CreateCallTimes()
{
    tbSlowCalls = new QToolButton(MainToolBar);
    tbSlowCalls->setObjectName("tbSlowCalls");
    tbTimeline = new QToolButton(MainToolBar);
    tbTimeline->setObjectName("tbTimeline");
    for (QToolButton* b : {tbSlowCalls, tbTimeline}) {
        b->setFixedSize(39, 38);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(32, 32));
    }
    tbSlowCalls->setIcon(SlowCallsIcon());
    tbSlowCalls->setToolTip(QStringLiteral("Самые долгие вызовы (Ctrl+D)"));
    tbTimeline->setIcon(TimelineIcon());
    tbTimeline->setToolTip(QStringLiteral("Шкала времени"));
    tbTimeline->setCheckable(true);
    tbTimeline->setChecked(true);
    // After the view buttons, before the database ones.
    QAction* before = nullptr;
    for (QAction* a : MainToolBar->actions())
        if (MainToolBar->widgetForAction(a) == tbDBConnect) before = a;
    MainToolBar->insertWidget(before, tbSlowCalls);
    MainToolBar->insertWidget(before, tbTimeline);
    connect(tbSlowCalls, &QToolButton::clicked, this, &TMainForm::tbSlowCallsClick);
    connect(tbTimeline, &QToolButton::toggled, this, &TMainForm::tbTimelineClick);

    // The strip across the window under the tree and the pane.
    Timeline = new TTimelineStrip(this);
    Timeline->setObjectName("Timeline");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(takeCentralWidget(), 1);
    layout->addWidget(Timeline);
    setCentralWidget(central);
    Timeline->hide();
    connect(Timeline, &TTimelineStrip::BarClicked, this, &TMainForm::TimelineBarClicked);
    connect(LogVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const qsizetype pos = current.isValid() ? FView.LogPosAt(current) : -1;
                Timeline->SetMark(pos >= 0 ? FCallTimes.Clock().Time(pos) : std::nullopt);
            });
}

// After a load or after events were read on (ClearEvents has cleared the
// times of a log before).
// The rows in sight whose calls are still open: read on, only these get
// another duration (longer, or their end's). Taken before the log changes.
std::vector<int> TMainForm::OpenCallsInSight() const
{
    std::vector<int> rows;
    if (!FLog || TreeModel()->Clock() != &FCallTimes.Clock()) return rows;
    const std::vector<quint32> calls = FCallTimes.Clock().OpenCalls();
    if (calls.empty()) return rows;
    const auto [first, last] = LogVT->RowsInSight();
    for (int row = first; row <= last; ++row) {
        const TOrvoEvent* e = FView.EventAt(LogVT->ShownRow(row));
        if (e && std::binary_search(calls.begin(), calls.end(), quint32(e - FLog->begin())))
            rows.push_back(row);
    }
    return rows;
}

void TMainForm::ReadCallTimes(const TCallTimes::TReadAhead* ahead, const std::vector<int>& open)
{
    if (FLog && ahead)
        FCallTimes.ReadOn(*FLog, *ahead);
    else if (FLog)
        FCallTimes.ReadOn(*FLog);
    const TCallClock* clock = FLog ? &FCallTimes.Clock() : nullptr;
    if (TreeModel()->Clock() != clock) {
        TreeModel()->SetClock(clock);
        return;
    }
    // Rows added or moved meanwhile are drawn again from where they changed.
    for (const int row : open)
        LogVT->UpdateShownRow(row);
}

// The timeline counts the events the view shows.
void TMainForm::UpdateTimeline()
{
    if (!Timeline) return;
    std::vector<bool> shown(size_t(FLog ? FLog->Count() : 0));
    for (const quint32 pos : FView.Picked())
        shown[pos] = true;
    FSlices.Compute(FCallTimes.Clock(),
                    [&](qsizetype i) { return size_t(i) < shown.size() && shown[size_t(i)]; });
    FTimelinePicks = FView.Picked().size();
    ShowTimeline();
}

// Counts only the events the view added in place since the last count: a
// follow tick costs what it brought.
void TMainForm::CountOnTimeline()
{
    if (!Timeline) return;
    const std::vector<quint32>& picks = FView.Picked();
    if (FTimelinePicks > picks.size() ||
        !FSlices.CountOn(FCallTimes.Clock(), picks.data() + FTimelinePicks,
                         picks.size() - FTimelinePicks)) {
        UpdateTimeline();
        return;
    }
    FTimelinePicks = picks.size();
    ShowTimeline();
}

void TMainForm::ShowTimeline()
{
    Timeline->SetSource([this](int n) {
        std::vector<TTimelineStrip::TBar> bars;
        for (const TTimeSlices::TSlice& s : FSlices.Slices(n))
            bars.push_back({s.From, s.To, s.Events, s.Warnings});
        return bars;
    });
    Timeline->setVisible(tbTimeline->isChecked() && !FSlices.IsEmpty());
}

void TMainForm::tbTimelineClick()
{
    Timeline->setVisible(tbTimeline->isChecked() && !FSlices.IsEmpty());
}

void TMainForm::TimelineBarClicked(int k, int n)
{
    const std::vector<TTimeSlices::TSlice> slices = FSlices.Slices(n);
    if (k < 0 || k >= int(slices.size())) return;
    // The first shown event at that time, else the nearest slice that has one.
    for (int d = 0; d < n; ++d)
        for (const int j : {k + d, k - d})
            if (j >= 0 && j < int(slices.size()) && slices[size_t(j)].FirstEvent >= 0) {
                GoToEvent(NearestRowEvent(slices[size_t(j)].FirstEvent));
                return;
            }
}

// The event itself when a row shows it, else the nearest picked event that
// has one, later ones first: the tree leaves out an event whose parent level
// is missing, and a slice counts it all the same.
qsizetype TMainForm::NearestRowEvent(qsizetype logPos) const
{
    // Far enough for any real gap; a file of nothing but such events is not
    // walked whole on a click.
    constexpr quint32 MaxSteps = 1 << 20;
    const TEventTree& tree = FView.Tree();
    const quint32 pick = tree.PickOf(logPos);
    if (pick == TEventTree::None || tree.IsShown(pick)) return logPos;
    const quint32 count = quint32(tree.Picks().size());
    for (quint32 d = 1; d < MaxSteps && (pick + d < count || d <= pick); ++d) {
        if (pick + d < count && tree.IsShown(pick + d)) return tree.Picks()[pick + d];
        if (d <= pick && tree.IsShown(pick - d)) return tree.Picks()[pick - d];
    }
    return logPos;
}

void TMainForm::tbSlowCallsClick()
{
    if (!FLog) return;
    if (!FCallTimes.Clock().HasTimes()) {
        ShowNote(QStringLiteral("В файле нет времени событий"));
        return;
    }
    if (!FSlowCalls) {
        FSlowCalls = new TFormSlowCalls(*FLog, FCallTimes.Clock(), this);
        FSlowCalls->OnGoToEvent = [this](qsizetype pos) { GoToEvent(pos); };
    }
    FSlowCalls->show();
    FSlowCalls->raise();
    FSlowCalls->activateWindow();
}

// Focuses an event's row, opening its ancestors; an event a filter hides is
// shown after the user agrees.
void TMainForm::GoToEvent(qsizetype logPos)
{
    if (!FLog || logPos < 0 || logPos >= FLog->Count()) return;
    QModelIndex row = TreeModel()->IndexOf(logPos, true);
    if (!row.isValid()) {
        const TOrvoEvent& e = (*FLog)[logPos];
        if (FView.Tree().PickOf(logPos) != TEventTree::None) {
            // Picked, yet no row of the tree leads to it: no filter to undo.
            ShowNote(QStringLiteral("Событие не входит в дерево: уровень %1").arg(e.Level));
            return;
        }
        const QString type = FLog->EvtType(e);
        const bool byWho = !FView.Who().IsAll() && !FView.Who().Picks(*FLog, e);
        const auto answer = QMessageBox::question(
            this, QString(),
            byWho ? QStringLiteral("Событие скрыто отбором по потоку или сессии. Показать все "
                                   "события?")
                  : QStringLiteral("Событие скрыто фильтром по типу (%1). Показать все типы?")
                        .arg(type.isEmpty() ? QStringLiteral("<Empty>") : type));
        if (answer != QMessageBox::Yes) return;
        // All types checked again, in the dialog as in the view; every
        // thread and session too.
        if (FilterForm) FilterForm->SetTypes(FLog->TypeList());
        RebuildView(true);
        row = TreeModel()->IndexOf(logPos, true);
        if (!row.isValid()) return;
    }
    if (FocusFoundRow(row)) LogVT->setFocus();
}
