// SPDX-License-Identifier: GPL-3.0-or-later

// A file manager's part in a drag: a small window that, when dragged from,
// offers one local file as a URL through the X server's drag protocol.
//
// Usage: e2e_dragsource FILE X Y   (the window's place on the screen)
//        e2e_dragsource --clipboard  (prints the clipboard text's length and
//                                     its last 16 characters, and ends)
//        e2e_dragsource --probe TEXT SECONDS  (asks the clipboard's owner for
//            its text every 20 ms for that long; prints how many answers were
//            TEXT and the longest wait for one, in ms)
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class TDragSource : public QWidget
{
public:
    explicit TDragSource(const QString& path) : FPath(path)
    {
        setWindowTitle(QStringLiteral("e2e-dragsource"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { FPressed = event->position().toPoint(); }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || FDragging) return;
        if ((event->position().toPoint() - FPressed).manhattanLength() <
            QApplication::startDragDistance())
            return;
        FDragging = true;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(FPath)});
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("drop action %d\n", int(action));
        std::fflush(stdout);
        FDragging = false;
    }

private:
    QString FPath;
    QPoint FPressed;
    bool FDragging = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QStringLiteral("--clipboard")) {
        const QString text = QApplication::clipboard()->text();
        std::printf("%lld %s\n", qlonglong(text.size()), qPrintable(text.right(16)));
        return 0;
    }
    if (args.size() == 4 && args[1] == QStringLiteral("--probe")) {
        // Each read is a round trip to the owner: it is answered only when
        // the owner's event loop turns.
        QElapsedTimer run, one;
        run.start();
        int answers = 0;
        double longest = 0;
        while (run.elapsed() < qint64(args[3].toDouble() * 1000)) {
            one.start();
            answers += QApplication::clipboard()->text() == args[2];
            longest = qMax(longest, one.nsecsElapsed() / 1e6);
            QThread::msleep(20);
        }
        std::printf("%d %.0f\n", answers, longest);
        return 0;
    }
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: e2e_dragsource FILE X Y\n");
        return 2;
    }
    TDragSource source(args[1]);
    source.setGeometry(args[2].toInt(), args[3].toInt(), 160, 80);
    source.show();
    return app.exec();
}
