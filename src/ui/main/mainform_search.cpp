// The event search, marks and the jumps between marks.
#include "mainform.h"

#include "logtreeview.h"
#include "synedit.h"
#include "textsearch.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>

namespace {

bool Exactly(const QKeyEvent* e, Qt::KeyboardModifiers mods)
{
    return (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == mods;
}

// Shows the busy cursor for as long as it lives.
struct TBusyCursor
{
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

QStringList TMainForm::FindHistory() const
{
    QStringList out;
    for (int i = 0; i < cbFind->count(); ++i) out << cbFind->itemText(i);
    return out;
}

// Which picked events hold the text in Msg or Method (A-Z folded). One fast
// pass over the text; the tree walk then only tests a flag per row.
const std::vector<quint8>& TMainForm::CandidateHits(const QString& text)
{
    if (FHitsText == text && FHits.size() == PickList.size()) return FHits;
    const TAsciiFoldSearch search(text);
    const std::vector<QString>& methods = FLog->Methods();
    std::vector<quint8> methodHit(methods.size());
    for (size_t i = 0; i < methods.size(); ++i) methodHit[i] = search.In(methods[i]);
    FHits.assign(PickList.size(), 0);
    for (size_t i = 0; i < PickList.size(); ++i) {
        const TOrvoEvent& e = *PickList[i];
        FHits[i] = methodHit[e.MethodId] || FLog->MsgContains(e, search);
    }
    FHitsText = text;
    return FHits;
}

QModelIndex TMainForm::FindInTree(const QString& text, bool forward)
{
    const std::vector<quint8>& hits = CandidateHits(text);
    if (std::find(hits.begin(), hits.end(), 1) == hits.end()) return {};
    const QModelIndex focused = LogVT->currentIndex();
    if (FViewStyle == vsList) {
        // Every picked event is a top-level row, in PickList order.
        const int n = int(PickList.size());
        int i = focused.isValid() ? focused.row() + (forward ? 1 : -1) : (forward ? 0 : n - 1);
        for (; i >= 0 && i < n; i += forward ? 1 : -1)
            if (hits[size_t(i)]) return FModel->index(i, 0);
        return {};
    }
    // The tree: a full walk in tree order, creating children as it passes.
    QModelIndex i = focused.isValid() ? (forward ? FModel->NextRow(focused, true)
                                                 : FModel->PrevRow(focused, true))
                                      : (forward ? FModel->NextRow({}, true)
                                                 : FModel->LastRow(true));
    while (i.isValid()) {
        if (hits[size_t(FModel->EventAt(i)->PickIndex)]) return i;
        i = forward ? FModel->NextRow(i, true) : FModel->PrevRow(i, true);
    }
    return {};
}

void TMainForm::FindEvent(const QString& text, bool forward)
{
    if (text.isEmpty() || FModel->rowCount() == 0) return;
    {
        TBusyCursor busy;
        bool known = false;
        for (int i = 0; i < cbFind->count() && !known; ++i)
            known = cbFind->itemText(i).compare(text, Qt::CaseInsensitive) == 0;
        if (!known) {
            const QString typed = cbFind->currentText();
            cbFind->addItem(text);
            cbFind->setEditText(typed);
        }
        const QModelIndex found = FindInTree(text, forward);
        if (found.isValid()) {
            FocusFoundRow(found);
            SearchPane(text);
            LogVT->setFocus();
            return;
        }
    }
    // The normal cursor comes back only once the box is closed.
    TBusyCursor busy;
    const QString miss = QStringLiteral("Строка не найдена.");
    if (OnShowMessage)
        OnShowMessage(miss);
    else
        QMessageBox(QMessageBox::NoIcon, QStringLiteral("Orvo Log"), miss, QMessageBox::Ok, this)
            .exec();
}

// Expands the row's ancestors, focuses and selects it, and scrolls so that
// its bottom edge lies at half the tree's visible height.
void TMainForm::FocusFoundRow(const QModelIndex& index)
{
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) LogVT->expand(p);
    LogVT->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QScrollBar* bar = LogVT->verticalScrollBar();
    const QRect r = LogVT->visualRect(index);
    bar->setValue(bar->value() + r.bottom() + 1 - LogVT->viewport()->height() / 2);
}

// Marks the first occurrence in the pane, all letters folded, line by line.
bool TMainForm::SearchPane(const QString& text)
{
    for (int line = 0; line < SynEdit->lines(); ++line) {
        const QString lineText = SynEdit->text(line);
        const qsizetype at = lineText.indexOf(text, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        // QScintilla counts columns in characters (code points).
        const int from = int(QStringView(lineText).left(at).toUcs4().size());
        const int to = from + int(QStringView(lineText).mid(at, text.size()).toUcs4().size());
        SynEdit->setSelection(line, from, line, to);
        const int first = SynEdit->firstVisibleLine();
        const int visible = int(SynEdit->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
        if (line < first || line >= first + visible)
            SynEdit->setFirstVisibleLine(qMax(0, line - visible / 2));
        return true;
    }
    return false;
}

void TMainForm::btnSearchBackwardClick() { FindEvent(cbFind->currentText(), false); }

void TMainForm::btnSearchForwardClick() { FindEvent(cbFind->currentText(), true); }

// ---- Marks ----------------------------------------------------------------

void TMainForm::ToggleMark()
{
    const QModelIndex current = LogVT->currentIndex();
    TOrvoEvent* e = FModel->EventAt(current);
    if (!e) return;
    e->Selected = !e->Selected;
    FModel->RowChanged(current);
}

// Top-level rows always exist; their events are bound on the way, so a mark
// carried over from an earlier view is cleared too.
void TMainForm::ClearRootMarks()
{
    for (int r = 0; r < FModel->rowCount(); ++r) FModel->EventAt(FModel->index(r, 0))->Selected = false;
    LogVT->viewport()->update();
}

void TMainForm::GotoMarkedEvent(bool backward)
{
    const QModelIndex current = LogVT->currentIndex();
    if (!current.isValid()) return;
    QModelIndex i = current;
    do {
        i = backward ? FModel->PrevRow(i, false) : FModel->NextRow(i, false);
    } while (i.isValid() && !FModel->EventAt(i)->Selected);
    if (i.isValid()) FocusFoundRow(i);
}

// ---- Keys and drops -------------------------------------------------------

void TMainForm::LogVTKeyDown(QKeyEvent* e)
{
    const int key = e->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_F3 && Exactly(e, Qt::NoModifier))
        FindEvent(cbFind->currentText(), true);
    else if (key == Qt::Key_F3 && Exactly(e, Qt::ShiftModifier))
        FindEvent(cbFind->currentText(), false);
    else if (enter && Exactly(e, Qt::ControlModifier)) {
        if (CanViewProcCode()) mnViewCodeClick();
    } else if (key == Qt::Key_Space && Exactly(e, Qt::NoModifier))
        ToggleMark();
    else if (key == Qt::Key_Up && Exactly(e, Qt::AltModifier))
        GotoMarkedEvent(true);
    else if (key == Qt::Key_Down && Exactly(e, Qt::AltModifier))
        GotoMarkedEvent(false);
    else if (key == Qt::Key_Space && Exactly(e, Qt::ShiftModifier))
        ClearRootMarks();
    else if (key == Qt::Key_F4 && Exactly(e, Qt::NoModifier)) {
        mnVTPopup();
        if (mnExpandNode->isEnabled()) mnExpandNodeClick();
    }
}

void TMainForm::cbFindKeyDown(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return;
    if (cbFind->currentText().isEmpty()) return;
    // As a click would: the button takes the focus, then the search runs.
    if (Exactly(e, Qt::NoModifier)) {
        btnSearchForward->setFocus();
        btnSearchForward->click();
    } else if (Exactly(e, Qt::ShiftModifier)) {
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
