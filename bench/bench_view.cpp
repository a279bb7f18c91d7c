// SPDX-License-Identifier: GPL-3.0-or-later

// bench_view: how the main window's event view copes with a large trace.
//
// Loads one file into a real main window (offscreen) and times: the rebuild
// of the view with all events and with a type filter, the first paint,
// scrolling to the end, expand all and collapse all, a search that finds
// nothing (from the first row, forward), the full tree walk that a search
// does when the text occurs only behind it, and Alt+Down across a view where
// every row exists. Reports the
// memory the view adds per picked event.
//
// bench_view --pane: focusing events of every shape in the detail pane (one
// line of 1, 10 and 50 MB, the last also in UTF-16 and Windows-1251, 100000
// short lines, alone and before one of 10 MB, a block of 100000 rows), each
// from a trace of its own written to a scratch folder, with the pane's paint,
// a search that lands in the last bytes of the event, and private memory.

#include "filter/filterform.h"
#include "main/logtreemodel.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "orvoapplication.h"
#include "waitload.h"

#include "synedit.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

namespace {

qint64 StatusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ')[0].toLongLong();
    return -1;
}

qint64 RssKiB()
{
    return StatusKiB("VmRSS:");
}

// Private memory: the mapped trace is not in it.
qint64 AnonKiB()
{
    return StatusKiB("RssAnon:");
}

template <typename Fn> double Time(Fn&& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e9;
}

void Report(const char* what, double seconds, const QString& extra = {})
{
    std::printf("%-34s %9.4f s  %s\n", what, seconds, qPrintable(extra));
    std::fflush(stdout);
}

enum TBenchEncoding { beUtf8, beUtf16, beAnsi };

