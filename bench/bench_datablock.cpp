// SPDX-License-Identifier: GPL-3.0-or-later

// bench_datablock: the data-block reader and the grid it fills, on messages
// of hostile shapes built in memory.
//
// For each shape: the best of three runs of ReadTableData, the same text
// scanned once for "_" in the same run as the baseline (the reader can do no
// better than look at every character), their ratio, and the peak memory
// that showing the block adds (reading it and handing the table to the
// grid's model) as a multiple of the message's UTF-16 text. Sizes are the
// message length in characters (one byte each in a Windows-1251 trace).
//
//   bench_datablock [--scale F]   (F multiplies every size; default 1)

#include "datablock.h"
#include "loggridmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

qint64 StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ')[0].toLongLong();
    return -1;
}

// Resets the peak resident size, so that VmHWM tells the peak from here on.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

double Best(int runs, const std::function<void()>& fn)
{
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    return best;
}

const QString Title = QStringLiteral("BusinessLog: Data from #T begin\r\n");
const QString End = QStringLiteral("\r\nBusinessLog: Data from #T end\r\n");

QString DataLine(qsizetype chars, const QString& unit)
{
    return QStringLiteral("_|_") + unit.repeated(chars / unit.size());
}

struct TShape
{
    const char* Name;
    QString Msg;
};

QList<TShape> Shapes(double scale)
{
    const auto mb = [scale](double m) { return qsizetype(m * scale * 1024 * 1024); };
    const QString oneColumn = Title + QStringLiteral("Table header A:int\r\n");
    QList<TShape> shapes;
    shapes << TShape{"2M values, one column (8 MB)",
                     oneColumn + DataLine(2000000 * 4, QStringLiteral("x_|_")) + End};
    for (const double size : {12.0, 25.0, 50.0})
        shapes << TShape{size == 12.0   ? "\"_|_\" separators, 12 MB"
                         : size == 25.0 ? "\"_|_\" separators, 25 MB"
                                        : "\"_|_\" separators, 50 MB",
                         oneColumn + DataLine(mb(size), QStringLiteral("_|_")) + End};
    shapes << TShape{"\"^\" separators, 50 MB",
                     oneColumn + DataLine(mb(50), QStringLiteral("^")) + End};
    QString headers = Title;
    const QString header = QStringLiteral("Table header ") + QStringLiteral("_|_").repeated(50000);
    for (int i = 0; i < 200; ++i)
        headers += header + QStringLiteral("\r\n");
    shapes << TShape{"200 headers of 50000 items (30 MB)", headers + End};
    return shapes;
}

void Measure(const TShape& shape)
{
    const QString& msg = shape.Msg;
    qsizetype sink = 0;

    // The peak of showing the block: read, then moved into the grid's model.
    // Measured first, with the heap given back, so that no memory freed by
    // an earlier run hides in the figure.
    malloc_trim(0);
    const qint64 before = StatusKiB("VmRSS:");
    ResetPeak();
    {
        TLogGridModel model;
        model.SetTable(ReadTableData(msg));
        sink += model.RowCount();
    }
    const qint64 peak = StatusKiB("VmHWM:") - before;
    const double scan = Best(3, [&] { sink += std::count(msg.cbegin(), msg.cend(), u'_'); });
    const double read = Best(3, [&] { sink += ReadTableData(msg).RowCount(); });
    const double textKiB = double(msg.size()) * 2 / 1024;

    std::printf("%-36s %9.1f MB  read %7.3f s  scan %7.4f s  ratio %6.1f  peak +%7.1f MB"
                " = %4.2f x text\n",
                shape.Name, double(msg.size()) / 1024 / 1024, read, scan, read / scan,
                double(peak) / 1024, double(peak) / textKiB);
    std::fflush(stdout);
    if (sink == -1) std::puts("");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double scale = 1;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--scale"));
        at > 0 && at + 1 < args.size())
        scale = args[at + 1].toDouble();
    std::printf("text as UTF-16 in memory; peak = what showing the block adds\n");
    for (const TShape& shape : Shapes(scale))
        Measure(shape);
    return 0;
}
