// SPDX-License-Identifier: GPL-3.0-or-later

#include "queryform.h"
#include "formlook.h"
#include "latinkey.h"

#include "dbconnection.h"
#include "dberror.h"
#include "queryexec/dbwaitdialog.h"
#include "queryexec/resultgrid.h"
#include "queryexec/rowindicatormodel.h"
#include "resulttablemodel.h"
#include "syscolors.h"
#include "windowkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QFont FontPx(const QString& family, int px)
{
    QFont f(family);
    f.setPixelSize(px);
    return f;
}

} // namespace

const QString TQueryForm::StoppedText =
    QStringLiteral("Выборка прервана пользователем. Получено строк: %1.");

TQueryForm::TQueryForm(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName("QueryForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Выполнение запроса"));
    ApplyFormLook(*this);
    resize(953, 541);

    CreateGrid();
    CreateInfo();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint); // the user sizes the window freely
    layout->addWidget(DBGrid, 1);
    layout->addWidget(mmInfo);

    // The window sees every key before its controls.
    new TWindowKeys(*this, [this](QWidget*, QKeyEvent* key) { FormKeyDown(key); });
}

void TQueryForm::CreateGrid()
{
    Query = new TResultTableModel(this);
    DataSource = new TRowIndicatorModel(this);
    DataSource->setSourceModel(Query);
    DBGrid = new TResultGrid(this);
    DBGrid->setObjectName("DBGrid");
    DBGrid->setModel(DataSource);
    DataSource->Follow(DBGrid->selectionModel());
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setShowGrid(true);
    DBGrid->setTabKeyNavigation(true);
    DBGrid->setWordWrap(false);
    UseLatinEditKeys(*DBGrid);
    // The current cell stays highlighted when the grid has no focus.
    QPalette p = DBGrid->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    DBGrid->setPalette(p);

    QHeaderView* titles = DBGrid->horizontalHeader();
    titles->setFont(TahomaFont(11));
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    QHeaderView* indicator = DBGrid->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    indicator->setSectionsClickable(false);
}

void TQueryForm::CreateInfo()
{
    mmInfo = new QPlainTextEdit(QStringLiteral("mmInfo"), this);
    mmInfo->setObjectName("mmInfo");
    mmInfo->setReadOnly(true);
    UseLatinEditKeys(*mmInfo);
    mmInfo->setFixedHeight(89);
    mmInfo->setFont(FontPx(QStringLiteral("System"), 11));
    QPalette p = mmInfo->palette();
    p.setColor(QPalette::Text, QColor(128, 0, 0));
    mmInfo->setPalette(p);
    mmInfo->hide();
}

TQueryForm::~TQueryForm() = default;

void TQueryForm::Open(TDbConnection& db, const QString& sql)
{
    // The window stays painted while the statement runs; the wait dialog
    // over it offers the cancel.
    FDb = &db;
    FRunning = true;
    FFirstRows = true;
    FWait = std::make_unique<TDbWait>(this, db, TDbWaitDialog::dwQuery);
    db.RunBatch(
        this, sql, [this](TResultSet&& rows) { ShowRows(std::move(rows)); },
        [this](bool complete, std::exception_ptr error) { ShowEnd(complete, error); });
}

// Rows show as they arrive; the columns are sized to the first ones.
void TQueryForm::ShowRows(TResultSet&& rows)
{
    if (FFirstRows) {
        FFirstRows = false;
        Query->SetResultSet(std::move(rows));
        DBGrid->FitColumns();
        if (Query->rowCount() > 0) DBGrid->setCurrentIndex(DataSource->index(0, 0));
    } else {
        Query->AppendRows(std::move(rows));
    }
}

void TQueryForm::ShowEnd(bool complete, std::exception_ptr error)
{
    // Closed while the statement ran: the window is on its way out (deleted
    // once the event loop gets to it), and its wait went with the close.
    if (!FWait) return;
    FRunning = false;
    FWait->Finish();
    FWait.reset();
    try {
        if (error) std::rethrow_exception(error);
        Query->Squeeze();
        if (!complete) {
            mmInfo->setPlainText(StoppedText.arg(Query->rowCount()));
            mmInfo->show();
        }
    } catch (const TDbError& e) {
        mmInfo->setPlainText(e.Message());
        mmInfo->show();
    }
    emit Finished();
}

void TQueryForm::FormKeyDown(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) close();
}

void TQueryForm::closeEvent(QCloseEvent* event)
{
    // A statement still running is cancelled; its end finds the window gone.
    if (FRunning && FDb) FDb->Cancel();
    FRunning = false;
    FWait.reset();
    FormClose();
    QWidget::closeEvent(event);
}

void TQueryForm::FormClose()
{
    Query->SetResultSet({}); // the rows go now; the window follows (WA_DeleteOnClose)
}
