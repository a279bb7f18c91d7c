// SPDX-License-Identifier: GPL-3.0-or-later

// The event search, marks and the jumps between marks.
#include "mainform.h"

#include "logtreeview.h"
#include "synedit.h"
#include "windowkeys.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

QStringList TMainForm::FindHistory() const
{
    QStringList out;
    for (int i = 0; i < cbFind->count(); ++i)
        out << cbFind->itemText(i);
    return out;
}

// The pass over every event's text runs on a thread of its own; the window
// answers meanwhile, Esc stops it, and what would change the log waits for
// it. The walk to the hit runs once it is known.
void TMainForm::FindEvent(const QString& text, bool forward)
{
    if (text.isEmpty() || FView.Model().rowCount() == 0 || FSearchPass) return;
    AddToFindHistory(text);
    if (!SetSearchRule(text)) return;
    if (FSearch.Knows(text, FSearchMatcher.get())) {
        FinishFind(text, forward);
        return;
    }
    FSearchForward = forward;
    FSearchClock.start();
    if (!FSearchProgress) {
        FSearchProgress = new QTimer(this);
        FSearchProgress->setInterval(100);
        connect(FSearchProgress, &QTimer::timeout, this, &TMainForm::ShowSearchProgress);
    }
    FSearchProgress->start();
    FSearchPass =
        std::make_unique<TSearchPass>(*FLog, FView.Picked(), text, FSearchMatcher, [this] {
            QMetaObject::invokeMethod(this, &TMainForm::SearchPassDone, Qt::QueuedConnection);
        });
}

// The options beside the box make its hits find all's; without any, the
// box keeps its own rule. False, with the reason shown, when they cannot.
bool TMainForm::SetSearchRule(const QString& text)
{
    const TFindOptions options = FindOptions();
    if (options == TFindOptions()) {
        FSearchMatcher.reset();
        return true;
    }
    if (FSearchMatcher && FSearchMatcher->Pattern() == text && FSearchMatcher->Options() == options)
        return true;
    FSearchMatcher.reset();
    if (options.Fields == 0) {
        ShowMessage(QStringLiteral("Не выбрано ни одно поле для поиска."), this);
        return false;
    }
    auto matcher = std::make_shared<const TEventMatcher>(text, options);
    if (!matcher->IsValid()) {
        ShowMessage(matcher->Error(), this);
        return false;
    }
    FSearchMatcher = std::move(matcher);
    return true;
}

void TMainForm::ShowSearchProgress()
{
    if (!FSearchPass || FSearchClock.elapsed() < SearchProgressDelayMs) return;
    SetStatusText(QStringLiteral("Поиск: %1 % (Esc — прервать)").arg(FSearchPass->Done() / 10));
}

void TMainForm::SearchPassDone()
{
    if (!FSearchPass) return; // stopped and dropped meanwhile
    const std::unique_ptr<TSearchPass> pass = std::move(FSearchPass);
    FSearchProgress->stop();
    const bool shown = FSearchClock.elapsed() >= SearchProgressDelayMs;
    if (pass->Stopped()) {
        ShowNote(QStringLiteral("Поиск прерван."));
    } else if (!pass->Error().isEmpty()) {
        if (shown) ShowEventCount();
        ShowMessage(pass->Error(), this);
    } else {
        // The progress gives way to the view's own text.
        if (shown) ShowEventCount();
        FSearch.TakeHits(pass->Text(), pass->TakeHits(), pass->Matcher().get());
        FinishFind(pass->Text(), FSearchForward);
    }
    ApplyHeldPieces();
    emit SearchFinished();
}

void TMainForm::FinishFind(const QString& text, bool forward)
{
    const QModelIndex found =
        FSearch.Find(text, LogVT->currentIndex(), forward, {}, FSearchMatcher);
    if (found.isValid()) {
        if (!FocusFoundRow(found)) return;
        SynEdit->FindText(FSearchMatcher ? MatchedText() : text);
        LogVT->setFocus();
        return;
    }
    ShowMessage(QStringLiteral("Строка не найдена."), this);
}

// What the options' rule matched in the focused event, for the pane to
// mark (it finds it as the box's text, ignoring case).
QString TMainForm::MatchedText() const
{
    const TOrvoEvent* e = FocusedEvent();
    if (!e || !FSearchMatcher) return {};
    TEventMatcher::TScratch scratch(*FSearchMatcher);
    const quint8 field = FSearchMatcher->Match(*FLog, *e, scratch);
    if (!field) return {};
    const QString fieldText = TEventMatcher::FieldText(*FLog, *e, TFindField(field));
    const auto [at, length] = FSearchMatcher->FindIn(fieldText, scratch);
    return at < 0 ? QString() : fieldText.mid(at, length);
}

