#include "longwork.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Time between two looks at the window once the progress shows.
constexpr qint64 KLookMs = 100;

} // namespace

TLongWork::TLongWork(QString what, std::function<void(const QString&)> show, int delayMs,
                     unsigned callsPerLook)
    : FWhat(std::move(what)), FShow(std::move(show)), FNextLook(delayMs),
      FCallsPerLook(qMax(1u, callsPerLook))
{
    FClock.start();
}

TLongWork::~TLongWork()
{
    if (FShown) qApp->removeEventFilter(this);
}

bool TLongWork::Going(double done)
{
    // Reading the clock costs more than a step of most work.
    if (FStopped) return false;
    if (FCalls++ % FCallsPerLook != 0) return true;
    if (FClock.elapsed() >= FNextLook) Look(done);
    return !FStopped;
}

void TLongWork::Look(double done)
{
    if (!FShown) {
        FShown = true;
        // Installed only now, while a key press that started the work may be
        // on its way: from here on presses are the work's to judge.
        qApp->installEventFilter(this);
    }
    const int percent = qBound(0, int(done * 100), 100);
    if (percent != FLastPercent) {
        FLastPercent = percent;
        FShow(QStringLiteral("%1: %2 % (Esc — прервать)").arg(FWhat).arg(percent));
    }
    QCoreApplication::processEvents();
    FNextLook = FClock.elapsed() + KLookMs;
}

bool TLongWork::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) FStopped = true;
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Close:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    // Timers and file notices wait too: they come again once the work is
    // done, and nothing changes what the work walks through meanwhile.
    case QEvent::Timer:
    case QEvent::SockAct:
        return true;
    default:
        return false;
    }
}
