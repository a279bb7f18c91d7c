// SPDX-License-Identifier: GPL-3.0-or-later

// Find all: every hit of the search box's text (or regular expression) in a
// list under the tree, found on a thread of its own, and the tree narrowed
// to the hits and their ancestors.
#include "mainform.h"

#include "cypanel.h"
#include "findall/findallmodel.h"
#include "findall/findallpanel.h"
#include "logtreeview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

// Joins n with the noun form Russian grammar picks by its last two digits: 1, 21 or 101 take the
// first form, 2 to 4 and 22 to 24 the second, and 0, 5 to 20, 111 to 114 and the rest the third;
// for example n = 12 gives m10 = 2 but m100 = 12, so the third form.
QString HitCount(size_t n)
{
    const size_t m10 = n % 10, m100 = n % 100;
    const char* word = m10 == 1 && m100 != 11                             ? "совпадение"
                       : m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14) ? "совпадения"
                                                                          : "совпадений";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

} // namespace

void TMainForm::CreateFindAll()
{
    // Beside "<<" and ">>": the button and the options.
    CyPanel->setFixedWidth(TCyPanel::KMinWidth + 112);
    btnFindAll = new QPushButton(QStringLiteral("Найти все"), CyPanel);
    btnFindAll->setObjectName("btnFindAll");
    btnFindAll->setGeometry(352, 6, 80, 26);
    btnFindAll->setToolTip(QStringLiteral("Ctrl+Shift+F"));
    btnFindAll->setFocusPolicy(Qt::ClickFocus);
    btnFindAll->setAutoDefault(false);
    connect(btnFindAll, &QPushButton::clicked, this, &TMainForm::btnFindAllClick);
    btnFindOptions = new QToolButton(CyPanel);
    btnFindOptions->setObjectName("btnFindOptions");
    btnFindOptions->setGeometry(434, 6, 30, 26);
    btnFindOptions->setText(QStringLiteral(".*"));
    btnFindOptions->setToolTip(QStringLiteral("Параметры поиска"));
    btnFindOptions->setFocusPolicy(Qt::ClickFocus);
    btnFindOptions->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(btnFindOptions);
    const auto option = [menu](const QString& text, bool on) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(on);
        return a;
    };
    mnFindRegex = option(QStringLiteral("Регулярное выражение"), false);
    mnFindMatchCase = option(QStringLiteral("Учитывать регистр"), false);
    mnFindWholeWord = option(QStringLiteral("Слово целиком"), false);
    menu->addSection(QStringLiteral("Где искать"));
    const char* const fields[] = {"Msg", "Method", "Arg", "Тип", "Класс", "Сессия"};
    // Field i becomes bit i of TFindOptions::Fields, so this order is the bit order; only the
    // first two, Msg and Method, start checked.
    for (int i = 0; i < 6; ++i)
        mnFindFields[i] = option(QString::fromUtf8(fields[i]), i < 2);
    btnFindOptions->setMenu(menu);

    // Under the tree.
    SplitterTree = new QSplitter(Qt::Vertical);
    SplitterTree->setObjectName("SplitterTree");
    SplitterTree->setHandleWidth(3);
    SplitterTree->setChildrenCollapsible(false);
    // The new splitter takes the tree's slot in Splitter1, and the tree then goes in as its first
    // child, above the hidden list.
    Splitter1->replaceWidget(Splitter1->indexOf(LogVT), SplitterTree);
    SplitterTree->addWidget(LogVT);
    FindAllPanel = new TFindAllPanel(SplitterTree);
    SplitterTree->addWidget(FindAllPanel);
    // With stretch 3 to 1 the tree keeps about three quarters of the height once the panel shows.
    SplitterTree->setStretchFactor(0, 3);
    SplitterTree->setStretchFactor(1, 1);
    FindAllPanel->hide();
    FindAllPanel->OnGoToEvent = [this](qsizetype logPos) { GoToFoundEvent(logPos); };
    FindAllPanel->OnOnlyHits = [this](bool on) { SetOnlyHits(on); };
    FindAllPanel->OnClose = [this] { CloseFindAll(); };
    // While a pass runs, hits are pulled from it every 100 ms, so the list and the title grow as
    // it goes.
    FFindAllTimer = new QTimer(this);
    FFindAllTimer->setInterval(100);
    connect(FFindAllTimer, &QTimer::timeout, this, &TMainForm::TakeFindAllHits);
}