void TMainForm::StopSearch()
{
    if (!FSearchPass) return;
    FSearchPass.reset();
    FSearchProgress->stop();
    // Once whatever stopped it is done.
    if (!FHeldPieces.empty())
        QMetaObject::invokeMethod(this, &TMainForm::ApplyHeldPieces, Qt::QueuedConnection);
    ShowNote(QStringLiteral("Поиск прерван."));
    emit SearchFinished();
}

// A text is added once, as first typed; letter case is ignored.
void TMainForm::AddToFindHistory(const QString& text)
{
    for (int i = 0; i < cbFind->count(); ++i)
        if (cbFind->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return;
    const QString typed = cbFind->currentText();
    cbFind->addItem(text);
    cbFind->setEditText(typed);
}

// Expands the row's ancestors, focuses and selects it, and scrolls so that
// its bottom edge lies at half the tree's visible height.
bool TMainForm::FocusFoundRow(const QModelIndex& index)
{
    if (LogVT->Depth(index) > TLogTreeView::MaxOpenDepth) {
        ShowNote(
            QStringLiteral("Событие глубже %1 уровней (предел)").arg(TLogTreeView::MaxOpenDepth));
        return false;
    }
    ClearNote();
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        LogVT->expand(p);
    LogVT->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    QScrollBar* bar = LogVT->verticalScrollBar();
    const QRect r = LogVT->visualRect(index);
    bar->setValue(bar->value() + r.bottom() + 1 - LogVT->viewport()->height() / 2);
    return true;
}

void TMainForm::btnSearchBackwardClick()
{
    FindEvent(cbFind->currentText(), false);
}

void TMainForm::btnSearchForwardClick()
{
    FindEvent(cbFind->currentText(), true);
}

// ---- Marks ----------------------------------------------------------------

void TMainForm::ToggleMark()
{
    FView.ToggleMark(LogVT->currentIndex());
}

void TMainForm::ClearRootMarks()
{
    FView.ClearRootMarks();
    LogVT->viewport()->update();
}

void TMainForm::GotoMarkedEvent(bool backward)
{
    const QModelIndex found = FView.NextMarked(LogVT->currentIndex(), backward);
    if (found.isValid()) FocusFoundRow(found);
}

// ---- Keys and drops -------------------------------------------------------

void TMainForm::LogVTKeyDown(QKeyEvent* e)
{
    const int key = e->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_F3 && Exactly(*e, Qt::NoModifier))
        FindEvent(cbFind->currentText(), true);
    else if (key == Qt::Key_F3 && Exactly(*e, Qt::ShiftModifier))
        FindEvent(cbFind->currentText(), false);
    else if (enter && Exactly(*e, Qt::ControlModifier)) {
        if (CanViewProcCode()) mnViewCodeClick();
    } else if (key == Qt::Key_Space && Exactly(*e, Qt::NoModifier))
        ToggleMark();
    else if (key == Qt::Key_Up && Exactly(*e, Qt::AltModifier))
        GotoMarkedEvent(true);
    else if (key == Qt::Key_Down && Exactly(*e, Qt::AltModifier))
        GotoMarkedEvent(false);
    else if (key == Qt::Key_Space && Exactly(*e, Qt::ShiftModifier))
        ClearRootMarks();
    else if (key == Qt::Key_F4 && Exactly(*e, Qt::NoModifier)) {
        mnVTPopup();
        if (mnExpandNode->isEnabled()) mnExpandNodeClick();
    }
}

void TMainForm::cbFindKeyDown(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return;
    if (cbFind->currentText().isEmpty()) return;
    // As a click would: the button takes the focus, then the search runs.
    if (Exactly(*e, Qt::NoModifier)) {
        btnSearchForward->setFocus();
        btnSearchForward->click();
    } else if (Exactly(*e, Qt::ShiftModifier)) {
        btnSearchBackward->setFocus();
        btnSearchBackward->click();
    }
}

bool TMainForm::cbFindDragOver(const QObject* source) const
{
    return source && (source == SynEdit || source == SynEdit->viewport());
}

void TMainForm::cbFindDragDrop()
{
    cbFind->setEditText(SynEdit->selectedText());
    cbFind->setFocus();
}
