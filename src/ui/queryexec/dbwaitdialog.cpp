// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbwaitdialog.h"
#include "formlook.h"

#include "dbconnection.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString Running(TDbWaitDialog::TWork work)
{
    switch (work) {
    case TDbWaitDialog::dwConnect:
        return QStringLiteral("Идёт подключение к серверу…");
    case TDbWaitDialog::dwProcSource:
        return QStringLiteral("Код процедуры загружается…");
    case TDbWaitDialog::dwQuery:
        // dwQuery, like any value outside the enum, takes the text after the switch.
        break;
    }
    return QStringLiteral("Запрос выполняется…");
}

QString Stopping(TDbWaitDialog::TWork work)
{
    // Only connecting has its own text; fetching a procedure's source is stopped as a query.
    return work == TDbWaitDialog::dwConnect ? QStringLiteral("Подключение прерывается…")
                                            : QStringLiteral("Запрос прерывается…");
}

} // namespace

// While a call runs its first moment, before the dialog shows: Esc cancels
// it, as the dialog's Esc does; other input is dropped, as the dialog would
// keep it from the windows under it.
class TDbWait::TEarlyInput : public QObject
{
public:
    // Filtering the application object sees the events of every window, so none under the coming
    // dialog takes input; the destructor removes the filter, which hands input back.
    explicit TEarlyInput(TDbConnection& db) : FDb(db) { qApp->installEventFilter(this); }
    ~TEarlyInput() override { qApp->removeEventFilter(this); }
    bool Cancelled() const { return FCancelled; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only a plain Esc cancels, and only once; every key press, Esc or not, is swallowed.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !FCancelled) {
                FCancelled = true;
                FDb.Cancel();
            }
            return true;
        }
        case QEvent::ShortcutOverride:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            // Dropping the shortcut override keeps shortcuts from firing; paint, timer and other
            // events pass, so windows still redraw and the show timer still fires.
            return true;
        default:
            return false;
        }
    }

private:
    TDbConnection& FDb;
    bool FCancelled = false;
};

QString TDbWaitDialog::Title(TWork work)
{
    switch (work) {
    case dwConnect:
        return QStringLiteral("Подключение к БД");
    case dwProcSource:
        return QStringLiteral("Получение кода процедуры");
    case dwQuery:
        break;
    }
    return QStringLiteral("Выполнение запроса");
}

TDbWaitDialog::TDbWaitDialog(QWidget* owner, TDbConnection& db, TWork work)
    : QDialog(owner), FDb(db), FWork(work)
{
    setObjectName("DbWaitDialog");
    setWindowTitle(Title(work));
    // With an owner, only its window and that window's parents are blocked; with none, every
    // window is.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    ApplyFormLook(*this);
    lbInfo = new QLabel(Running(work), this);
    btnCancel = new QPushButton(QStringLiteral("Прервать"), this);
    btnCancel->setObjectName("btnCancel");
    connect(btnCancel, &QPushButton::clicked, this, &TDbWaitDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbInfo);
    layout->addLayout(buttons);
    // Sized to its content, at least 260 pixels wide, and not resizable.
    setFixedSize(sizeHint().expandedTo(QSize(260, 0)));
}

void TDbWaitDialog::reject()
{
    // QDialog::reject is not called, so the dialog stays open; TDbWait removes it once the call
    // has ended.
    FDb.Cancel();
    ShowCancelling();
}

void TDbWaitDialog::ShowCancelling()
{
    lbInfo->setText(Stopping(FWork));
    btnCancel->setEnabled(false);
}

TDbWait::TDbWait(QWidget* owner, TDbConnection& db, TDbWaitDialog::TWork work)
    : FOwner(owner), FDb(db), FWork(work), FInput(std::make_unique<TEarlyInput>(db))
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Records the pushed cursor so that Clear pops it once, however often Clear runs.
    FCursor = true;
    // A quick call ends before anything shows.
    FShow.setSingleShot(true);
    FShow.callOnTimeout([this] { ShowDialog(); });
    FShow.start(TDbWaitDialog::ShowAfterMs);
}

TDbWait::~TDbWait()
{
    Clear();
}

void TDbWait::ShowDialog()
{
    // Read before the filter goes; an Esc already pressed opens the dialog in its cancelling
    // state, its button disabled.
    const bool cancelled = FInput->Cancelled();
    FInput.reset();
    FDialog = new TDbWaitDialog(FOwner, FDb, FWork);
    FDialog->setAttribute(Qt::WA_DeleteOnClose);
    if (cancelled) FDialog->ShowCancelling();
    // open shows the dialog modal and returns at once, without a nested event loop.
    FDialog->open();
}

void TDbWait::Finish()
{
    // Taken before Clear, which deletes the dialog and so empties the pointer.
    const bool shown = !FDialog.isNull();
    Clear();
    // Qt leaves no window active after a modal dialog; give the keys back to
    // the window that waited.
    if (shown && FOwner) FOwner->window()->activateWindow();
}

void TDbWait::Clear()
{
    FShow.stop();
    FInput.reset();
    // The QPointer is null once the dialog is deleted, so a second Clear, as from the destructor
    // after Finish, deletes nothing.
    if (FDialog) {
        FDialog->hide();
        delete FDialog.data();
    }
    if (FCursor) QApplication::restoreOverrideCursor();
    FCursor = false;
}
