// SPDX-License-Identifier: GPL-3.0-or-later

// Following a growing trace: the cost of reading 1 MB (or --append N bytes)
// appended to a large trace under follow, against loading the whole file
// again, and against `wc -l` on the whole file as the baseline of the run.
//
// The file's last N bytes stand for what the server appends: the bench cuts
// them off, loads the rest, writes them back and reads them on. The file is
// left as it was.
#include "followbench.h"
#include "tracefollower.h"
#include "traceloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TFollowFile file;
    if (const int failed = file.Open(app.arguments(), "bench_follow")) return failed;
    const QString path = file.Path();
    const qint64 size = file.Size(), append = file.Appended();

    const double wc = WcSeconds(path);
    // The whole file loaded at once, as F5 on a replaced file would.
    QElapsedTimer t;
    t.start();
    qint64 wholeCount = 0;
    {
        const TLoadResult whole = LoadTraceFile(path);
        wholeCount = whole.Log.Count();
    }
    const double full = t.nsecsElapsed() / 1e9;

    file.CutTail();
    TLoadResult r = LoadTraceFile(path);
    TTraceFollower follower;
    follower.Attach(path, r.Log);
    const qint64 before = r.Log.Count();
    const qint64 anonBefore = RssAnonKiB();
    file.WriteTail();
    t.restart();
    QString error;
    const TFollowChange change = follower.Update(r.Log, error);
    const double update = t.nsecsElapsed() / 1e9;
    const qint64 anonAfter = RssAnonKiB();

    std::printf("file %.1f MB, appended %.3f MB\n", size / 1048576.0, append / 1048576.0);
    std::printf("wc -l (best of 3)          %8.3f s\n", wc);
    std::printf("full load                  %8.3f s  = %.2f x wc -l, %lld events\n", full,
                wc > 0 ? full / wc : 0.0, qint64(wholeCount));
    std::printf("follow update              %8.4f s  = %.4f x wc -l, %.4f x full load, "
                "%s, %lld new events\n",
                update, wc > 0 ? update / wc : 0.0, full > 0 ? update / full : 0.0,
                change == fcAppended ? "appended" : "NOT appended", r.Log.Count() - before);
    std::printf("events after update %lld (whole load %lld): %s\n", qint64(r.Log.Count()),
                qint64(wholeCount), r.Log.Count() == wholeCount ? "same" : "DIFFERENT");
    std::printf("private memory (RssAnon) %.1f MB before the update, %.1f MB after\n",
                anonBefore / 1024.0, anonAfter / 1024.0);
    return r.Log.Count() == wholeCount && change == fcAppended ? 0 : 1;
}
