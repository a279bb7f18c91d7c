// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainform.h"

#include "cypanel.h"
#include "datablock.h"
#include "dbconnection.h"
#include "editorsetup.h"
#include "filter/filterform.h"
#include "formlook.h"
#include "latinkey.h"
#include "loggrid.h"
#include "logtreeview.h"
#include "orvoapplication.h"
#include "panelines.h"
#include "slowcalls/formslowcalls.h"
#include "synedit.h"
#include "synsqlhl.h"
#include "tracefollower.h"
#include "traceloader.h"
#include "tracereader.h"
#include "windowkeys.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <new>
#include <stdexcept>

namespace {

const QString Caption = QStringLiteral("DoviVov");
const QString LoadStopText = QStringLiteral("Esc — прервать загрузку");
// The client area at start and the tree's width in it.
constexpr int ClientWidth = 1484;
constexpr int ClientHeight = 889;
constexpr int TreeWidth = 750;
// How often work held off by a modal window looks whether it has closed.
constexpr int ModalPollMs = 100;

// Column -> display position, and widths, in TLogColumn order.
constexpr int DisplayOrder[lcCount] = {2, 1, 4, 3, 5, 0, 7, 6};
constexpr int ColumnWidths[lcCount] = {120, 300, 99, 109, 45, 55, 90, 80};

// The file name: what follows the last of the platform's folder separators.
QString FileNameOf(const QString& path)
{
#ifdef Q_OS_WIN
    const qsizetype cut =
        qMax(qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u':')), path.lastIndexOf(u'/'));
#else
    const qsizetype cut = path.lastIndexOf(u'/');
#endif
    return path.mid(cut + 1);
}

} // namespace

