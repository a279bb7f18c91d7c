// SPDX-License-Identifier: GPL-3.0-or-later

// bench_findall: find all over a large trace, against grep on the same file
// in the same run.
//
// Loads FILE, then for a plain text and a regular expression, each once
// missing and once hitting many events, times the pass over every event
// (Msg and Method, as the search box) and `grep -c` (`grep -cP` for the
// expression) with the same pattern in the file's encoding. The cases take
// turns, three rounds, best of three each, so that a noisy neighbour slows
// them alike. Prints the times, the hits, each time as a multiple of grep's,
// each hit case as a multiple of its miss, and the bytes a hit takes in the
// list that holds it.
//
//   bench_findall FILE [CASE]   (CASE: one case's name, e.g. "regex, hits",
//                                alone and without grep, for a profiler)

#include "findall.h"
#include "traceloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>

namespace {

struct TCase
{
    const char* Name;
    QString Pattern;
    bool Regex;
    const char* GrepOption;
    double Best = 1e9, GrepBest = 1e9;
    size_t Hits = 0, HitBytes = 0;
    QByteArray GrepCount;
};

// One run of grep: its time and the lines it counted.
std::pair<double, QByteArray> Grep(const QString& path, const QString& patternFile,
                                   const char* option, bool utf8)
{
    QProcess grep;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", utf8 ? "C.UTF-8" : "C");
    grep.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    grep.start("grep", {option, "-f", patternFile, path});
    grep.waitForFinished(-1);
    return {t.nsecsElapsed() / 1e9, grep.readAllStandardOutput().trimmed()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 3) {
        std::fprintf(stderr, "usage: bench_findall FILE [CASE]\n");
        return 2;
    }
    const QString path = args[1];
    const QString only = args.size() == 3 ? args[2] : QString();
    const TLoadResult r = LoadTraceFile(path);
    const double gb = double(QFileInfo(path).size()) / 1e9;
    const bool utf8 = r.Log.Encoding() == teUtf8;
    std::printf("%s: %.2f GB, %lld events, %s\n", qPrintable(path), gb, qint64(r.Log.Count()),
                utf8 ? "UTF-8" : "Windows-1251");
    TCase cases[] = {
        {"plain, miss", "zqxjkv", false, "-c"},
        {"plain, hits", QStringLiteral(" мс"), false, "-c"},
        {"regex, miss", "zq[xy]+jkv\\d", true, "-cP"},
        {"regex, hits", QStringLiteral("\\d+ мс"), true, "-cP"},
        // A miss of the hit's shape: PCRE2 tries \d+ at every digit and
        // needs the same last letter, so the two differ only by the hits.
        {"regex, miss \\d", QStringLiteral("\\d+ мкс"), true, "-cP"},
    };
    // The patterns' bytes in files: an argument could not carry Windows-1251.
    std::vector<std::unique_ptr<QTemporaryFile>> patternFiles;
    for (const TCase& c : cases) {
        auto file = std::make_unique<QTemporaryFile>();
        if (!file->open()) return 1;
        file->write(utf8 ? c.Pattern.toUtf8() : QStringEncoder("windows-1251")(c.Pattern));
        file->flush();
        patternFiles.push_back(std::move(file));
    }
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < std::size(cases); ++k) {
            TCase& c = cases[k];
            if (!only.isEmpty() && only != QLatin1String(c.Name)) continue;
            TFindOptions o;
            o.Regex = c.Regex;
            // grep -cP matches case; the plain text folds A-Z as grep -c on
            // a pattern without letters A-Z
            o.MatchCase = c.Regex;
            const TEventMatcher matcher(c.Pattern, o);
            // The hits grow a list as the window's does: what a hit takes
            // is the list's capacity over the hits.
            std::vector<TFindHit> found;
            QElapsedTimer t;
            t.start();
            FindHits(r.Log, 0, quint32(r.Log.Count()), matcher, found, false);
            c.Best = qMin(c.Best, t.nsecsElapsed() / 1e9);
            c.Hits = found.size();
            c.HitBytes = found.capacity() * sizeof(TFindHit);
            if (!only.isEmpty()) continue;
            const auto [grepTime, grepCount] =
                Grep(path, patternFiles[k]->fileName(), c.GrepOption, utf8);
            c.GrepBest = qMin(c.GrepBest, grepTime);
            c.GrepCount = grepCount;
        }
    std::printf("%-14s %10s %8s %7s %8s %8s %7s %7s %7s\n", "case", "hits", "s", "GB/s", "grep s",
                "grep n", "x grep", "x miss", "B/hit");
    for (size_t k = 0; k < std::size(cases); ++k) {
        const TCase& c = cases[k];
        if (!only.isEmpty() && only != QLatin1String(c.Name)) continue;
        const bool hits = k % 2 == 1;
        std::printf("%-14s %10zu %8.3f %7.2f %8.3f %8s %7.2f ", c.Name, c.Hits, c.Best, gb / c.Best,
                    c.GrepBest, c.GrepCount.constData(), c.Best / c.GrepBest);
        if (hits && c.Hits)
            std::printf("%7.2f %7.1f\n", c.Best / cases[k - 1].Best,
                        double(c.HitBytes) / double(c.Hits));
        else
            std::printf("%7s %7s\n", "", "");
    }
    if (only.isEmpty())
        std::printf("regex, hits as a multiple of the miss of its shape: %.2f\n",
                    cases[3].Best / cases[4].Best);
    return 0;
}