TFindOptions TMainForm::FindOptions() const
{
    TFindOptions o;
    o.Regex = mnFindRegex->isChecked();
    o.MatchCase = mnFindMatchCase->isChecked();
    o.WholeWord = mnFindWholeWord->isChecked();
    o.Fields = 0;
    for (int i = 0; i < 6; ++i)
        if (mnFindFields[i]->isChecked()) o.Fields |= quint8(1 << i);
    return o;
}

void TMainForm::SetFindOptions(const TFindOptions& o)
{
    mnFindRegex->setChecked(o.Regex);
    mnFindMatchCase->setChecked(o.MatchCase);
    mnFindWholeWord->setChecked(o.WholeWord);
    for (int i = 0; i < 6; ++i)
        mnFindFields[i]->setChecked(o.Fields & (1 << i));
}

void TMainForm::btnFindAllClick()
{
    FindAll(cbFind->currentText());
}

bool TMainForm::LogBusy() const
{
    return FSearchPass || FFindAllPass;
}

void TMainForm::FindAll(const QString& text)
{
    // Nothing starts while the other search pass reads the log.
    if (text.isEmpty() || !FLog || FSearchPass) return;
    AddToFindHistory(text);
    const TFindOptions options = FindOptions();
    // The text goes into the history even when the options or the pattern are then refused.
    if (options.Fields == 0) {
        ShowMessage(QStringLiteral("Не выбрано ни одно поле для поиска."), this);
        return;
    }
    auto matcher = std::make_shared<const TEventMatcher>(text, options);
    if (!matcher->IsValid()) {
        ShowMessage(matcher->Error(), this);
        return;
    }
    // The earlier pass is dropped before its matcher and the list's model are replaced.
    FFindAllPass.reset();
    FFindAllMatcher = matcher;
    FindAllPanel->Model()->Reset(FLog.get(), matcher);
    // A sort indicator of -1 clears any sorting, so hits show in the order they arrive.
    FindAllPanel->Grid()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    FindAllPanel->show();
    // The pass scans only the events present now; events read later reach the list through
    // FindAllOnAppend.
    FFindAllSeen = FLog->Count();
    FFindAllLastHit = -1;
    FFindAllClock.start();
    FFindAllPass = std::make_unique<TFindAllPass>(*FLog, 0, quint32(FFindAllSeen), matcher, [this] {
        // The done callback is queued to this window's thread, so FindAllPassDone runs from the
        // event loop.
        QMetaObject::invokeMethod(this, &TMainForm::FindAllPassDone, Qt::QueuedConnection);
    });
    FFindAllTimer->start();
    ShowFindAllTitle();
}

QString TMainForm::FindAllTitle() const
{
    return FindAllPanel->Title();
}

void TMainForm::ShowFindAllTitle(const QString& tail)
{
    if (!FFindAllMatcher) return;
    QString title =
        QStringLiteral("Найти все «%1»: %2")
            .arg(FFindAllMatcher->Pattern(), HitCount(FindAllPanel->Model()->rowCount()));
    // While a pass runs its progress replaces the tail; the tail shows only after it has ended.
    if (FFindAllPass)
        title += QStringLiteral(" — поиск %1 % (Esc — прервать)").arg(FFindAllPass->Done() / 10);
    else if (!tail.isEmpty())
        title += QStringLiteral(" — ") + tail;
    FindAllPanel->SetTitle(title);
}

void TMainForm::TakeFindAllHits()
{
    if (!FFindAllPass) return;
    std::vector<TFindHit> hits;
    FFindAllPass->TakeHits(hits);
    // The last hit's event is kept so FindAllOnAppend can drop it when it rescans that event.
    if (!hits.empty()) FFindAllLastHit = qint64(hits.back().Event);
    FindAllPanel->Model()->Append(hits);
    ShowFindAllTitle();
}