// The toolbar images live in the static library: register them before use.
static void InitResources()
{
    Q_INIT_RESOURCE(icons);
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), FView(TahomaFont(11))
{
    InitResources();
    setObjectName("MainForm");
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::FormCreate()
{
    setWindowTitle(Caption);
    setFont(TahomaFont(11));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Client sizes: the outer minimum of 775 x 130 less a usual frame.
    setMinimumSize(759, 91);
    resize(ClientWidth, ClientHeight);
    FView.SetViewStyle(vsTree);

    CreateToolBar();
    CreateTree();
    CreateDetailArea();

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setOpaqueResize(true);
    Splitter1->addWidget(LogVT);
    Splitter1->addWidget(Panel1);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({TreeWidth, ClientWidth - TreeWidth - 3});
    setCentralWidget(Splitter1);

    MainStatusBar = new QLabel(this);
    MainStatusBar->setObjectName("MainStatusBar");
    MainStatusBar->setFixedWidth(200);
    statusBar()->setFixedHeight(19);
    statusBar()->setSizeGripEnabled(true);
    statusBar()->addWidget(MainStatusBar);

    CreateDbCommands();
    CreateLive();
    CreateCallTimes();
    CreateWhoCommands();
    CreateFindAll();
    // Screen readers name the image-only buttons by their hints.
    // The toolbar's own button, shown when the window is too narrow for
    // all, has no hint of its own.
    for (QToolButton* b : MainToolBar->findChildren<QToolButton*>())
        if (b->accessibleName().isEmpty())
            b->setAccessibleName(b->objectName() == QLatin1String("qt_toolbar_ext_button")
                                     ? QStringLiteral("Другие кнопки")
                                     : b->toolTip());
    // Window-level keys see every key before the focused control.
    new TWindowKeys(*this, [this](QWidget* target, QKeyEvent* key) { KeyDown(target, key); });
    // A file dragged from a file manager is judged wherever it is dropped,
    // before a control (the editor) takes it as text.
    qApp->installEventFilter(this);
}

void TMainForm::CreateToolBar()
{
    MainToolBar = new QToolBar(this);
    MainToolBar->setObjectName("MainToolBar");
    MainToolBar->setMovable(false);
    MainToolBar->setFloatable(false);
    MainToolBar->setFixedHeight(38);
    MainToolBar->setIconSize(QSize(32, 32));
    MainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    MainToolBar->setContentsMargins(0, 0, 0, 0);
    MainToolBar->layout()->setSpacing(0);
    MainToolBar->layout()->setContentsMargins(0, 0, 0, 0);
    addToolBar(Qt::TopToolBarArea, MainToolBar);

    auto button = [this](const char* name, int image, const QString& hint) {
        auto* b = new QToolButton(MainToolBar);
        b->setObjectName(name);
        b->setFixedSize(39, 38);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
#ifdef ORVO_TOOLBAR_ICO
        // Built without Qt's SVG module: the same drawings, rendered at build time.
        if (image >= 0) b->setIcon(QIcon(QStringLiteral(":/icons/%1.ico").arg(image)));
#else
        if (image >= 0) b->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(image)));
#endif
        b->setIconSize(QSize(32, 32));
        b->setToolTip(hint);
        MainToolBar->addWidget(b);
        return b;
    };
    tbOpenFile = button("tbOpenFile", 0, QStringLiteral("Открыть файл (Ctrl+O)"));
    tbFollow = button("tbFollow", -1,
                      QStringLiteral("Следить за файлом: показывать события по мере записи"));
    tbFilter = button("tbFilter", 1, QStringLiteral("Фильтр"));
    tbViewTree = button("tbViewTree", 2, QStringLiteral("Деревом"));
    tbViewList = button("tbViewList", 3, QStringLiteral("Списком"));
    tbExpand = button("tbExpand", 4, QStringLiteral("Развернуть всё"));
    tbCollapse = button("tbCollapse", 5, QStringLiteral("Свернуть всё"));
    tbDBConnect = button("tbDBConnect", 6, QStringLiteral("Поключение к БД"));
    tbQueryExec = button("tbQueryExec", 8, QStringLiteral("Выполнить запрос (Ctrl+E)"));
    tbExit = button("tbExit", 7, QStringLiteral("Выход"));
    ToolButton1 = button("ToolButton1", -1, QString());
    ToolButton1->setEnabled(false);
    tbQueryExec->setEnabled(false);

    for (QToolButton* b : {tbViewTree, tbViewList, tbDBConnect})
        b->setCheckable(true);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(tbViewTree);
    group->addButton(tbViewList);
    tbViewTree->setChecked(true);

    connect(tbOpenFile, &QToolButton::clicked, this, &TMainForm::tbOpenFileClick);
    connect(tbFilter, &QToolButton::clicked, this, &TMainForm::tbFilterClick);
    connect(tbViewTree, &QToolButton::clicked, this, &TMainForm::tbViewClick);
    connect(tbViewList, &QToolButton::clicked, this, &TMainForm::tbViewClick);
    connect(tbExpand, &QToolButton::clicked, this, &TMainForm::tbExpandClick);
    connect(tbCollapse, &QToolButton::clicked, this, &TMainForm::tbCollapseClick);
    connect(tbExit, &QToolButton::clicked, this, &TMainForm::tbExitClick);

    auto* spacer = new QWidget(MainToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MainToolBar->addWidget(spacer);
    CreateSearchPanel();
    MainToolBar->addWidget(CyPanel);
}

void TMainForm::CreateSearchPanel()
{
    CyPanel = new TCyPanel(MainToolBar);
    CyPanel->setObjectName("CyPanel");

    cbFind = new QComboBox(CyPanel);
    cbFind->setObjectName("cbFind");
    cbFind->setEditable(true);
    cbFind->setInsertPolicy(QComboBox::NoInsert);
    cbFind->setGeometry(14, 7, 274, 24);
    cbFind->setFont(TahomaFont(13));
    cbFind->setAcceptDrops(true);
    cbFind->lineEdit()->setAcceptDrops(false); // drops are the box's to judge
    cbFind->installEventFilter(this);
    UseLatinEditKeys(*cbFind);

    auto searchButton = [this](const char* name, const QString& text, const QString& hint, int x) {
        auto* b = new QPushButton(text, CyPanel);
        b->setObjectName(name);
        b->setGeometry(x, 6, 30, 26);
        b->setFont(TahomaFont(11, true));
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::ClickFocus); // not in the Tab order
        b->setAutoDefault(false);
        return b;
    };
    btnSearchBackward =
        searchButton("btnSearchBackward", QStringLiteral("<<"), QStringLiteral("Shift+Enter"), 290);
    btnSearchForward =
        searchButton("btnSearchForward", QStringLiteral(">>"), QStringLiteral("Enter"), 320);
    connect(btnSearchBackward, &QPushButton::clicked, this, &TMainForm::btnSearchBackwardClick);
    connect(btnSearchForward, &QPushButton::clicked, this, &TMainForm::btnSearchForwardClick);
}

