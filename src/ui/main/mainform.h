// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "calltimes.h"
#include "eventlog.h"
#include "eventmatch.h"
#include "eventsearch.h"
#include "eventview.h"
#include "findall.h"
#include "streamload.h"
#include "threadfilter.h"
#include "timeslices.h"
#include "traceloader.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QDropEvent;
class QFileDialog;
class QFileSystemWatcher;
class QTimer;
class TTraceFollower;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;
class TCyPanel;
class TDbConnection;
class TDbWait;
class TFormConnect;
class TFilterForm;
class TFindAllPanel;
class TFormSlowCalls;
class TTimelineStrip;
class TLogGrid;
class TLogTreeView;
class TSynEdit;
class TSynSQLHL;

// The main window: owns the loaded events, the view of them and the
// search, the toolbar commands and the window-level keys. The view's and the
// search's logic live in TEventView and TEventSearch; the window forwards to
// them and does what needs widgets (focus, scrolling, the pane, boxes).
//
// Prefixes of the names: T a type, F a field, vs/lc enumeration values;
// controls by kind: tb toolbar button, btn button, cb combo box, mn menu
// or menu item, Log the log views (LogVT the event tree, LogGrid the data
// grid). Handlers are named after control and event (tbOpenFileClick).
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The dialogs created at start-up after the main window.
    void SetFilterForm(TFilterForm* form) { FilterForm = form; }
    void SetFormConnect(TFormConnect* form) { FormConnect = form; }

    // Shrinks the window, keeping its proportions, where its size at start
    // does not fit the screen's available area (a small screen, a large
    // scale factor).
    void FitToScreen();

    void LoadLogFile(const QString& path);
    // Live traces (mainform_live.cpp): a file named on the command line or
    // dropped, F5, and following the file as the server writes it.
    void LoadFromCommandLine(const QString& path);
    void ReloadFile();
    void tbFollowClick();
    QString LiveStatusText() const;
    void RebuildView(bool allEvents);
    void ClearView();

    // Read access for the other windows and for tests.
    // Log positions of the picked events, and one of them.
    const std::vector<quint32>& Picked() const { return FView.Picked(); }
    TOrvoEvent* PickedEvent(size_t pick) const { return FView.PickedEvent(pick); }
    const TEventLog* Log() const { return FLog.get(); }
    TViewStyle ViewStyle() const { return FView.ViewStyle(); }
    TLogTreeView* Tree() const { return LogVT; }
    TLogTreeModel* TreeModel() const { return &FView.Model(); }
    QString StatusText() const;
    // The focused row's event, or nullptr.
    TOrvoEvent* FocusedEvent() const;
    // The user's mark on an event, by its log position.
    bool IsMarked(qint64 logPos) const { return FView.Marks().IsMarked(logPos); }
    void SetMarked(qint64 logPos, bool on) { FView.SetMarked(logPos, on); }

    // Shows the loader's and the connection's errors; a message box unless a
    // test replaces it.
    std::function<void(const QString&)> OnShowMessage;
    // How a file is read: its pieces' sizes, and a hook that tests make fail.
    TStreamLoad::TOptions LoadOptions;
    // Whether a file is being read (its rows stream in meanwhile).
    bool IsLoading() const { return FLoad != nullptr; }
    // Whether a search's pass over all events is under way.
    bool IsSearching() const { return FSearchPass != nullptr; }

    // Controls, named as the handlers refer to them.
    QToolBar* MainToolBar = nullptr;
    QToolButton* tbOpenFile = nullptr;
    QToolButton* tbFollow = nullptr;
    QToolButton* tbFilter = nullptr;
    QToolButton* tbViewTree = nullptr;
    QToolButton* tbViewList = nullptr;
    QToolButton* tbExpand = nullptr;
    QToolButton* tbCollapse = nullptr;
    QToolButton* tbDBConnect = nullptr;
    QToolButton* tbQueryExec = nullptr;
    QToolButton* tbExit = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* tbSlowCalls = nullptr;
    QToolButton* tbTimeline = nullptr;
    TTimelineStrip* Timeline = nullptr;
    TCyPanel* CyPanel = nullptr;
    QComboBox* cbFind = nullptr;
    QPushButton* btnSearchBackward = nullptr;
    QPushButton* btnSearchForward = nullptr;
    TLogTreeView* LogVT = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    TSynEdit* SynEdit = nullptr;
    TSynSQLHL* SynSQLHL = nullptr;
    TLogGrid* LogGrid = nullptr;
    QLabel* MainStatusBar = nullptr;
    QLabel* LiveStatus = nullptr;
    QLabel* WhoStatus = nullptr; // the threads and sessions chosen, if any
    QMenu* mnVT = nullptr;
    QAction* mnExpandNode = nullptr;
    QAction* mnViewCode = nullptr;
    QAction* mnOnlyThread = nullptr;
    QAction* mnOnlySession = nullptr;
    QAction* mnAllWho = nullptr;

    // Toolbar and menu handlers.
    void tbOpenFileClick();
    void tbFilterClick();
    void tbViewClick();
    void tbExpandClick();
    void tbCollapseClick();
    void tbExitClick();
    void mnVTPopup();
    void mnExpandNodeClick();
    // One thread's or session's events (mainform_threads.cpp).
    void mnOnlyWhoClick(TWhoField field);
    void mnAllWhoClick();

    // Search, marks and navigation.
    void FindEvent(const QString& text, bool forward);
    void ToggleMark();
    void GotoMarkedEvent(bool backward);
    void ClearRootMarks();
    void btnSearchBackwardClick();
    void btnSearchForwardClick();
    // Drops on the search box: only from the detail pane.
    bool cbFindDragOver(const QObject* source) const;
    void cbFindDragDrop();
    // How long a search runs before it shows its progress and Esc stops it.
    int SearchProgressDelayMs = 500;
    // The search box's history, oldest first.
    QStringList FindHistory() const;

    // Find all (mainform_findall.cpp): every hit in a list under the tree,
    // found on a thread of its own; the tree narrowed to them.
    QPushButton* btnFindAll = nullptr;
    QToolButton* btnFindOptions = nullptr;
    QAction* mnFindRegex = nullptr;
    QAction* mnFindMatchCase = nullptr;
    QAction* mnFindWholeWord = nullptr;
    QAction* mnFindFields[6] = {};     // Msg, Method, Arg, type, class, session
    QSplitter* SplitterTree = nullptr; // the tree above the find-all panel
    TFindAllPanel* FindAllPanel = nullptr;
    void btnFindAllClick();
    void FindAll(const QString& text);
    TFindOptions FindOptions() const;
    void SetFindOptions(const TFindOptions& options);
    bool IsFindingAll() const { return FFindAllPass != nullptr; }
    void SetOnlyHits(bool on);
    QString FindAllTitle() const;

    // Call times (mainform_times.cpp): the durations column, the timeline
    // and the slowest calls.
    void tbSlowCallsClick();
    void tbTimelineClick();
    void TimelineBarClicked(int k, int n);
    // Focuses an event's row (its log position), opening its ancestors.
    void GoToEvent(qsizetype logPos);

    // Database commands (mainform_db.cpp).
    void tbDBConnectClick();
    void tbQueryExecClick();
    void UpdateQueryExecState();
    bool CanViewProcCode() const;
    void mnViewCodeClick();
    TDbConnection* Db() const { return DB.get(); }

    // The detail pane and the grid.
    void LogVTChange();
    void ShowTableData(const TOrvoEvent& event);
    void SynEditChange();
    void SynEditStatusChange();

