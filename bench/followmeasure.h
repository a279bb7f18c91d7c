#pragma once

// What the follow benches measure besides their own times: private memory
// and the run's baseline.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>

// Anonymous resident memory (kB): the mapped file's own pages are not in it.
inline qint64 RssAnonKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ')[0].toLongLong();
    return -1;
}

// `wc -l` on the file, best of 3: the baseline of the run.
inline double WcSeconds(const QString& path)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess wc;
        wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
        if (!wc.waitForFinished(-1)) return -1;
        const double s = t.nsecsElapsed() / 1e9;
        if (best < 0 || s < best) best = s;
    }
    return best;
}