void TMainForm::FindAllPassDone()
{
    // The queued call also comes after EndFindAllPass has already finished the pass itself, or
    // after CloseFindAll or ClearFindAll dropped it.
    if (!FFindAllPass) return; // dropped meanwhile
    // The remaining hits are taken while the pass still exists, since TakeFindAllHits returns
    // without one.
    TakeFindAllHits();
    const std::unique_ptr<TFindAllPass> pass = std::move(FFindAllPass);
    FFindAllTimer->stop();
    QString tail = FFindAllMatcher->FoldingText();
    // The tail shows the pass's error first, then that it was stopped, else the matcher's folding
    // text.
    if (!pass->Error().isEmpty())
        tail = pass->Error();
    else if (pass->Stopped())
        tail = QStringLiteral("прервано");
    ShowFindAllTitle(tail);
    SetStatusText(QStringLiteral("Найти все: ") + FFindAllMatcher->FoldingText());
    // A stopped pass has not seen every event: the list keeps what it found,
    // and follow adds only events read after now.
    if (FOnlyHitsOn) BackToViewState(KeepViewState());
    // With the pass gone LogBusy no longer counts it.
    ApplyHeldPieces();
    emit FindAllFinished();
}

void TMainForm::EndFindAllPass()
{
    if (!FFindAllPass) return;
    // Stopped and finished at once, so a caller can change the log right after; the queued done
    // call then finds no pass.
    FFindAllPass->Stop();
    FindAllPassDone();
}

void TMainForm::CloseFindAll()
{
    FFindAllPass.reset();
    FFindAllTimer->stop();
    // Unchecking fires OnlyHits, which restores the view kept before "only hits" while the hits
    // are still there.
    if (FOnlyHitsOn) FindAllPanel->OnlyHitsBox()->setChecked(false); // the view as it was
    FindAllPanel->hide();
    FindAllPanel->Model()->Reset(nullptr, nullptr);
    FFindAllMatcher.reset();
    LogVT->setFocus();
    ApplyHeldPieces();
}

void TMainForm::FindAllEscape()
{
    if (FindAllPanel->isVisible() && FindAllPanel->HasFocusInside()) CloseFindAll();
}

// A new file: nothing of the last one's find stays.
void TMainForm::ClearFindAll()
{
    FFindAllPass.reset();
    // The timer and the panel may not exist yet when this runs before CreateFindAll.
    if (FFindAllTimer) FFindAllTimer->stop();
    FFindAllMatcher.reset();
    FOnlyHitsOn = false;
    FBeforeOnly.reset();
    FView.SetOnly(nullptr);
    // Swapping with an empty vector releases the marks' memory, which clear would keep.
    std::vector<quint8>().swap(FOnlyHits);
    if (!FindAllPanel) return;
    // The box's signal is blocked: the state it would restore was reset above, and calling
    // SetOnlyHits now would rebuild the view.
    const QSignalBlocker quiet(FindAllPanel->OnlyHitsBox());
    FindAllPanel->OnlyHitsBox()->setChecked(false);
    FindAllPanel->Model()->Reset(nullptr, nullptr);
    FindAllPanel->hide();
}

void TMainForm::GoToFoundEvent(qsizetype logPos)
{
    // An invalid index means the filter left the event out of the tree.
    const QModelIndex index = FView.Model().IndexOf(logPos, true);
    if (!index.isValid()) {
        SetStatusText(QStringLiteral("Событие не показано в дереве (фильтр)."));
        return;
    }
    FocusFoundRow(index);
    LogVT->setFocus();
}

void TMainForm::SetOnlyHits(bool on)
{
    if (on == FOnlyHitsOn || !FLog) return;
    if (on) {
        // The view before "only hits" is kept so turning it off can return to it; BackToViewState
        // rebuilds with the flag already set.
        FBeforeOnly = KeepViewState();
        FOnlyHitsOn = true;
        BackToViewState(FBeforeOnly);
    } else {
        FOnlyHitsOn = false;
        BackToViewState(FBeforeOnly);
        FBeforeOnly.reset();
    }
}

// The view's picks: the filter's, and with "only hits" on, of those the hits
// and their ancestors in the tree the filter gives.
void TMainForm::RebuildPicks(bool allEvents, const QStringList& checkedTypes,
                             const TThreadFilter& who)
{
    // The first rebuild gives the filter's own tree, whose picks and parents MarkOnlyHits reads;
    // the second rebuild shows only the marked events.
    FView.SetOnly(nullptr);
    FView.Rebuild(FLog.get(), allEvents, checkedTypes, who);
    if (!FOnlyHitsOn || !FLog || !FFindAllMatcher) return;
    MarkOnlyHits();
    FView.SetOnly(&FOnlyHits);
    FView.Rebuild(FLog.get(), allEvents, checkedTypes, who);
}

