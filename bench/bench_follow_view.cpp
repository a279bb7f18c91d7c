// The window's part of following a growing trace: F5 after 1 MB (or
// --append N bytes) was appended to a large trace, against loading the whole
// file through the window. Run with QT_QPA_PLATFORM=offscreen.
#include "main/mainform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_follow_view FILE [--append BYTES]\n");
        return 2;
    }
    const QString path = args[1];
    qint64 append = qint64(1) << 20;
    const qsizetype at = args.indexOf(QStringLiteral("--append"));
    if (at > 0 && at + 1 < args.size()) append = args[at + 1].toLongLong();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return 1;
    const qint64 size = file.size();
    append = qMin(append, size / 2);
    file.seek(size - append);
    const QByteArray tail = file.read(append);

    TMainForm form;
    form.OnShowMessage = [](const QString& m) { std::printf("message: %s\n", qPrintable(m)); };
    form.show();
    QElapsedTimer t;
    t.start();
    form.LoadLogFile(path);
    const double full = t.nsecsElapsed() / 1e9;

    file.resize(size - append);
    form.LoadLogFile(path);
    file.seek(size - append);
    file.write(tail);
    file.flush();
    t.restart();
    form.ReloadFile();
    const double update = t.nsecsElapsed() / 1e9;
    std::printf(
        "window: whole load %.3f s, F5 after %.3f MB appended %.3f s (%.4f x), %lld events\n", full,
        append / 1048576.0, update, update / full, qint64(form.Log()->Count()));
    return 0;
}
