// SPDX-License-Identifier: GPL-3.0-or-later

#include "formslowcalls.h"

#include "eventlog.h"
#include "latinkey.h"
#include "rowsgrid.h"
#include "slowcallsmodel.h"
#include "windowkeys.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TFormSlowCalls::TFormSlowCalls(const TEventLog& log, const TCallClock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), FLog(log)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Самые долгие вызовы"));
    resize(900, 560);

    cbType = new QComboBox(this);
    // Item 0 stands for all types, so item k is entry k-1 of TypeList; cbTypeChange relies on this
    // shift.
    cbType->addItem(QStringLiteral("(все типы)"));
    cbType->addItems(log.TypeList());
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Тип:"), this));
    top->addWidget(cbType, 1);

    // Both models read the same log and clock, and each builds its own rows.
    FCalls = new TSlowCallsModel(TSlowCallsModel::svCalls, log, clock, this);
    FMethods = new TSlowCallsModel(TSlowCallsModel::svMethods, log, clock, this);
    CallsGrid = MakeGrid(FCalls);
    MethodsGrid = MakeGrid(FMethods);
    pcViews = new QTabWidget(this);
    pcViews->addTab(CallsGrid, QStringLiteral("Вызовы"));
    pcViews->addTab(MethodsGrid, QStringLiteral("По методам"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pcViews, 1);

    connect(cbType, &QComboBox::currentIndexChanged, this, [this] { cbTypeChange(); });
    new TWindowKeys(*this,
                    [this](QWidget* target, QKeyEvent* event) { GridKeyDown(target, event); });
    CallsGrid->setFocus();
}

QTableView* TFormSlowCalls::MakeGrid(TSlowCallsModel* model)
{
    auto* grid = new TRowsGrid(this);
    // The grid's copy goes to CopySelection, which copies whole rows as the model writes them.
    grid->OnCopy = [this, grid] { CopySelection(grid); };
    grid->setModel(model);
    const bool calls = model->View() == TSlowCallsModel::svCalls;
    // The indicator matches the order SetTypes already sorted by: duration (column 0) for calls,
    // total (column 2) for methods, both descending.
    grid->horizontalHeader()->setSortIndicator(calls ? 0 : 2, Qt::DescendingOrder);
    grid->setSortingEnabled(true);
    grid->setColumnWidth(0, calls ? 110 : 260);
    grid->setColumnWidth(1, 170);
    connect(grid, &QTableView::doubleClicked, this,
            [this, grid](const QModelIndex& index) { GoTo(grid, index.row()); });
    // Gives the keyboard a starting row; an empty model has no index to make current.
    if (model->rowCount()) grid->setCurrentIndex(model->index(0, 0));
    return grid;
}

void TFormSlowCalls::cbTypeChange()
{
    std::vector<bool> picked;
    // An empty picked list means no filter; otherwise exactly one entry is true, e.g. combo item 3
    // marks TypeList entry 2.
    if (cbType->currentIndex() > 0) {
        picked.assign(size_t(FLog.TypeList().size()), false);
        picked[size_t(cbType->currentIndex() - 1)] = true;
    }
    for (QTableView* grid : {CallsGrid, MethodsGrid}) {
        auto* model = static_cast<TSlowCallsModel*>(grid->model());
        model->SetTypes(picked);
        const QHeaderView* header = grid->horizontalHeader();
        // SetTypes sorts by its own default column, so re-sorting by the header's indicator keeps
        // the user's chosen order across a filter change.
        model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
        if (model->rowCount()) grid->setCurrentIndex(model->index(0, 0));
    }
}

void TFormSlowCalls::GridKeyDown(QWidget* target, QKeyEvent* event)
{
    // Escape without modifiers closes the window, whichever control has the key.
    if (event->key() == Qt::Key_Escape && Exactly(*event, Qt::NoModifier)) {
        close();
        return;
    }
    auto* grid = qobject_cast<QTableView*>(target);
    // Enter acts only when the key went to one of the grids.
    if (!grid) return;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && Exactly(*event, Qt::NoModifier)) GoTo(grid, grid->currentIndex().row());
}

void TFormSlowCalls::GoTo(QTableView* grid, int row)
{
    // EventAt gives -1 for a row out of range, such as the row -1 of an invalid current index, and
    // then nothing is asked of the main window.
    const qsizetype event = static_cast<TSlowCallsModel*>(grid->model())->EventAt(row);
    if (event >= 0 && OnGoToEvent) OnGoToEvent(event);
}

void TFormSlowCalls::CopySelection(QTableView* grid) const
{
    QList<int> rows;
    // selectedRows lists only rows with every column selected, in selection order; sorting puts
    // them top to bottom.
    for (const QModelIndex& index : grid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    // With no whole row selected, the current row alone is copied.
    if (rows.isEmpty() && grid->currentIndex().isValid()) rows << grid->currentIndex().row();
    QGuiApplication::clipboard()->setText(
        static_cast<const TSlowCallsModel*>(grid->model())->RowsText(rows));
}