void TMainForm::CreateTree()
{
    LogVT = new TLogTreeView(this);
    LogVT->setObjectName("LogVT");
    LogVT->setFont(TahomaFont(11));
    LogVT->setModel(&FView.Model());
    LogVT->setMinimumWidth(30);

    QHeaderView* h = LogVT->header();
    h->setStyle(QStyleFactory::create(QStringLiteral("Windows"))); // classic look
    h->style()->setParent(h);
    h->setFont(TahomaFont(11));
    h->setFixedHeight(19);
    h->setDefaultAlignment(Qt::AlignCenter);
    h->setSectionsClickable(false);
    h->setSortIndicatorShown(false);
    h->setMinimumSectionSize(10);
    h->setMaximumSectionSize(10000);
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < lcCount; ++c)
        h->resizeSection(c, ColumnWidths[c]);
    for (int pos = 0; pos < lcCount; ++pos)
        for (int c = 0; c < lcCount; ++c)
            if (DisplayOrder[c] == pos) h->moveSection(h->visualIndex(c), pos);
    h->setSectionsMovable(false);
    h->hideSection(lcSessionID);
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(h, &QHeaderView::customContextMenuRequested, this, &TMainForm::ShowHeaderPopup);

    mnVT = new QMenu(LogVT);
    mnVT->setObjectName("mnVT");
    mnExpandNode = mnVT->addAction(QStringLiteral("Развернуть полностью"));
    mnExpandNode->setObjectName("mnExpandNode");
    mnExpandNode->setShortcut(Qt::Key_F4);
    mnExpandNode->setShortcutContext(Qt::WidgetShortcut); // F4 is handled by LogVTKeyDown
    mnViewCode = mnVT->addAction(QStringLiteral("Код процедуры"));
    mnViewCode->setObjectName("mnViewCode");
    mnViewCode->setEnabled(false);
    connect(mnExpandNode, &QAction::triggered, this, &TMainForm::mnExpandNodeClick);
    connect(LogVT, &TLogTreeView::TooDeepToOpen, this, &TMainForm::ShowTooDeep);
    LogVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LogVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = LogVT->indexAt(pos);
        if (at.isValid()) LogVT->setCurrentIndex(at);
        mnVTPopup();
        mnVT->popup(LogVT->viewport()->mapToGlobal(pos));
    });
    connect(LogVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainForm::LogVTChange);
}

void TMainForm::CreateDetailArea()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setMinimumWidth(30);
    Splitter2 = new QSplitter(Qt::Vertical, Panel1);
    Splitter2->setObjectName("Splitter2");
    Splitter2->setHandleWidth(3);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setOpaqueResize(false); // a line shows while dragging
    SynEdit = new TSynEdit(Splitter2);
    SynEdit->setObjectName("SynEdit");
    SynEdit->setMinimumHeight(30);
    SynSQLHL = new TSynSQLHL(10, this);
    SetupDetailEditor(*SynEdit, *SynSQLHL);
    SynEdit->setAccessibleName(QStringLiteral("Текст события"));
    connect(SynEdit, &QsciScintilla::textChanged, this, &TMainForm::SynEditChange);
    connect(SynEdit, &QsciScintilla::selectionChanged, this, &TMainForm::SynEditStatusChange);
    connect(SynEdit, &QsciScintilla::cursorPositionChanged, this, &TMainForm::SynEditStatusChange);
    LogGrid = new TLogGrid(Splitter2);
    LogGrid->setObjectName("LogGrid");
    LogGrid->setMinimumHeight(30);
    LogGrid->SetSpacerHeight(8);
    Splitter2->addWidget(SynEdit);
    Splitter2->addWidget(LogGrid);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setSizes({700, 188});
    LogGrid->hide();
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter2);
}

