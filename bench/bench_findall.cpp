// SPDX-License-Identifier: GPL-3.0-or-later

// bench_findall: find all over a large trace, against grep on the same file
// in the same run.
//
// Loads FILE, then for a plain text and a regular expression, each once
// missing and once hitting many events, times the pass over every event
// (Msg and Method, as the search box) and `grep -c` (`grep -cP` for the
// expression) with the same pattern in the file's encoding. Prints the
// times, the hits and each time as a multiple of grep's.
//
//   bench_findall FILE

#include "findall.h"
#include "traceloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <cstdio>

namespace {

struct TCase
{
    const char* Name;
    QString Pattern;
    bool Regex;
    const char* GrepOption;
};

// grep's best time of three, and the lines it counted.
std::pair<double, QByteArray> Grep(const QString& path, const QByteArray& pattern,
                                   const char* option, bool utf8)
{
    // The pattern's bytes in a file: an argument could not carry Windows-1251.
    QTemporaryFile file;
    if (!file.open()) return {0, "?"};
    file.write(pattern);
    file.flush();
    double best = 1e9;
    QByteArray count;
    for (int run = 0; run < 3; ++run) {
        QProcess grep;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", utf8 ? "C.UTF-8" : "C");
        grep.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        grep.start("grep", {option, "-f", file.fileName(), path});
        grep.waitForFinished(-1);
        best = qMin(best, t.nsecsElapsed() / 1e9);
        count = grep.readAllStandardOutput().trimmed();
    }
    return {best, count};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: bench_findall FILE\n");
        return 2;
    }
    const QString path = app.arguments()[1];
    const TLoadResult r = LoadTraceFile(path);
    const double gb = double(QFileInfo(path).size()) / 1e9;
    const bool utf8 = r.Log.Encoding() == teUtf8;
    std::printf("%s: %.2f GB, %lld events, %s\n", qPrintable(path), gb, qint64(r.Log.Count()),
                utf8 ? "UTF-8" : "Windows-1251");
    const TCase cases[] = {
        {"plain, miss", "zqxjkv", false, "-c"},
        {"plain, hits", QStringLiteral(" мс"), false, "-c"},
        {"regex, miss", "zq[xy]+jkv\\d", true, "-cP"},
        {"regex, hits", QStringLiteral("\\d+ мс"), true, "-cP"},
    };
    std::printf("%-12s %10s %9s %10s %9s %8s %7s\n", "case", "hits", "s", "GB/s", "grep s",
                "grep n", "x grep");
    for (const TCase& c : cases) {
        TFindOptions o;
        o.Regex = c.Regex;
        o.MatchCase = c.Regex; // grep -cP matches case; the plain text folds A-Z as grep -c on
                               // a pattern without letters A-Z
        const TEventMatcher matcher(c.Pattern, o);
        double best = 1e9;
        size_t hits = 0;
        for (int run = 0; run < 3; ++run) {
            std::vector<TFindHit> found;
            QElapsedTimer t;
            t.start();
            FindHits(r.Log, 0, quint32(r.Log.Count()), matcher, found, false);
            best = qMin(best, t.nsecsElapsed() / 1e9);
            hits = found.size();
        }
        const QByteArray bytes =
            utf8 ? c.Pattern.toUtf8() : QStringEncoder("windows-1251")(c.Pattern);
        const auto [grepTime, grepCount] = Grep(path, bytes, c.GrepOption, utf8);
        std::printf("%-12s %10zu %9.3f %10.2f %9.3f %8s %7.2f\n", c.Name, hits, best, gb / best,
                    grepTime, grepCount.constData(), best / grepTime);
        std::fflush(stdout);
    }
    return 0;
}
