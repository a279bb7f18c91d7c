// SPDX-License-Identifier: GPL-3.0-or-later

// Live traces: a file named on the command line or dropped on the window,
// reloading it (F5) and following it while the server writes it.
#include "mainform.h"

#include "filter/filterform.h"
#include "logtreeview.h"
#include "synedit.h"
#include "tracefollower.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace {

const QString ChangedOnDiskText = QStringLiteral("Файл изменился на диске — F5 для обновления");
const QString ReloadedText = QStringLiteral("Файл на диске заменён или укорочен — загружен заново");
const QString ReappearedText = QStringLiteral("Файл снова появился на диске — загружен заново");
const QString GoneText =
    QStringLiteral("Файл удалён с диска — показаны прочитанные из него события");
const QString UnfinishedText =
    QStringLiteral("Последняя строка файла ещё не дописана — она будет прочитана позже (F5)");
const QString HaltedText = QStringLiteral(
    "Загрузка прервана — показаны события, прочитанные до Esc; F5 — загрузить весь файл");
// A burst of writes becomes at most this many updates a second.
constexpr int BatchMs = 300;

// The follow button's image: lines of text and an arrow down to the last.
QIcon FollowIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    for (int y : {6, 11, 16, 21})
        p.drawLine(4, y, 18, y);
    p.setPen(QPen(QColor(0, 120, 215), 3));
    p.drawLine(25, 4, 25, 24);
    p.setBrush(QColor(0, 120, 215));
    p.drawPolygon(QPolygon({QPoint(19, 21), QPoint(31, 21), QPoint(25, 29)}));
    p.setPen(QPen(QColor(0, 120, 215), 2));
    p.drawLine(4, 28, 18, 28);
    return QIcon(pixmap);
}

// The local file a drag carries, or an empty string.
QString DroppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QString path = urls.front().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// What a rebuild after an append keeps of the view, by event position:
// rows do not survive it.
struct TMainForm::TViewState
{
    qint64 Focused = -1;
    bool LastFocused = false;
    int Scroll = 0;
    std::vector<qint64> Expanded; // parents before their children
    bool TreeHadFocus = false;
};

void TMainForm::CreateLive()
{
    tbFollow->setCheckable(true);
    tbFollow->setIcon(FollowIcon());
    connect(tbFollow, &QToolButton::toggled, this, &TMainForm::tbFollowClick);
    LiveStatus = new QLabel(this);
    LiveStatus->setObjectName("LiveStatus");
    statusBar()->addWidget(LiveStatus, 1);
    FFollower = std::make_unique<TTraceFollower>();
    FWatcher = new QFileSystemWatcher(this);
    FBatch = new QTimer(this);
    FBatch->setSingleShot(true);
    FBatch->setInterval(BatchMs);
    const auto batch = [this] {
        if (!FBatch->isActive()) FBatch->start();
    };
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, batch);
    // A file removed and written again shows in its folder only.
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, batch);
    connect(FBatch, &QTimer::timeout, this, &TMainForm::FileChangedOnDisk);
    setAcceptDrops(true);
}

QString TMainForm::LiveStatusText() const
{
    return LiveStatus->text();
}

void TMainForm::LoadFromCommandLine(const QString& path)
{
    OfferInDialog(path);
    LoadLogFile(path);
}

// Nothing follows the old file while another loads, nor while the load's
// message box is open.
void TMainForm::DetachFile()
{
    FFollower->Detach();
    FBatch->stop();
    FGone = false;
    FUnitsLeft = -1;
}

// Notes the file just loaded for reloading and following. A load stopped
// by Esc is not read on: F5 loads the file anew.
void TMainForm::WatchFile(const QString& path, bool halted, bool unfinished)
{
    FPath = path;
    LiveStatus->setText(halted ? HaltedText : unfinished ? UnfinishedText : QString());
    const QStringList watched = FWatcher->files() + FWatcher->directories();
    if (!watched.isEmpty()) FWatcher->removePaths(watched);
    FFollower->Attach(path, *FLog, halted);
    if (QFileInfo(path).isFile()) FWatcher->addPath(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir()) FWatcher->addPath(folder);
}

void TMainForm::FileChangedOnDisk()
{
    if (!FFollower->IsAttached()) return; // a load is under way
    // Nor inside a database call: the tick runs once it has ended.
    if (DbBusy()) {
        FFollowHeld = true;
        return;
    }
    // Nothing reads on under a modal window (a dialog, a database wait, a
    // box) nor while a search reads the log: the tick comes again after.
    if (QApplication::activeModalWidget() || LogBusy()) {
        FBatch->start();
        return;
    }
    // A replaced file drops out of the watcher: watch whatever is there now.
    if (!FWatcher->files().contains(FPath) && QFileInfo(FPath).isFile()) FWatcher->addPath(FPath);
    if (tbFollow->isChecked()) {
        ReadAppended(false);
    } else if (FFollower->Gone()) {
        ShowFileGone();
    } else if (const qint64 left = FFollower->UnitsLeft(); left >= 0) {
        ShowFileCut(left);
    } else if (FFollower->Changed()) {
        LiveStatus->setText(ChangedOnDiskText);
    }
}

