// SPDX-License-Identifier: GPL-3.0-or-later

// bench_dbfetch: how fast a large query result shows, and what it costs in
// memory, against tsql fetching the same rows from the same server.
//
// Starts the test server (tdstestserver) as a process of its own, then in
// turns: tsql reading the result to /dev/null (the baseline), and the query
// window of the viewer (offscreen) running the same statement until every
// row is in its grid. Reports the wall time and the CPU time of each (the
// server's own work is in neither CPU figure), their ratios, and the private
// memory (RssAnon) the result adds to the viewer, per row, after the fetch
// and at its peak.

#include "dbconnection.h"
#include "orvoapplication.h"
#include "queryexec/queryform.h"
#include "resulttablemodel.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

namespace {

qint64 RssAnonKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ')[0].toLongLong();
    return -1;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TRun
{
    double Wall = 0;
    double Cpu = 0;
};

TRun RunTsql(quint16 port, const QString& sql, qint64 rows)
{
    QProcess tsql;
    tsql.setStandardOutputFile(QProcess::nullDevice());
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    tsql.start(QStringLiteral("tsql"), {"-H", "127.0.0.1", "-p", QString::number(port), "-U",
                                        "user", "-P", "pass", "-D", "orvo"});
    tsql.write((sql + "\ngo\n").toUtf8());
    tsql.closeWriteChannel();
    if (!tsql.waitForFinished(600000)) qFatal("tsql did not finish");
    TRun run{double(clock.nsecsElapsed()) / 1e9, CpuSeconds(RUSAGE_CHILDREN) - cpu};
    Q_UNUSED(rows);
    return run;
}

struct TViewerRun : TRun
{
    qint64 Rows = 0;
    qint64 HeldKiB = 0;
    qint64 PeakKiB = 0;
};

TViewerRun RunViewer(TDbConnection& db, const QString& sql)
{
    const qint64 before = RssAnonKiB();
    std::atomic<bool> sampling = true;
    std::atomic<qint64> peak = before;
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max<qint64>(peak, RssAnonKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    TViewerRun run;
    auto* form = new TQueryForm(nullptr);
    form->show();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    {
        QEventLoop ended;
        QObject::connect(form, &TQueryForm::Finished, &ended, &QEventLoop::quit);
        form->Open(db, sql);
        ended.exec();
    }
    QCoreApplication::processEvents(); // the grid paints its rows
    run.Wall = double(clock.nsecsElapsed()) / 1e9;
    run.Cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    run.Rows = form->Query->rowCount();
    run.HeldKiB = RssAnonKiB() - before;
    sampling = false;
    sampler.join();
    run.PeakKiB = peak - before;
    if (form->mmInfo->isVisible()) qWarning("%s", qPrintable(form->mmInfo->toPlainText()));
    delete form;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TOrvoApplication app(argc, argv);
    QCommandLineParser args;
    args.addOptions({
        {"rows", "Rows in the result (default 1000000).", "n", "1000000"},
        {"runs", "Runs of each, best taken (default 3).", "n", "3"},
        {"server", "The test server program.", "path", QStringLiteral(ORVO_TDS_SERVER)},
    });
    args.process(app);
    const qint64 rows = args.value("rows").toLongLong();
    const int runs = std::max(1, args.value("runs").toInt());

    QProcess server;
    server.start(args.value("server"), {"--port", "0"});
    if (!server.waitForReadyRead(10000)) qFatal("the test server did not start");
    const QString banner = QString::fromUtf8(server.readLine());
    const auto port =
        quint16(QRegularExpression(QStringLiteral(",(\\d+)")).match(banner).captured(1).toUInt());
    if (port == 0) qFatal("no port in: %s", qPrintable(banner));

    // A few short columns, as a typical listing has.
    const QString sql = QStringLiteral("with recursive r(n) as (select 1 union all select n + 1 "
                                       "from r where n < %1) select n, 'row ' || n as name, "
                                       "n * 2.5 as f from r")
                            .arg(rows);
    std::printf("%lld rows of (int, nvarchar, float) from the test server on port %u\n",
                qlonglong(rows), unsigned(port));

    TDbConnection db;
    {
        QEventLoop ended;
        db.Open(&ended, QStringLiteral("127.0.0.1,%1").arg(port), "orvo", "user", "pass",
                [&ended](std::exception_ptr error) {
                    if (error) qFatal("the connect failed");
                    ended.quit();
                });
        ended.exec();
    }
    TRun tsql{1e9, 1e9};
    TViewerRun viewer;
    viewer.Wall = viewer.Cpu = 1e9;
    for (int i = 0; i < runs; ++i) {
        const TRun t = RunTsql(port, sql, rows);
        const TViewerRun v = RunViewer(db, sql);
        std::printf("run %d: tsql %.3f s (cpu %.3f s), viewer %.3f s (cpu %.3f s), %lld rows, "
                    "held %.1f MB, peak %.1f MB\n",
                    i + 1, t.Wall, t.Cpu, v.Wall, v.Cpu, qlonglong(v.Rows), v.HeldKiB / 1024.0,
                    v.PeakKiB / 1024.0);
        std::fflush(stdout);
        tsql.Wall = std::min(tsql.Wall, t.Wall);
        tsql.Cpu = std::min(tsql.Cpu, t.Cpu);
        viewer.Wall = std::min(viewer.Wall, v.Wall);
        viewer.Cpu = std::min(viewer.Cpu, v.Cpu);
        // Memory from the first run: later ones reuse what it freed.
        if (i == 0) {
            viewer.Rows = v.Rows;
            viewer.HeldKiB = v.HeldKiB;
            viewer.PeakKiB = v.PeakKiB;
        }
    }
    std::printf("best: tsql %.3f s, viewer %.3f s: ratio %.2f by wall time; cpu tsql %.3f s, "
                "viewer %.3f s: ratio %.2f\n",
                tsql.Wall, viewer.Wall, viewer.Wall / tsql.Wall, tsql.Cpu, viewer.Cpu,
                viewer.Cpu / tsql.Cpu);
    std::printf("viewer memory for the result (first run): %.1f bytes a row held, %.1f at the "
                "peak\n",
                viewer.HeldKiB * 1024.0 / double(viewer.Rows),
                viewer.PeakKiB * 1024.0 / double(viewer.Rows));
    server.terminate();
    server.waitForFinished();
    return 0;
}
