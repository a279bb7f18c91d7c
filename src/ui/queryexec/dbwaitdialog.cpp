// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbwaitdialog.h"
#include "formlook.h"

#include "dbconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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
        break;
    }
    return QStringLiteral("Запрос выполняется…");
}

QString Stopping(TDbWaitDialog::TWork work)
{
    return work == TDbWaitDialog::dwConnect ? QStringLiteral("Подключение прерывается…")
                                            : QStringLiteral("Запрос прерывается…");
}

// While a call runs its first moment, before the dialog shows: Esc cancels
// it, as the dialog's Esc does; other input is dropped, as the dialog would
// keep it from the windows under it.
class TEarlyInput : public QObject
{
public:
    explicit TEarlyInput(TDbConnection& db) : FDb(db) { qApp->installEventFilter(this); }
    ~TEarlyInput() override { qApp->removeEventFilter(this); }
    bool Cancelled() const { return FCancelled; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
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
            return true;
        default:
            return false;
        }
    }

private:
    TDbConnection& FDb;
    bool FCancelled = false;
};

} // namespace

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
    setFixedSize(sizeHint().expandedTo(QSize(260, 0)));
}

void TDbWaitDialog::reject()
{
    FDb.Cancel();
    ShowCancelling();
}

void TDbWaitDialog::ShowCancelling()
{
    lbInfo->setText(Stopping(FWork));
    btnCancel->setEnabled(false);
}

void TDbWaitDialog::Wait(QWidget* owner, TDbConnection& db, TWork work,
                         const std::function<bool()>& done)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    bool cancelled = false;
    {
        // A quick statement ends before anything shows.
        const TEarlyInput input(db);
        QEventLoop loop;
        QTimer poll;
        QElapsedTimer shown;
        shown.start();
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || shown.hasExpired(ShowAfterMs)) loop.quit();
        });
        poll.start(5);
        if (!done()) loop.exec();
        cancelled = input.Cancelled();
    }
    if (!done()) {
        TDbWaitDialog dialog(owner, db, work);
        if (cancelled) dialog.ShowCancelling();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
            if (done()) dialog.done(QDialog::Accepted);
        });
        poll.start(10);
        dialog.exec();
        // Qt leaves no window active after a modal dialog; give the keys
        // back to the window that waited.
        if (owner) owner->window()->activateWindow();
    }
    QApplication::restoreOverrideCursor();
}