void TMainForm::FormDestroy()
{
    if (FDestroyed) return;
    FDestroyed = true;
    FSearchPass.reset();
    FFindAllPass.reset();
    FLoad.reset();
    CloseDb();
    LogGrid->ClearTableGrid();
    // Rows refer to events: drop them before the events go.
    ClearView();
    ClearEvents();
    LogVT->setModel(nullptr); // the model goes with the view, before the tree
}

// ---- Loading -------------------------------------------------------------

void TMainForm::ClearEvents()
{
    // What reads the events goes before them.
    delete FSlowCalls;
    TreeModel()->SetClock(nullptr);
    FCallTimes.Clear();
    FWhoValues.Clear();
    FView.ForgetLog();
    FLog.reset();
}

void TMainForm::ShowMessage(const QString& message, QWidget* parent)
{
    if (OnShowMessage) {
        OnShowMessage(message);
        return;
    }
    // A box raised over another modal window (a database wait) would stop
    // that window until the box is closed: it waits for it to close.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(ModalPollMs, this, [this, message, parent = QPointer<QWidget>(parent)] {
            ShowMessage(message, parent ? parent.data() : this);
        });
        return;
    }
    TOrvoApplication::ShowMessage(message, parent);
}

void TMainForm::FitToScreen()
{
    const QScreen* s = screen();
    if (!s) return;
    const QRect room = s->availableGeometry();
    // A usual frame around the client area, which is not known before the
    // window is shown.
    const QSize frame(8, 32);
    const double f = qMin(double(room.width() - frame.width()) / ClientWidth,
                          double(room.height() - frame.height()) / ClientHeight);
    if (f >= 1.0) return;
    const auto scaled = [f](int v) { return qMax(1, int(v * f)); };
    // Wide enough for the toolbar with the search box where the screen
    // allows: a screen wider than its height's share keeps the search box
    // in sight.
    const int width = qMin(room.width() - frame.width(),
                           qMax(scaled(ClientWidth), MainToolBar->sizeHint().width()));
    setMinimumSize(minimumSize().boundedTo(QSize(width, scaled(ClientHeight))));
    resize(width, scaled(ClientHeight));
    Splitter1->setSizes(
        {width * TreeWidth / ClientWidth, width - width * TreeWidth / ClientWidth - 3});
    move(room.topLeft());
}

void TMainForm::SetStatusText(const QString& text)
{
    FNoteShown = false;
    MainStatusBar->setText(text);
}

// The six columns of old fill the tree's starting width; "Длительность"
// after them would start out of sight. "Метод", the widest, gives up what it
// takes, room for the scroll bar included, so that the order stays.
void TMainForm::FitColumnsToTree()
{
    constexpr int MinMethodWidth = 150;
    QHeaderView* h = LogVT->header();
    int right = 0;
    for (int c = 0; c < h->count(); ++c)
        if (!h->isSectionHidden(c)) right += h->sectionSize(c);
    const int bar = LogVT->verticalScrollBar()->isVisible()
                        ? 0
                        : LogVT->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, LogVT);
    const int over = right - (LogVT->viewport()->width() - bar);
    if (over > 0) h->resizeSection(lcMethod, qMax(MinMethodWidth, h->sectionSize(lcMethod) - over));
}

void TMainForm::ShowNote(const QString& text)
{
    SetStatusText(text);
    FNoteShown = true;
}

void TMainForm::ClearNote()
{
    if (FNoteShown && !IsLoading() && !IsSearching()) ShowEventCount();
}

QString TMainForm::StatusText() const
{
    return MainStatusBar->text();
}

