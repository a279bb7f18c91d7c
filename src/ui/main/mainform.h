#pragma once

#include "eventlog.h"
#include "logtreemodel.h"
#include "traceloader.h"

#include <QMainWindow>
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
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;
class TCyPanel;
class TDbConnection;
class TFormConnect;
class TFilterForm;
class TLogGrid;
class TLogTreeView;
class TSynEdit;
class TSynSQLHL;

enum TViewStyle { vsTree, vsList };

// The main window: owns the loaded events and every view of them, the
// toolbar commands and the window-level keys.
class TMainForm : public QMainWindow, public TLogVTHandler
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The dialogs created at start-up after the main window.
    void SetFilterForm(TFilterForm* form) { FilterForm = form; }
    void SetFormConnect(TFormConnect* form) { FormConnect = form; }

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
    const std::vector<TOrvoEvent*>& Picked() const { return PickList; }
    const std::vector<TOrvoEvent*>& Roots() const { return RootList; }
    const TEventLog* Log() const { return FLog.get(); }
    TViewStyle ViewStyle() const { return FViewStyle; }
    TLogTreeView* Tree() const { return LogVT; }
    TLogTreeModel* TreeModel() const { return FModel; }
    QString StatusText() const;
    // The focused row's event, or nullptr.
    TOrvoEvent* FocusedEvent() const;

    // Shows the loader's and the connection's errors; a message box unless a
    // test replaces it.
    std::function<void(const QString&)> OnShowMessage;
    // Reads a trace file into events: the trace loader unless a test puts
    // a failing one in its place.
    std::function<TLoadResult(const QString&, const TProgressFn&)> ReadTraceFile;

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
    QMenu* mnVT = nullptr;
    QAction* mnExpandNode = nullptr;
    QAction* mnViewCode = nullptr;
    QMenu* VTHeaderPopupMenu = nullptr;

    // Toolbar and menu handlers.
    void tbOpenFileClick();
    void tbFilterClick();
    void tbViewClick();
    void tbExpandClick();
    void tbCollapseClick();
    void tbExitClick();
    void mnVTPopup();
    void mnExpandNodeClick();

    // The event tree's questions.
    TOrvoEvent* LogVTInitNode(TOrvoEvent* event, qsizetype row, bool& hasChildren) const override;
    void LogVTInitChildren(const TOrvoEvent* event,
                           std::vector<TOrvoEvent*>& children) const override;
    QString LogVTGetText(const TOrvoEvent* event, int column) const override;
    void LogVTPaintText(const TOrvoEvent* event, int column, QFont& font,
                        QColor& colour) const override;
    bool LogVTBeforeCellPaint(const TOrvoEvent* event, int column,
                              QColor& background) const override;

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
    // The search box's history, oldest first.
    QStringList FindHistory() const;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TViewState;
    void CreateLive();
    void WatchFile(const QString& path);
    void FileChangedOnDisk();
    void ReadAppended(bool reload);
    TViewState SaveViewState() const;
    void RestoreViewState(const TViewState& state);
    QModelIndex IndexOfEvent(const TOrvoEvent* e) const;
    bool FileDropEvent(QObject* watched, QEvent* event);
    void FormCreate();
    void FormDestroy();
    // Wires the database commands; closes the connection (mainform_db.cpp).
    void CreateDbCommands();
    void CloseDb();
    void ShowConnectError(const QString& message);
    void ShowDbState();
    void CreateToolBar();
    void CreateSearchPanel();
    void CreateTree();
    void CreateDetailArea();
    void ClearEvents();
    TLoadResult ReadWithProgress(const QString& path);
    void RepaintWindow();
    QWidget* KeyTarget();
    void FormKeyDown(QKeyEvent* event);
    void LogVTKeyDown(QKeyEvent* event);
    void cbFindKeyDown(QKeyEvent* event);
    void FocusFoundRow(const QModelIndex& index);
    QModelIndex FindInTree(const QString& text, bool forward);
    const std::vector<quint8>& CandidateHits(const QString& text);
    bool SearchPane(const QString& text);
    void ShowHeaderPopup(const QPoint& pos);
    void SetStatusText(const QString& text);

    TViewStyle FViewStyle = vsTree;
    std::unique_ptr<TEventLog> FLog; // EventList: owns the events
    std::vector<TOrvoEvent*> PickList;
    std::vector<TOrvoEvent*> RootList;
    TLogTreeModel* FModel = nullptr;
    TFilterForm* FilterForm = nullptr;
    TFormConnect* FormConnect = nullptr;
    std::unique_ptr<TDbConnection> DB;
    QFileDialog* OpenDialog = nullptr;
    bool FDestroyed = false;
    QEvent* FKeyInHand = nullptr; // the key press being handled
    // Events that hold the search text, by position in PickList; kept while
    // the text and the view stay the same.
    QString FHitsText;
    std::vector<quint8> FHits;
    // The file shown, and following it.
    QString FPath;
    std::unique_ptr<TTraceFollower> FFollower;
    QFileSystemWatcher* FWatcher = nullptr;
    QTimer* FBatch = nullptr;
};