// The file is gone from its folder; its events stay, readable as the mapping
// keeps its bytes.
void TMainForm::ShowFileGone()
{
    FGone = true;
    LiveStatus->setText(GoneText);
}

// The same file, cut shorter: events whose text went with the cut are shown
// as gone, not as empty ones.
void TMainForm::ShowFileCut(qint64 unitsLeft)
{
    if (FUnitsLeft == unitsLeft) return;
    FUnitsLeft = unitsLeft;
    FView.SetGoneFrom(unitsLeft);
    const qint64 kept = FView.GoneFrom();
    LiveStatus->setText(kept == 0
                            ? QStringLiteral("Файл укорочен: прочитанные события недоступны — F5")
                            : QStringLiteral("Файл укорочен: события после № %1 недоступны — F5")
                                  .arg(FLog->EvtNum((*FLog)[kept - 1])));
    LogVT->viewport()->update();
    LogVTChange();
}

void TMainForm::tbFollowClick()
{
    if (tbFollow->isChecked() && FFollower->Changed()) ReadAppended(false);
}

void TMainForm::ReloadFile()
{
    if (FPath.isEmpty()) return;
    if (FLoad || (FFollower->IsAttached() && FFollower->IsPartial()))
        LoadLogFile(FPath);
    else
        ReadAppended(true);
}

// Reads what the server appended into the view, keeping what the user set
// up; a file no longer holding what was read is loaded as new.
void TMainForm::ReadAppended(bool reload)
{
    StopSearch(); // it reads the log that is to change
    EndFindAllPass();
    if (!FLog || !FFollower->IsAttached()) return; // a load is under way
    const bool lastFocused = LastRowFocused();
    const std::vector<int> open = OpenCallsInSight();
    const QStringList types = FLog->TypeList();
    const QStringList checked = FilterForm ? FilterForm->CheckedTypes() : QStringList();
    QString error;
    TFollowChange change = fcNone;
    try {
        change = FFollower->Update(*FLog, error, reload);
    } catch (...) {
        change = fcReplaced; // a load as new tells what went wrong
    }
    if (change == fcGone) {
        ShowFileGone();
        return;
    }
    if (change == fcNone) {
        if (reload && FUnitsLeft < 0) LiveStatus->clear();
        return;
    }
    if (change == fcReplaced) {
        const QString path = FPath;
        const bool gone = FGone;
        LoadLogFile(path);
        FAfterLoadText = gone ? ReappearedText : ReloadedText;
        return;
    }
    KeepTypeChoices(types, checked);
    ReadCallTimes(nullptr, open);
    ShowAppended(lastFocused);
    CountOnTimeline();
    LiveStatus->setText(error);
}

// The filter's choices go by type name; types met for the first time come
// checked, in the dialog and in the filter the view applies.
void TMainForm::KeepTypeChoices(const QStringList& types, const QStringList& checked)
{
    if (!FilterForm || FLog->TypeList() == types) return;
    const QSet<QString> known(types.begin(), types.end());
    QStringList added;
    for (const QString& type : FLog->TypeList())
        if (!known.contains(type)) added << type;
    FView.AddCheckedTypes(added);
    const QSet<QString> on(checked.begin(), checked.end());
    FilterForm->SetTypes(FLog->TypeList());
    for (int i = 0; i < FilterForm->EvtTypeList->count(); ++i) {
        QListWidgetItem* item = FilterForm->EvtTypeList->item(i);
        if (known.contains(item->text()) && !on.contains(item->text()))
            item->setCheckState(Qt::Unchecked);
    }
}

// Adds the events read on to the rows in place: expanded rows, selection,
// focus and scrolling stay as they are. What cannot be shown so is rebuilt.
void TMainForm::ShowAppended(bool lastFocused)
{
    const QModelIndex current = LogVT->currentIndex();
    FindAllOnAppend();
    if (!FView.Append()) {
        TViewState state = SaveViewState();
        state.LastFocused = lastFocused;
        RestoreViewState(state);
        return;
    }
    ShowEventCount();
    if (lastFocused) {
        const QModelIndex last = LastShownRow();
        if (last.isValid() && last != current.siblingAtColumn(0))
            LogVT->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        LogVT->scrollToBottom();
    }
    // The last event, read again, may have been cut: the pane shows it whole.
    if (LogVT->currentIndex() == current && FView.GrownEvent() >= 0 &&
        FView.LogPosAt(current) == FView.GrownEvent())
        ShowGrownEvent();
}

