// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the two follow benches share: the trace they work on, whose last
// bytes stand for what the server appends, and what they measure besides
// their own times.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>

// FILE [--append BYTES]: the trace, open for writing, and its last BYTES
// (1 MB by default, at most half the file), which the bench cuts off and
// then writes back. The file is left as it was.
class TFollowFile
{
public:
    // 0 when the file is open, else the bench's exit code (said why).
    int Open(const QStringList& args, const char* bench)
    {
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: %s FILE [--append BYTES]\n", bench);
            return 2;
        }
        qint64 append = qint64(1) << 20;
        const qsizetype at = args.indexOf(QStringLiteral("--append"));
        if (at > 0 && at + 1 < args.size()) append = args[at + 1].toLongLong();
        FFile.setFileName(args[1]);
        if (!FFile.open(QIODevice::ReadWrite)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(args[1]));
            return 1;
        }
        FSize = FFile.size();
        FFile.seek(FSize - qMin(append, FSize / 2));
        FTail = FFile.read(qMin(append, FSize / 2));
        return 0;
    }

    QString Path() const { return FFile.fileName(); }
    qint64 Size() const { return FSize; }
    qint64 Appended() const { return FTail.size(); }
    void CutTail() { FFile.resize(FSize - FTail.size()); }
    void WriteTail()
    {
        FFile.seek(FSize - FTail.size());
        FFile.write(FTail);
        FFile.flush();
    }

private:
    QFile FFile;
    qint64 FSize = 0;
    QByteArray FTail;
};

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