// A trace of two events: the shape's message, then a short one to start on;
// UTF-8 with its mark, UTF-16 LE with its mark, or Windows-1251 (no mark).
QByteArray PaneTrace(const QByteArray& msg, TBenchEncoding encoding = beUtf8)
{
    QByteArray out;
    const auto event = [&](int num, const QByteArray& body) {
        const QByteArray arg = "@nestlevel=1@ \r\n";
        const QByteArray m = body + "\r\n";
        // The lengths count UTF-16 units; the bodies are ASCII.
        out += "2026-03-14 10:22:31.123\tINFO\tT\tC\tm\t12\t" + QByteArray::number(num) + "\tS\t" +
               QByteArray::number(arg.size()) + "\t" + QByteArray::number(m.size()) + "\r\n" + arg +
               m;
    };
    event(0, "select 1");
    event(1, msg);
    if (encoding == beAnsi) return out;
    if (encoding == beUtf8) return "\xEF\xBB\xBF" + out;
    const QString text = QString::fromLatin1(out);
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

int PaneBench()
{
    QTemporaryDir dir;
    const QByteArray word = "select x1 from t where a = 'abc' and b = 2 ";
    const auto oneLine = [&](qsizetype mb) {
        QByteArray s = word.repeated(mb * 1024 * 1024 / word.size());
        return s + "zqhitqz";
    };
    QByteArray lines;
    for (int i = 0; i < 100000; ++i)
        lines += "select " + QByteArray::number(i) + " from t\r\n";
    lines += "zqhitqz";
    QByteArray block = "BusinessLog: Data from #T begin\r\nTable header A:int_|_B:varchar_|_C\r\n";
    for (int i = 0; i < 100000; ++i)
        block += "_|_" + QByteArray::number(i) + "_|_name " + QByteArray::number(i) + "_|_note\r\n";
    block += "BusinessLog: Data from #T end\r\nzqhitqz";
    struct TShape
    {
        const char* Name;
        QByteArray Msg;
        TBenchEncoding Encoding = beUtf8;
    };
    const QList<TShape> shapes = {
        {"one line of 1 MB", oneLine(1)},
        {"one line of 10 MB", oneLine(10)},
        {"one line of 50 MB", oneLine(50)},
        {"one line of 50 MB, UTF-16", oneLine(50), beUtf16},
        {"one line of 50 MB, Windows-1251", oneLine(50), beAnsi},
        {"100000 short lines", lines},
        {"100000 short lines, then one of 10 MB", lines + "\r\n" + oneLine(10)},
        {"a block of 100000 rows", block},
    };
    for (const auto& [name, msg, encoding] : shapes) {
        const QString path = dir.filePath(QStringLiteral("pane.rti"));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
            f.write(PaneTrace(msg, encoding));
        }
        TMainForm form;
        TFilterForm filter(&form);
        form.SetFilterForm(&filter);
        form.OnShowMessage = [](const QString& m) {
            std::printf("  message: %s\n", qPrintable(m));
        };
        form.resize(1484, 889);
        form.show();
        form.LoadLogFile(path);
        WaitLoaded(form);
        QFile::remove(path);
        std::printf("%s (%.1f MB)\n", name, double(msg.size()) / 1e6);
        // Each time is taken before the figures that follow it are read.
        // The best of three visits; memory as the first leaves it.
        const qint64 before = AnonKiB();
        double focus = 1e100, back = 1e100;
        qint64 held = 0;
        for (int visit = 0; visit < 3; ++visit) {
            focus = qMin(focus, Time([&] {
                             form.Tree()->setCurrentIndex(form.TreeModel()->index(1, 0));
                             form.SynEdit->viewport()->grab();
                         }));
            if (visit == 0) held = AnonKiB() - before;
            back = qMin(back, Time([&] {
                            form.Tree()->setCurrentIndex(form.TreeModel()->index(0, 0));
                            form.SynEdit->viewport()->grab();
                        }));
        }
        // The baseline of the same run: one pass over the message's bytes
        // counting its lines, as wc -l would.
        double pass = 1e100;
        qsizetype sink = 0;
        for (int k = 0; k < 3; ++k)
            pass = qMin(pass, Time([&] { sink += msg.count('\n'); }));
        Report("  focus and paint (best of 3)", focus,
               QString("RssAnon +%1 MB, %2 x a line count of the bytes (%3 s)")
                   .arg(double(held) / 1024, 0, 'f', 1)
                   .arg(focus / pass, 0, 'f', 0)
                   .arg(pass + double(sink % 2) * 0, 0, 'f', 4));
        Report("  back to a short event", back);
        const double search = Time([&] {
            form.FindEvent(QStringLiteral("zqhitqz"), true);
            WaitSearched(form);
            form.SynEdit->viewport()->grab();
        });
        Report("  search landing at its end", search,
               QString("row %1, selected \"%2\"")
                   .arg(form.Tree()->currentIndex().row())
                   .arg(form.SynEdit->selectedText().left(20)));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TOrvoApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_view FILE | bench_view --pane\n");
        return 2;
    }
    if (qstrcmp(argv[1], "--pane") == 0) return PaneBench();
    const QString path = QString::fromLocal8Bit(argv[1]);
    TMainForm form;
    TFilterForm filter(&form);
    form.SetFilterForm(&filter);
    QStringList messages;
    form.OnShowMessage = [&](const QString& m) { messages << m; };
    form.resize(1484, 889);
    form.show();

    const double load = Time([&] {
        form.LoadLogFile(path);
        WaitLoaded(form);
    });
    Report("load (with first rebuild)", load, QString("%1 events").arg(form.Log()->Count()));
    const qsizetype picked = qsizetype(form.Picked().size());

    form.ClearView();
    const qint64 before = RssKiB();
    const double rebuild = Time([&] { form.RebuildView(true); });
    const qint64 after = RssKiB();
    Report("rebuild, all events", rebuild,
           QString("view adds %1 bytes per event")
               .arg(double(after - before) * 1024 / double(qMax<qsizetype>(1, picked)), 0, 'f', 1));

    // Filter out every other type.
    for (int i = 0; i < filter.EvtTypeList->count(); i += 2)
        filter.EvtTypeList->item(i)->setCheckState(Qt::Unchecked);
    const double filtered = Time([&] { form.RebuildView(false); });
    Report("rebuild, filtered", filtered, QString("%1 picked").arg(form.Picked().size()));
    filter.CheckAll(true);
    form.RebuildView(true);

    // The tree paints into a picture made beforehand, as a window paints into
    // its backing store: a fresh pixmap for each paint would time the
    // allocator's page faults, which vary with what the process did before.
    QWidget* viewport = form.Tree()->viewport();
    QPixmap canvas(viewport->size());
    canvas.fill();
    const auto paint = [&] { viewport->render(&canvas); };
    Report("first paint", Time(paint));
    Report("scroll to the end and paint", Time([&] {
               form.Tree()->scrollToBottom();
               paint();
           }));

    // Searches before expanding, as a user would start.
    form.Tree()->setCurrentIndex(form.TreeModel()->index(0, 0));
    messages.clear();
    // The pass runs on a worker: the time is to its end.
    const double miss = Time([&] {
        form.FindEvent(QStringLiteral("zq-no-such-text-qz"), true);
        WaitSearched(form);
    });
    // Msg lies in the file as stored: the rate is given over the whole file.
    const double fileMB = double(QFileInfo(path).size()) / 1e6;
    Report("search, miss (no candidates)", miss,
           QString("%1 MB file, %2 MB/s").arg(fileMB, 0, 'f', 0).arg(fileMB / miss, 0, 'f', 0));

    // A miss whose text does occur, but only before the focused row, walks
    // the whole tree in tree order, creating rows as it goes: time that walk.
    qint64 walked = 0;
    const double walk = Time([&] {
        TLogTreeModel* m = form.TreeModel();
        for (QModelIndex i = m->NextRow({}, true); i.isValid(); i = m->NextRow(i, true))
            ++walked;
    });
    Report("full walk of the tree (search worst case)", walk, QString("%1 rows").arg(walked));

    qint64 expandRows = 0, openRows = 0;
    const qint64 anonBefore = AnonKiB();
    const double expand = Time([&] { form.tbExpandClick(); });
    const qint64 anonAfter = AnonKiB();
    for (QModelIndex i = form.TreeModel()->NextRow({}, false); i.isValid();
         i = form.TreeModel()->NextRow(i, false)) {
        ++expandRows;
        openRows += form.Tree()->isExpanded(i);
    }
    Report("expand all", expand,
           QString("%1 rows (%2 open), private memory +%3 bytes per row")
               .arg(expandRows)
               .arg(openRows)
               .arg(double(anonAfter - anonBefore) * 1024 / double(qMax<qint64>(1, expandRows)), 0,
                    'f', 1));
    Report("paint after expand all", Time(paint));
    form.Tree()->setCurrentIndex(form.TreeModel()->index(0, 0));
    Report("Alt+Down over all existing rows", Time([&] { form.GotoMarkedEvent(false); }));
    Report("collapse all", Time([&] { form.tbCollapseClick(); }));
    Report("paint after collapse all", Time(paint));
    return 0;
}
