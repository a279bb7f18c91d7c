// SPDX-License-Identifier: GPL-3.0-or-later

// The window's part of following a growing trace: F5 after 1 MB (or
// --append N bytes) was appended to a large trace, against loading the whole
// file through the window, with `wc -l` on the whole file as the baseline of
// the run. Each is timed in two parts: the window's own work, then the
// tree's layout and first paint that it leaves; of the window's work, the
// rows' insertion (the tree's shape, the model and the view) is also timed
// on its own. Run with QT_QPA_PLATFORM=offscreen. The file is left as it was.
#include "followbench.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "waitload.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// Seconds of the tree's pending layout and one paint.
double LayoutSeconds(TMainForm& form)
{
    QElapsedTimer t;
    t.start();
    form.Tree()->viewport()->repaint();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TFollowFile file;
    if (const int failed = file.Open(app.arguments(), "bench_follow_view")) return failed;
    const QString path = file.Path();
    const qint64 append = file.Appended();

    const double wc = WcSeconds(path);
    TMainForm form;
    form.OnShowMessage = [](const QString& m) { std::printf("message: %s\n", qPrintable(m)); };
    form.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    form.LoadLogFile(path);
    WaitLoaded(form);
    const double load = t.nsecsElapsed() / 1e9;
    const double loadLayout = LayoutSeconds(form);
    const double full = load + loadLayout;

    file.CutTail();
    form.LoadLogFile(path);
    WaitLoaded(form);
    LayoutSeconds(form);
    QApplication::processEvents();
    const qint64 rssBefore = RssAnonKiB();
    int resets = 0, inserts = 0;
    QElapsedTimer inserting;
    qint64 insertNs = 0;
    QObject::connect(form.TreeModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(form.TreeModel(), &QAbstractItemModel::rowsAboutToBeInserted,
                     [&] { inserting.start(); });
    // Connected after the view: this runs once the view has taken the rows.
    QObject::connect(form.TreeModel(), &QAbstractItemModel::rowsInserted, [&] {
        ++inserts;
        insertNs += inserting.nsecsElapsed();
    });
    file.WriteTail();
    t.restart();
    form.ReloadFile();
    const double update = t.nsecsElapsed() / 1e9;
    const double updateLayout = LayoutSeconds(form);
    const qint64 rssAfter = RssAnonKiB();
    std::printf("wc -l: %.3f s; %lld events, %d top-level rows\n", wc, qint64(form.Log()->Count()),
                form.TreeModel()->rowCount());
    std::printf("whole load through the window: %.3f s + layout and paint %.3f s = %.3f s "
                "(%.2f x wc)\n",
                load, loadLayout, full, full / wc);
    std::printf("F5 after %.3f MB appended: %.4f s + layout and paint %.4f s = %.4f s "
                "(%.2f x wc, %.4f x whole load; without the layout %.4f x)\n",
                append / 1048576.0, update, updateLayout, update + updateLayout,
                (update + updateLayout) / wc, (update + updateLayout) / full, update / full);
    std::printf("model resets %d, row insertions %d (%.4f s in the tree, the model and the view); "
                "RssAnon %lld -> %lld KiB\n",
                resets, inserts, insertNs / 1e9, rssBefore, rssAfter);
    return 0;
}