// Reading the file goes on on a thread of its own: the first rows show at
// once and the rest streams in, added in place as a follow tick adds them,
// while the user browses. Esc stops it, keeping what was read.
void TMainForm::LoadLogFile(const QString& path)
{
    StopSearch();
    ClearFindAll();
    FLoad.reset(); // a load under way ends here, its pieces dropped
    FHeldPieces.clear();
    DetachFile();
    ClearView();
    ClearEvents();
    SynEdit->clear();
    LogGrid->hide();
    FLog = std::make_unique<TEventLog>();
    FPath = path;
    FAfterLoadText.clear();
    if (FilterForm) FilterForm->SetTypes({});
    setWindowTitle(Caption + QStringLiteral(" - ") + FileNameOf(path));
    RebuildView(true);
    SetStatusText(QString());
    LiveStatus->setText(LoadStopText);
    const quint64 id = ++FLoadId;
    FLoadClock.start();
    FLoad = std::make_unique<TStreamLoad>(
        path,
        [this, id](std::shared_ptr<TLoadPiece> piece) {
            QMetaObject::invokeMethod(
                this, [this, id, piece] { LoadPiece(id, piece); }, Qt::QueuedConnection);
        },
        LoadOptions);
}

void TMainForm::LoadPiece(quint64 id, const std::shared_ptr<TLoadPiece>& piece)
{
    if (id != FLoadId || !FLoad) return;
    if (LogBusy()) {
        FHeldPieces.emplace_back(id, piece); // the reading thread waits for these
        return;
    }
    FLoad->Taken();
    if (piece->Failed) {
        // Nothing of a file that cannot be read stays, only its message.
        ClearView();
        ClearEvents();
        FLog = std::make_unique<TEventLog>();
        if (FilterForm) FilterForm->SetTypes({});
        RebuildView(true);
        FinishLoad(*piece);
        return;
    }
    const bool hadRows = FView.Model().rowCount() > 0;
    const QStringList types = FLog->TypeList();
    const QStringList checked = FilterForm ? FilterForm->CheckedTypes() : QStringList();
    const std::vector<int> open = OpenCallsInSight();
    FLoad->GiveBack(TTraceReader(*FLog).Join(*piece));
    // What is read tells about how many events the file holds: the lists that
    // grow with them take room for all while they are short, again whenever
    // the estimate comes near the room (a list that outgrows its room late in
    // a load would be copied whole, holding the window up).
    const qint64 estimate =
        piece->TextEnd > 0
            ? qint64(double(FLog->Count()) * double(piece->TextSize) / double(piece->TextEnd))
            : 0;
    const qint64 expected =
        piece->HasText || estimate + estimate / 8 > FLoadRoom ? estimate * 5 / 4 + 1024 : 0;
    if (expected > 0) {
        FLoadRoom = expected;
        FCallTimes.Reserve(expected);
    }
    KeepTypeChoices(types, checked);
    ReadCallTimes(&piece->Times, open);
    ShowAppended(false);
    if (expected > 0) FView.Reserve(expected);
    CountOnTimeline();
    // The first rows: the first is focused and its event shown, as after a
    // whole load, unless the user has moved already.
    if (!hadRows && FView.Model().rowCount() > 0 && !LogVT->currentIndex().isValid())
        LogVT->selectionModel()->setCurrentIndex(FView.Model().index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    if (piece->Last)
        FinishLoad(*piece);
    else
        ShowLoadProgress(*piece);
    emit LoadPieceShown();
}

void TMainForm::ApplyHeldPieces()
{
    std::vector<std::pair<quint64, std::shared_ptr<TLoadPiece>>> held;
    held.swap(FHeldPieces);
    for (const auto& [id, piece] : held)
        LoadPiece(id, piece);
}

void TMainForm::ShowLoadProgress(const TLoadPiece& piece)
{
    if (piece.Lines > 0)
        SetStatusText(QStringLiteral("Обработано строк: %1").arg(piece.Lines / 10000 * 10000 + 1));
    const qint64 unit = FLog->IsWide() ? 2 : 1;
    const double seconds = qMax<qint64>(1, FLoadClock.elapsed()) / 1000.0;
    const int percent = piece.TextSize > 0 ? int(piece.TextEnd * 100 / piece.TextSize) : 100;
    LiveStatus->setText(QStringLiteral("Загрузка: %1 %, %2 МБ/с — Esc прервать загрузку")
                            .arg(percent)
                            .arg(qRound(piece.TextEnd * unit / 1048576.0 / seconds)));
}

// The load has ended: the count, its message (the follower is attached only
// after the box, so that nothing reads on under it), then following.
void TMainForm::FinishLoad(const TLoadPiece& last)
{
    FLoad.reset();
    ShowEventCount();
    LiveStatus->clear();
    if (!last.Error.isEmpty()) ShowMessage(last.Error, this);
    WatchFile(FPath, last.Halted, last.Unfinished);
    if (LiveStatus->text().isEmpty()) LiveStatus->setText(FAfterLoadText);
    FAfterLoadText.clear();
    emit LoadFinished();
    // What the server wrote while the file was read.
    if (tbFollow->isChecked() && FFollower->Changed()) ReadAppended(false);
}

// ---- The view --------------------------------------------------------------

void TMainForm::ClearView()
{
    StopSearch(); // its pass reads the picks that go
    // The search's hits belong to the view and the events being dropped.
    FSearch.Clear();
    FView.Clear();
}

void TMainForm::ShowEventCount()
{
    SetStatusText(QStringLiteral("Загружено событий: %1").arg(FView.Picked().size()));
    ShowWhoChoice();
}

void TMainForm::RebuildView(bool allEvents)
{
    // Every event: no thread or session is left out either.
    RebuildWith(allEvents, !allEvents && FilterForm ? FilterForm->CheckedTypes() : QStringList(),
                allEvents ? TThreadFilter() : FView.Who());
}

void TMainForm::RebuildWith(bool allEvents, const QStringList& checkedTypes,
                            const TThreadFilter& who)
{
    SynEdit->clear();
    LogGrid->hide(); // its splitter handle goes with it
    ClearView();
    RebuildPicks(allEvents, checkedTypes, who);
    if (FUnitsLeft >= 0) FView.SetGoneFrom(FUnitsLeft);
    ShowEventCount();
    const TLogTreeModel& model = FView.Model();
    if (model.rowCount() > 0) {
        const QModelIndex first = model.index(0, 0);
        LogVT->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    } else {
        LogVTChange();
    }
    LogVT->setFocus();
    UpdateTimeline();
}

TOrvoEvent* TMainForm::FocusedEvent() const
{
    return FView.EventAt(LogVT->currentIndex());
}

void TMainForm::LogVTChange()
{
    TOrvoEvent* e = FocusedEvent();
    if (!e) return; // no row: the pane stays as it is
    if (FView.IsGone(LogVT->currentIndex())) {
        SynEdit->clear(); // its text went with the file's end
        LogGrid->hide();
        return;
    }
    // The argument lines joined by CR LF, then the message right after them,
    // read from the log as the pane shows them: a text of megabytes is not
    // decoded whole.
    const auto lines = std::make_shared<TPaneLines>(FLog->TextOf(*e));
    SynEdit->setUpdatesEnabled(false);
    SynEdit->SetLines(lines);
    SynEdit->SetSeparatorLines(lines->ArgLines());
    SynEdit->setUpdatesEnabled(true);
    ShowTableData(*e);
}

void TMainForm::ShowTableData(const TOrvoEvent& event)
{
    if (!event.IsTable) {
        LogGrid->hide();
        return;
    }
    // The reader's table moves into the grid: a block of millions of values
    // is never held twice.
    LogGrid->SetTable(ReadTableData(FLog->Msg(event)));
    LogGrid->show();
    const int p = Panel1->height();
    // In 64 bits: a block of a hundred million rows would overflow an int.
    const int h =
        int(qMin(qint64(LogGrid->RowCount() + 2) * LogGrid->DefaultRowHeight(), qint64(p - p / 3)));
    Splitter2->setSizes({qMax(0, p - h - Splitter2->handleWidth()), h});
}

void TMainForm::SynEditChange()
{
    UpdateQueryExecState();
}

void TMainForm::SynEditStatusChange()
{
    UpdateQueryExecState();
}

// ---- Commands -------------------------------------------------------------

// The open dialog is made when it is first asked for: made with the window,
// it lists its folder at once (reading the start of every file there for its
// type) while the first trace loads, a folder of thousands of traces or one
// on a share included.
QFileDialog* TMainForm::OpenFileDialog()
{
    if (OpenDialog) return OpenDialog;
    OpenDialog = new QFileDialog(this);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setNameFilters(
        {QStringLiteral("Лог-файлы Корвела (*.rti)"), QStringLiteral("Все файлы (*)")});
    OpenDialog->setOption(QFileDialog::ReadOnly, false);
    OpenDialog->setSizeGripEnabled(true);
    FDialogName = OpenDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (FDialogName) FDialogName->installEventFilter(this);
    if (!FDialogFile.isEmpty()) OfferInDialog(FDialogFile);
    return OpenDialog;
}

// The file the dialog offers when it opens next: its folder and its name.
void TMainForm::OfferInDialog(const QString& path)
{
    FDialogFile = path;
    if (!OpenDialog) return;
    OpenDialog->setDirectory(QFileInfo(path).absolutePath());
    OpenDialog->selectFile(path);
}

void TMainForm::tbOpenFileClick()
{
    OpenFileDialog();
    // The remembered file name is offered selected, so that typing a path
    // replaces it instead of running on from its end: selected as the name
    // takes the focus, before any key can reach it (see eventFilter).
    FSelectDialogName = true;
    const int answer = OpenDialog->exec();
    FSelectDialogName = false;
    // The file name's completion list can outlive the dialog that Return
    // closed; left open, it would swallow the next click as a popup does.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (answer != QDialog::Accepted || OpenDialog->selectedFiles().isEmpty()) return;
    const QString path = OpenDialog->selectedFiles().constFirst();
    OfferInDialog(path);
    LoadLogFile(path);
}

void TMainForm::tbFilterClick()
{
    if (!FilterForm) return;
    FillWhoLists();
    if (FilterForm->exec() == QDialog::Accepted)
        RebuildWith(false, FilterForm->CheckedTypes(), WhoFromDialog());
}

void TMainForm::tbViewClick()
{
    if (tbViewTree->isChecked()) {
        FView.SetViewStyle(vsTree);
        tbExpand->setEnabled(true);
        tbCollapse->setEnabled(true);
        LogVT->setRootIsDecorated(true);
    } else {
        FView.SetViewStyle(vsList);
        tbExpand->setEnabled(false);
        tbCollapse->setEnabled(false);
        LogVT->setRootIsDecorated(false);
    }
    RebuildView(false);
}

void TMainForm::tbExpandClick()
{
    if (FView.Model().rowCount() == 0) return;
    ClearNote();
    if (!LogVT->ExpandFully({})) ShowTooDeep();
}

void TMainForm::ShowTooDeep()
{
    // Short: the panel is narrow.
    ShowNote(QStringLiteral("Раскрыто %1 уровней (предел)").arg(TLogTreeView::MaxOpenDepth));
}

void TMainForm::tbCollapseClick()
{
    if (FView.Model().rowCount() == 0) return;
    ClearNote();
    LogVT->CollapseFully();
}

void TMainForm::tbExitClick()
{
    close();
}

void TMainForm::mnVTPopup()
{
    mnViewCode->setEnabled(CanViewProcCode());
    const QModelIndex current = LogVT->currentIndex();
    mnExpandNode->setEnabled(current.isValid() &&
                             FView.Model().hasChildren(current.siblingAtColumn(0)));
    mnOnlyThread->setEnabled(current.isValid());
    mnOnlySession->setEnabled(current.isValid());
    mnAllWho->setEnabled(!FView.Who().IsAll());
}

void TMainForm::mnExpandNodeClick()
{
    const QModelIndex current = LogVT->currentIndex();
    if (!current.isValid()) return;
    if (!LogVT->ExpandFully(current)) ShowTooDeep();
}

void TMainForm::ShowHeaderPopup(const QPoint& pos)
{
    QHeaderView* h = LogVT->header();
    const int under = h->logicalIndexAt(pos);
    QMenu menu(this);
    QAction* fit = menu.addAction(QStringLiteral("Size &Column to Fit"));
    fit->setEnabled(under >= 0);
    connect(fit, &QAction::triggered, this,
            [this, under] { LogVT->resizeColumnToContents(under); });
    connect(menu.addAction(QStringLiteral("Size &All Columns to Fit")), &QAction::triggered, this,
            [this, h] {
                for (int c = 0; c < h->count(); ++c)
                    if (!h->isSectionHidden(c)) LogVT->resizeColumnToContents(c);
            });
    menu.addSeparator();
    int shown = 0;
    for (int c = 0; c < h->count(); ++c)
        shown += h->isSectionHidden(c) ? 0 : 1;
    for (int pos2 = 0; pos2 < h->count(); ++pos2) {
        const int c = h->logicalIndex(pos2);
        QAction* a =
            menu.addAction(FView.Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        a->setCheckable(true);
        a->setChecked(!h->isSectionHidden(c));
        a->setEnabled(!(shown == 1 && a->isChecked()));
        connect(a, &QAction::toggled, this, [h, c](bool on) { h->setSectionHidden(c, !on); });
    }
    menu.exec(h->mapToGlobal(pos));
}

// ---- Keys -----------------------------------------------------------------

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (FSelectDialogName && watched == FDialogName && event->type() == QEvent::FocusIn) {
        FSelectDialogName = false;
        FDialogName->event(event); // its own handling first, which may move the cursor
        FDialogName->selectAll();
        return true;
    }
    if (watched == LogVT && !FColumnsFitted && event->type() == QEvent::Show) {
        FColumnsFitted = true;
        FitColumnsToTree();
    }
    if (watched == cbFind) {
        // Only text dragged from the detail pane may be dropped on the box.
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // A drop copies: a move would make the pane delete the text.
            auto* drop = static_cast<QDropEvent*>(event);
            if (!cbFindDragOver(drop->source()) || !(drop->possibleActions() & Qt::CopyAction)) {
                drop->ignore();
                return true;
            }
            if (event->type() == QEvent::Drop) cbFindDragDrop();
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        default:
            break;
        }
    }
    const QEvent::Type type = event->type();
    if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) &&
        FileDropEvent(watched, event))
        return true;
    return false;
}