signals:
    // A piece of the file being read is shown; the load has ended.
    void LoadPieceShown();
    void LoadFinished();
    // A search has ended: found, not found or stopped.
    void SearchFinished();
    // Find all's pass has ended: whole, stopped or given up.
    void FindAllFinished();

protected:
    // Drops on the search box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TViewState;
    QFileDialog* OpenFileDialog();
    void OfferInDialog(const QString& path);
    void CreateLive();
    void DetachFile();
    void WatchFile(const QString& path, bool halted, bool unfinished);
    // A piece of the file being read (load id: pieces of an earlier load are
    // dropped), added to the rows in place; the last one ends the load.
    void LoadPiece(quint64 id, const std::shared_ptr<TLoadPiece>& piece);
    void FinishLoad(const TLoadPiece& last);
    void ShowLoadProgress(const TLoadPiece& piece);
    void ShowFileGone();
    void ShowFileCut(qint64 unitsLeft);
    void ShowGrownEvent();
    void FileChangedOnDisk();
    void ReadAppended(bool reload);
    void KeepTypeChoices(const QStringList& types, const QStringList& checked);
    void ShowAppended(bool lastFocused);
    // RebuildView with a given filter.
    void RebuildWith(bool allEvents, const QStringList& checkedTypes, const TThreadFilter& who);
    // Threads and sessions (mainform_threads.cpp).
    void CreateWhoCommands();
    void FillWhoLists();
    TThreadFilter WhoFromDialog() const;
    // Rebuilds with another thread and session choice, the focused event
    // kept in focus where it is still shown.
    void ApplyWho(const TThreadFilter& who);
    void ShowWhoChoice();
    QModelIndex LastShownRow() const;
    bool LastRowFocused() const;
    TViewState SaveViewState() const;
    void RestoreViewState(const TViewState& state);
    bool FileDropEvent(QObject* watched, QEvent* event);
    void FormCreate();
    void FormDestroy();
    // Wires the database commands; closes the connection (mainform_db.cpp).
    void CreateDbCommands();
    void CreateCallTimes();
    // The new events' times; their headers may have been read ahead.
    std::vector<int> OpenCallsInSight() const;
    void ReadCallTimes(const TCallTimes::TReadAhead* ahead, const std::vector<int>& open);
    void UpdateTimeline();
    void CountOnTimeline();
    void ShowTimeline();
    void CloseDb();
    // A command's message: OnShowMessage when a test set it, else the box.
    void ShowMessage(const QString& message, QWidget* parent);
    void ShowDbState();
    // A database call's start and end (mainform_db.cpp).
    void DbBusyChanged(bool busy);
    bool DbBusy() const;
    void DBConnectDone(std::exception_ptr error);
    void ProcSourceDone(const QString& method, const QStringList& pieces, std::exception_ptr error);
    void EndDbWait();
    void CreateToolBar();
    void CreateSearchPanel();
    void CreateTree();
    void CreateDetailArea();
    void ClearEvents();
    void KeyDown(QWidget* target, QKeyEvent* event);
    void FormKeyDown(QKeyEvent* event);
    void LogVTKeyDown(QKeyEvent* event);
    void cbFindKeyDown(QKeyEvent* event);
    // False, saying why, when the row lies past the deepest level the tree
    // opens: the focus then stays where it was.
    bool FocusFoundRow(const QModelIndex& index);
    // The search's pass has ended: the walk to the hit, or what stopped it.
    void SearchPassDone();
    void FinishFind(const QString& text, bool forward);
    bool SetSearchRule(const QString& text);
    QString MatchedText() const;
    // Stops a search's pass under way, keeping nothing of it.
    void StopSearch();
    void ShowSearchProgress();
    void ApplyHeldPieces();
    // Whether a pass reads the log on another thread: what would change it waits.
    bool LogBusy() const;
    void CreateFindAll();
    void TakeFindAllHits();
    void FindAllPassDone();
    // Ends find all's pass at once, keeping what it found: the log is to change.
    void EndFindAllPass();
    void CloseFindAll();
    // Esc with nothing to stop: closes the panel when it has the focus.
    void FindAllEscape();
    void ClearFindAll();
    void ShowFindAllTitle(const QString& tail = {});
    void GoToFoundEvent(qsizetype logPos);
    void FindAllOnAppend();
    void RebuildPicks(bool allEvents, const QStringList& checkedTypes, const TThreadFilter& who);
    void MarkOnlyHits();
    std::shared_ptr<TViewState> KeepViewState() const;
    void BackToViewState(const std::shared_ptr<TViewState>& state);
    void AddToFindHistory(const QString& text);
    void ShowHeaderPopup(const QPoint& pos);
    void SetStatusText(const QString& text);
    // A word on what the last action did; the next one that lands somewhere
    // takes it back to the count.
    void ShowNote(const QString& text);
    void ClearNote();
    // "Метод" gives up what "Длительность" needs to be seen at the start.
    void FitColumnsToTree();
    // Says that rows past the deepest level the tree opens stayed closed.
    void ShowTooDeep();
    // "Загружено событий: " with the number of events the view picked.
    void ShowEventCount();
    qsizetype NearestRowEvent(qsizetype logPos) const;

    std::unique_ptr<TEventLog> FLog; // EventList: owns the events
    // The events' times and durations, and the timeline's count of them.
    TCallTimes FCallTimes;
    TTimeSlices FSlices;
    size_t FTimelinePicks = 0; // picks counted in FSlices
    // The distinct threads and sessions, read when first asked for.
    TWhoValues FWhoValues;
    QPointer<TFormSlowCalls> FSlowCalls;
    // The view refers to the events by position (PickList, RootList) and the
    // search reads the view: both are declared after the log, so they go
    // before it.
    TEventView FView;
    TEventSearch FSearch{FView};
    TFilterForm* FilterForm = nullptr;
    TFormConnect* FormConnect = nullptr;
    std::unique_ptr<TDbConnection> DB;
    std::shared_ptr<TDbWait> FDbWait;
    bool FFollowHeld = false;          // a follow tick waits for the database call
    QFileDialog* OpenDialog = nullptr; // made on first use (OpenFileDialog)
    QString FDialogFile;               // the file it offers then
    QLineEdit* FDialogName = nullptr;  // its file name field
    bool FSelectDialogName = false;    // selected whole as it takes the focus
    bool FDestroyed = false;
    // A search's pass over all events, on a thread of its own, and the
    // pieces of a file being read that wait for it: the log stays as it is
    // until the pass ends.
    std::unique_ptr<TSearchPass> FSearchPass;
    // The rule of the last search: find all's options, or none for the box's.
    TEventSearch::TMatcher FSearchMatcher;
    bool FSearchForward = true;
    QTimer* FSearchProgress = nullptr;
    QElapsedTimer FSearchClock;
    std::vector<std::pair<quint64, std::shared_ptr<TLoadPiece>>> FHeldPieces;
    // Find all: its pass (the log waits for it as for the search's), the
    // matcher of the hits listed, the events looked at, "only hits".
    std::unique_ptr<TFindAllPass> FFindAllPass;
    std::shared_ptr<const TEventMatcher> FFindAllMatcher;
    QTimer* FFindAllTimer = nullptr;
    QElapsedTimer FFindAllClock;
    qsizetype FFindAllSeen = 0;
    qint64 FFindAllLastHit = -1;
    bool FOnlyHitsOn = false;
    std::vector<quint8> FOnlyHits; // TEventView::SetOnly's
    std::shared_ptr<TViewState> FBeforeOnly;
    // The file being read, on a thread of its own.
    std::unique_ptr<TStreamLoad> FLoad;
    quint64 FLoadId = 0;
    QElapsedTimer FLoadClock;
    qint64 FLoadRoom = 0; // events the lists that grow with a load have room for
    // What the status says once a reload (of a replaced file) has ended.
    QString FAfterLoadText;
    // The file shown, and following it.
    QString FPath;
    std::unique_ptr<TTraceFollower> FFollower;
    QFileSystemWatcher* FWatcher = nullptr;
    QTimer* FBatch = nullptr;
    bool FNoteShown = false;
    bool FColumnsFitted = false;
    bool FGone = false;     // the file went from its folder
    qint64 FUnitsLeft = -1; // the file was cut to these units of text
};
