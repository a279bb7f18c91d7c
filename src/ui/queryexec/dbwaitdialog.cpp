#include "dbwaitdialog.h"
#include "formlook.h"

#include "dbconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TDbWaitDialog::TDbWaitDialog(QWidget* owner, TDbConnection& db) : QDialog(owner), FDb(db)
{
    setObjectName("DbWaitDialog");
    setWindowTitle(QStringLiteral("Выполнение запроса"));
    setWindowModality(Qt::ApplicationModal);
    ApplyFormLook(*this);
    lbInfo = new QLabel(QStringLiteral("Запрос выполняется…"), this);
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
    lbInfo->setText(QStringLiteral("Запрос прерывается…"));
    btnCancel->setEnabled(false);
}

void TDbWaitDialog::Wait(QWidget* owner, TDbConnection& db, const std::function<bool()>& done)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    {
        // A quick statement ends before anything shows.
        QEventLoop loop;
        QTimer poll;
        QElapsedTimer shown;
        shown.start();
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || shown.hasExpired(ShowAfterMs)) loop.quit();
        });
        poll.start(5);
        if (!done()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!done()) {
        TDbWaitDialog dialog(owner, db);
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