void TMainForm::KeyDown(QWidget* target, QKeyEvent* key)
{
    FormKeyDown(key);
    if (target == LogVT) LogVTKeyDown(key);
    if (target == cbFind) cbFindKeyDown(key);
}

void TMainForm::FormKeyDown(QKeyEvent* e)
{
    const Qt::Key key = LatinKey(*e);
    if (key == Qt::Key_O && Exactly(*e, Qt::ControlModifier)) {
        tbOpenFileClick();
    } else if (key == Qt::Key_F && Exactly(*e, Qt::ControlModifier)) {
        cbFind->setFocus();
    } else if (key == Qt::Key_F && Exactly(*e, Qt::ControlModifier | Qt::ShiftModifier)) {
        btnFindAllClick();
    } else if (key == Qt::Key_F5 && Exactly(*e, Qt::NoModifier)) {
        ReloadFile();
    } else if (key == Qt::Key_E && Exactly(*e, Qt::ControlModifier)) {
        if (tbQueryExec->isEnabled()) tbQueryExec->click();
    } else if (key == Qt::Key_D && Exactly(*e, Qt::ControlModifier)) {
        tbSlowCallsClick();
    } else if (key == Qt::Key_Escape && Exactly(*e, Qt::NoModifier)) {
        // The search first: a load waits for it.
        if (FSearchPass)
            FSearchPass->Stop();
        else if (FFindAllPass)
            FFindAllPass->Stop();
        else if (FLoad)
            FLoad->Stop();
        else
            FindAllEscape();
    }
}
