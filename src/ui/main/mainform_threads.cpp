// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/mainform.h"

#include "filter/filterform.h"
#include "logtreeview.h"

#include <QCollator>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <algorithm>

// One thread's or one session's events: picked before the tree is built, so
// the tree of one thread is that thread's own call tree.

void TMainForm::CreateWhoCommands()
{
    // Beside the count, whose panel is too narrow to say more.
    WhoStatus = new QLabel(this);
    WhoStatus->setObjectName("WhoStatus");
    WhoStatus->hide();
    statusBar()->insertWidget(1, WhoStatus);

    mnVT->addSeparator();
    mnOnlyThread = mnVT->addAction(QStringLiteral("Только этот поток"));
    mnOnlyThread->setObjectName("mnOnlyThread");
    mnOnlySession = mnVT->addAction(QStringLiteral("Только эта сессия"));
    mnOnlySession->setObjectName("mnOnlySession");
    mnAllWho = mnVT->addAction(QStringLiteral("Все потоки и сессии"));
    mnAllWho->setObjectName("mnAllWho");
    connect(mnOnlyThread, &QAction::triggered, this, [this] { mnOnlyWhoClick(wfThread); });
    connect(mnOnlySession, &QAction::triggered, this, [this] { mnOnlyWhoClick(wfSession); });
    connect(mnAllWho, &QAction::triggered, this, &TMainForm::mnAllWhoClick);
}

void TMainForm::mnOnlyWhoClick(TWhoField field)
{
    const TOrvoEvent* e = FocusedEvent();
    // A row whose bytes went with the file's end names no thread any more.
    if (!e || FView.IsGone(LogVT->currentIndex())) return;
    // The other field's choice stays: a thread within a session is a choice.
    TThreadFilter who = FView.Who();
    who.SetKeys(field, {WhoKey(*FLog, *e, field)});
    ApplyWho(who);
}

void TMainForm::mnAllWhoClick()
{
    ApplyWho(TThreadFilter());
}

void TMainForm::ApplyWho(const TThreadFilter& who)
{
    const qint64 focused = FView.LogPosAt(LogVT->currentIndex());
    RebuildWith(FView.AllEvents(), FView.CheckedTypes(), who);
    if (focused < 0) return;
    const QModelIndex row = TreeModel()->IndexOf(focused, true);
    if (row.isValid()) FocusFoundRow(row);
}

// The lists in the dialog, checked as the view applies them: what the
// dialog showed unapplied last time is not kept.
void TMainForm::FillWhoLists()
{
    if (!FLog) {
        for (int f = 0; f < wfCount; ++f)
            FilterForm->SetValues(f, {}, {}, {});
        return;
    }
    FWhoValues.ReadOn(*FLog);
    QCollator collator;
    // Thread 9 before thread 10, whatever the collation can do.
    const auto before = [&](const QString& a, const QString& b) {
        bool na = false, nb = false;
        const qint64 x = a.toLongLong(&na), y = b.toLongLong(&nb);
        if (na && nb) return x < y;
        if (na != nb) return na; // numbers first
        return collator.compare(a, b) < 0;
    };
    for (int f = 0; f < wfCount; ++f) {
        const auto field = TWhoField(f);
        const std::vector<TWhoValues::TValue>& values = FWhoValues.Values(field);
        std::vector<std::pair<QString, const std::string*>> items;
        items.reserve(values.size());
        for (const TWhoValues::TValue& v : values)
            items.emplace_back(TWhoValues::Text(*FLog, v, field), &v.Key);
        std::stable_sort(items.begin(), items.end(),
                         [&](const auto& a, const auto& b) { return before(a.first, b.first); });
        const TKeySet* picked = FView.Who().Keys(field);
        QStringList texts;
        QList<QByteArray> keys;
        QList<bool> checked;
        for (const auto& [text, key] : items) {
            texts << text;
            keys << QByteArray(key->data(), qsizetype(key->size()));
            checked << (!picked || picked->contains(*key));
        }
        FilterForm->SetValues(f, texts, keys, checked);
    }
}

TThreadFilter TMainForm::WhoFromDialog() const
{
    TThreadFilter who;
    for (int f = 0; f < wfCount; ++f) {
        bool all = false;
        const QList<QByteArray> keys = FilterForm->CheckedKeys(f, &all);
        if (all) continue;
        TKeySet set;
        for (const QByteArray& k : keys)
            set.emplace(k.constData(), size_t(k.size()));
        who.SetKeys(TWhoField(f), std::move(set));
    }
    return who;
}

// Says in the status bar which threads and sessions are chosen: one by its
// name (taken from an event it picked), more by number.
void TMainForm::ShowWhoChoice()
{
    const TThreadFilter& who = FView.Who();
    WhoStatus->setVisible(!who.IsAll());
    if (who.IsAll()) {
        WhoStatus->clear();
        return;
    }
    QStringList parts;
    const QString one[wfCount] = {QStringLiteral("поток %1"), QStringLiteral("сессия %1")};
    const QString many[wfCount] = {QStringLiteral("потоков: %1"), QStringLiteral("сессий: %1")};
    for (int f = 0; f < wfCount; ++f) {
        const TKeySet* keys = who.Keys(TWhoField(f));
        if (!keys) continue;
        if (keys->size() == 1 && !FView.Picked().empty()) {
            const TOrvoEvent& e = *FView.PickedEvent(0);
            parts << one[f].arg(f == wfThread ? FLog->ThreadID(e) : FLog->SessionID(e));
        } else {
            parts << many[f].arg(keys->size());
        }
    }
    WhoStatus->setText(QStringLiteral("Отбор: ") + parts.join(QStringLiteral(", ")));
}