// The focused event grew: the pane shows it whole, with the user's selection
// and scrolling kept.
void TMainForm::ShowGrownEvent()
{
    int line = 0, index = 0, fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
    SynEdit->getCursorPosition(&line, &index);
    SynEdit->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    const int first = SynEdit->firstVisibleLine();
    const long x = SynEdit->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
    LogVTChange();
    SynEdit->setCursorPosition(line, index);
    if (fromLine >= 0) SynEdit->setSelection(fromLine, fromIndex, toLine, toIndex);
    SynEdit->setFirstVisibleLine(first);
    SynEdit->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, x);
}

// The last row the tree shows: the last top-level row, or its last child as
// deep as rows are expanded.
QModelIndex TMainForm::LastShownRow() const
{
    const TLogTreeModel& m = FView.Model();
    if (m.rowCount() == 0) return {};
    QModelIndex i = m.index(m.rowCount() - 1, 0);
    while (LogVT->isExpanded(i) && m.rowCount(i) > 0)
        i = m.index(m.rowCount(i) - 1, 0, i);
    return i;
}

// Whether the last row shown is focused, whichever cell of it is current;
// an empty view counts as focused at its end.
bool TMainForm::LastRowFocused() const
{
    return FView.Model().rowCount() == 0 ||
           LogVT->currentIndex().siblingAtColumn(0) == LastShownRow();
}

TMainForm::TViewState TMainForm::SaveViewState() const
{
    TViewState s;
    s.Focused = FView.LogPosAt(LogVT->currentIndex());
    s.LastFocused = LastRowFocused();
    s.Scroll = LogVT->verticalScrollBar()->value();
    s.TreeHadFocus = LogVT->hasFocus() || focusWidget() == LogVT;
    // Only the expanded rows are walked: the cost follows what is open.
    std::vector<QModelIndex> open;
    for (int r = 0; r < FView.Model().rowCount(); ++r) {
        const QModelIndex i = FView.Model().index(r, 0);
        if (LogVT->isExpanded(i)) open.push_back(i);
    }
    for (size_t k = 0; k < open.size(); ++k) {
        const QModelIndex parent = open[k];
        s.Expanded.push_back(FView.LogPosAt(parent));
        for (int r = 0; r < FView.Model().rowCount(parent); ++r) {
            const QModelIndex i = FView.Model().index(r, 0, parent);
            if (LogVT->isExpanded(i)) open.push_back(i);
        }
    }
    return s;
}

std::shared_ptr<TMainForm::TViewState> TMainForm::KeepViewState() const
{
    return std::make_shared<TViewState>(SaveViewState());
}

void TMainForm::BackToViewState(const std::shared_ptr<TViewState>& state)
{
    RestoreViewState(state ? *state : SaveViewState());
}

void TMainForm::RestoreViewState(const TViewState& s)
{
    QWidget* focus = QApplication::focusWidget();
    // The filter the view applied, not the dialog's choices, which may
    // be waiting there unapplied.
    RebuildWith(FView.AllEvents(), FView.CheckedTypes(), FView.Who());
    std::vector<qint64> expanded = s.Expanded;
    std::sort(expanded.begin(), expanded.end()); // parents come before their children
    for (qint64 i : expanded) {
        const QModelIndex index = FView.Model().IndexOf(i, true);
        if (index.isValid()) LogVT->expand(index);
    }
    QModelIndex current = s.Focused >= 0 ? FView.Model().IndexOf(s.Focused, true) : QModelIndex();
    if (s.LastFocused) current = LastShownRow();
    if (current.isValid())
        LogVT->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    if (s.LastFocused)
        LogVT->scrollToBottom();
    else
        LogVT->verticalScrollBar()->setValue(s.Scroll);
    // The rebuilt view takes the focus; the user may have been typing elsewhere.
    if (!s.TreeHadFocus && focus && focus->window() == this) focus->setFocus();
}

// Drops of a file from a file manager anywhere but on the search box, whose
// own rule stands.
bool TMainForm::FileDropEvent(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this || w == cbFind || cbFind->isAncestorOf(w)) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    // An ignored drag travels up to the window: what lies under it decides.
    const QPoint at =
        w == this ? drop->position().toPoint() : w->mapTo(this, drop->position().toPoint());
    const QWidget* under = childAt(at);
    if (under && (under == cbFind || cbFind->isAncestorOf(under))) return false;
    const QString path = DroppedFile(drop->mimeData());
    if (path.isEmpty()) return false;
    if (event->type() == QEvent::Drop) {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Opened once the drag has finished with the source.
        QTimer::singleShot(0, this, [this, path] { LoadFromCommandLine(path); });
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    return true;
}
