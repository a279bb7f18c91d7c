// SPDX-License-Identifier: GPL-3.0-or-later

// Opening a trace through the main window, as the user does: the time to the
// first rows (and their paint), to the end of the read, the window's longest
// stall while the file streams in, and private memory; against
// `rtidump --summary` (the reader alone) and `wc -l` on the same file in the
// same run. Run with QT_QPA_PLATFORM=offscreen, or on a display.
//   bench_open FILE [--runs N]
#include "followbench.h"
#include "main/logtreemodel.h"
#include "main/logtreeview.h"
#include "main/mainform.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {

// The reader alone, best of runs.
double ReaderSeconds(const QString& path, int runs)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess dump;
        dump.start(QStringLiteral(ORVO_RTIDUMP), {QStringLiteral("--summary"), path});
        if (!dump.waitForFinished(-1)) return -1;
        const double s = t.nsecsElapsed() / 1e9;
        if (best < 0 || s < best) best = s;
    }
    return best;
}

struct TOpen
{
    double First = -1; // the first rows shown and painted
    double Whole = -1; // the file read, its rows shown
    double Stall = 0;  // the longest the window's event loop did not turn, ms
    qint64 PeakAnonKiB = 0, AfterAnonKiB = 0;
    qint64 Events = 0;
};

TOpen OpenOnce(const QString& path)
{
    TOpen r;
    TMainForm form;
    form.OnShowMessage = [](const QString& m) { std::printf("message: %s\n", qPrintable(m)); };
    form.show();
    QApplication::processEvents();
    QElapsedTimer t, tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        r.Stall = qMax(r.Stall, tick.nsecsElapsed() / 1e6);
        tick.restart();
        r.PeakAnonKiB = qMax(r.PeakAnonKiB, RssAnonKiB());
    });
    QObject::connect(&form, &TMainForm::LoadPieceShown, [&] {
        if (r.First >= 0 || form.TreeModel()->rowCount() == 0) return;
        form.Tree()->viewport()->repaint();
        r.First = t.nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    QObject::connect(&form, &TMainForm::LoadFinished, &loop, &QEventLoop::quit);
    t.start();
    tick.start();
    probe.start();
    form.LoadLogFile(path);
    if (form.IsLoading()) loop.exec();
    form.Tree()->viewport()->repaint();
    r.Whole = t.nsecsElapsed() / 1e9;
    probe.stop();
    r.AfterAnonKiB = RssAnonKiB();
    r.Events = form.Log()->Count();
    return r;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: bench_open FILE [--runs N]\n", stderr);
        return 2;
    }
    const QString path = args[1];
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    const int runs = at > 0 && at + 1 < args.size() ? qMax(1, args[at + 1].toInt()) : 3;
    const double mb = QFileInfo(path).size() / 1048576.0;

    const double wc = WcSeconds(path);
    const double reader = ReaderSeconds(path, runs);
    TOpen best;
    double worstStall = 0;
    for (int i = 0; i < runs; ++i) {
        const TOpen r = OpenOnce(path);
        worstStall = qMax(worstStall, r.Stall);
        if (best.Whole < 0 || r.Whole < best.Whole) best = r;
    }
    std::printf("%s: %.0f MB, %lld events\n", qPrintable(QFileInfo(path).fileName()), mb,
                best.Events);
    std::printf("wc -l %.3f s; rtidump --summary %.3f s (%.2f x wc)\n", wc, reader, reader / wc);
    std::printf("through the window (best of %d): first rows %.3f s; whole %.3f s "
                "(%.2f x wc, %.2f x the reader)\n",
                runs, best.First, best.Whole, best.Whole / wc, best.Whole / reader);
    std::printf("longest stall of the window: %.1f ms (worst of the runs)\n", worstStall);
    std::printf("RssAnon: peak %.0f MB (%.3f x the file), after %.0f MB (%.3f x)\n",
                best.PeakAnonKiB / 1024.0, best.PeakAnonKiB / 1024.0 / mb,
                best.AfterAnonKiB / 1024.0, best.AfterAnonKiB / 1024.0 / mb);
    return 0;
}