void TMainForm::MarkOnlyHits()
{
    // Marks by log position: 0 hidden, 1 a hit, 2 an ancestor of a hit.
    FOnlyHits.assign(size_t(FLog->Count()), 0);
    const TEventTree& tree = FView.Tree();
    const bool asTree = FView.ViewStyle() == vsTree;
    for (const TFindHit& h : FindAllPanel->Model()->Hits()) {
        const quint32 pick = tree.PickOf(qsizetype(h.Event));
        // A hit the tree has no row for stays out, as in the whole tree.
        if (pick == TEventTree::None || !tree.IsShown(pick)) continue;
        FOnlyHits[h.Event] = 1;
        if (!asTree) continue;
        // Ancestors met already have theirs marked.
        for (quint32 p = tree.Parent(pick); p != TEventTree::None; p = tree.Parent(p)) {
            quint8& mark = FOnlyHits[tree.Picks()[p]];
            // Each marked event had its whole chain up marked when it was met, so the climb can
            // stop here; a later hit overwrites a 2 with 1.
            if (mark) break;
            mark = 2;
        }
    }
}

// Events read on (a piece of a load, a follow tick) are looked at before
// the view adds them: hits join the list and, with "only hits" on, the
// tree with their ancestors. The last event seen may have grown.
void TMainForm::FindAllOnAppend()
{
    // Nothing is done while a pass runs or with no find shown.
    if (!FFindAllMatcher || FFindAllPass || !FLog) return;
    const qsizetype count = FLog->Count();
    // One event before the last one seen is scanned again, as it may have grown: seen 100 and
    // count 120 scan 99 to 119; a shorter log clamps to its own end.
    const qsizetype from = qMax<qsizetype>(0, qMin(FFindAllSeen, count) - 1);
    // True only for an empty log, since from is at most count - 1 otherwise.
    if (count <= from) return;
    std::vector<TFindHit> hits;
    QString error;
    FindHits(*FLog, quint32(from), quint32(count), *FFindAllMatcher, hits, false, nullptr, &error);
    // The rescanned event is dropped when it already was the last hit, so it is not listed twice.
    if (!hits.empty() && qint64(hits.front().Event) <= FFindAllLastHit) hits.erase(hits.begin());
    FFindAllSeen = count;
    if (!hits.empty()) FFindAllLastHit = qint64(hits.back().Event);
    FindAllPanel->Model()->Append(hits);
    ShowFindAllTitle(error.isEmpty() ? FFindAllMatcher->FoldingText() : error);
    if (!FOnlyHitsOn) return;
    FOnlyHits.resize(size_t(count), 0);
    const bool asTree = FView.ViewStyle() == vsTree;
    for (const TFindHit& h : hits) {
        const TOrvoEvent& e = (*FLog)[qsizetype(h.Event)];
        // A hit the filter leaves out gets no row and stays unmarked.
        if (!FView.FilterTakes(e)) continue;
        if (!asTree) {
            FOnlyHits[h.Event] = 1;
            continue;
        }
        // Up the tree by its rule: the parent is the nearest earlier picked
        // event one level up, and it has children only when the picked event
        // right after it is one level deeper; else the hit has no row.
        std::vector<qsizetype> chain;
        bool shown = true;
        // Level 1 is the top: the climb ends there.
        for (qsizetype at = qsizetype(h.Event), level = e.Level; level > 1; --level) {
            qsizetype p = at - 1;
            while (p >= 0 && ((*FLog)[p].Level != level - 1 || !FView.FilterTakes((*FLog)[p])))
                --p;
            // Example: a level-3 hit at 10 whose nearest earlier taken level-2 event is 7; the
            // first taken event after 7 must be level 3, or 7 has no children shown and the hit
            // has no row.
            qsizetype next = p + 1;
            while (p >= 0 && next < at && !FView.FilterTakes((*FLog)[next]))
                ++next;
            if (p < 0 || (*FLog)[next].Level != level) {
                shown = false;
                break;
            }
            // A marked ancestor, a hit or an ancestor, already has its own ancestors marked.
            if (FOnlyHits[size_t(p)]) break; // its own ancestors are known
            chain.push_back(p);
            at = p;
        }
        // The chain is marked only when the whole path is shown, so a hit without a row leaves no
        // ancestors marked.
        if (!shown) continue;
        FOnlyHits[h.Event] = 1;
        for (const qsizetype p : chain)
            FOnlyHits[size_t(p)] = 2;
    }
}
