// SPDX-License-Identifier: GPL-3.0-or-later

// rtigen: writes a large realistic trace, or a deliberately broken one, for
// benchmarks and robustness checks. The same seed gives the same file.

#include "eventgenerator.h"
#include "nastywriter.h"
#include "textbuilder.h"
#include "tracewriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// "1G", "500M", "64K" or plain bytes.
std::optional<qint64> ParseSize(QString text)
{
    // The suffix is case-insensitive and multiplies by a power of 1024: "64k" gives 64 × 1024 =
    // 65,536. A bare suffix leaves empty text, which toLongLong rejects.
    qint64 unit = 1;
    const QChar last = text.isEmpty() ? QChar() : text.back().toUpper();
    if (last == u'K' || last == u'M' || last == u'G') {
        unit = last == u'K' ? 1LL << 10 : last == u'M' ? 1LL << 20 : 1LL << 30;
        text.chop(1);
    }
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // Overflow is checked by division rather than multiplication: with G, any n above max/2^30
    // (about 8.6 billion) is refused, as is a negative n.
    if (!ok || n < 0 || n > std::numeric_limits<qint64>::max() / unit) return std::nullopt;
    return n * unit;
}

// Only these exact lower-case names match, so "UTF8BOM" fails.
std::optional<TEncoding> ParseEncoding(const QString& text)
{
    if (text == u"cp1251") return enCp1251;
    if (text == u"utf8bom") return enUtf8Bom;
    if (text == u"utf16le") return enUtf16Le;
    return std::nullopt;
}

// A Size or Events of 0 means no limit of that kind; ParseOptions demands at least one of them
// unless Nasty is set.
struct TOptions
{
    qint64 Size = 0;
    qint64 Events = 0;
    quint64 Seed = 1;
    TEncoding Encoding = enCp1251;
    bool Short = false;
    QString Out;
    QString Nasty;
};

// Every error of the tool exits with code 2; std::exit does not unwind the caller's stack.
[[noreturn]] void Fail(const QString& message)
{
    QTextStream(stderr) << "rtigen: " << message << Qt::endl;
    std::exit(2);
}

TOptions ParseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Writes a large realistic .rti trace (deterministic by seed), or with --nasty one of "
        u"the files that test a reader's limits."_s);
    parser.addHelpOption();
    parser.addOptions({
        {u"size"_s, u"Stop once the file holds this many bytes: 1G, 500M, 64K or N."_s, u"size"_s},
        {u"events"_s, u"Stop after this many events."_s, u"n"_s},
        {u"seed"_s, u"Seed of the generator (default 1)."_s, u"s"_s, u"1"_s},
        {u"encoding"_s, u"cp1251 (no mark, default), utf8bom or utf16le."_s, u"name"_s,
         u"cp1251"_s},
        {u"profile"_s, u"default (about 560 bytes per event) or short (about 200)."_s, u"name"_s,
         u"default"_s},
        {u"out"_s, u"The file to write."_s, u"file"_s},
        {u"nasty"_s,
         u"Write a broken file instead: "_s + TNastyWriter::Kinds().join(u", ") +
             u". --size sets its bulk where it has one."_s,
         u"kind"_s},
    });
    // process handles --help and unknown options itself and exits the program in those cases.
    parser.process(app);

    TOptions options;
    options.Out = parser.value(u"out"_s);
    if (options.Out.isEmpty()) Fail(u"--out is required"_s);
    if (parser.isSet(u"size"_s)) {
        const auto size = ParseSize(parser.value(u"size"_s));
        if (!size) Fail(u"bad --size"_s);
        options.Size = *size;
    }
    if (parser.isSet(u"events"_s)) {
        bool ok = false;
        options.Events = parser.value(u"events"_s).toLongLong(&ok);
        if (!ok || options.Events < 0) Fail(u"bad --events"_s);
    }
    bool ok = false;
    // --seed has the default "1", so a value is always present and only a non-number fails.
    options.Seed = parser.value(u"seed"_s).toULongLong(&ok);
    if (!ok) Fail(u"bad --seed"_s);
    const auto encoding = ParseEncoding(parser.value(u"encoding"_s));
    if (!encoding) Fail(u"bad --encoding"_s);
    options.Encoding = *encoding;
    const QString profile = parser.value(u"profile"_s);
    if (profile != u"default" && profile != u"short") Fail(u"bad --profile"_s);
    options.Short = profile == u"short";
    options.Nasty = parser.value(u"nasty"_s);
    // With --nasty, Size may stay 0, and each nasty kind then falls back to its own default bulk.
    if (options.Nasty.isEmpty() && options.Size == 0 && options.Events == 0)
        Fail(u"give --size or --events (or --nasty)"_s);
    if (!options.Nasty.isEmpty() && !TNastyWriter::Kinds().contains(options.Nasty))
        Fail(u"unknown --nasty kind"_s);
    return options;
}

qint64 WriteTrace(const TOptions& options, TTraceWriter& out)
{
    // Any encoding other than cp1251 allows characters beyond Windows-1251.
    TEventGenerator generator(options.Seed, options.Encoding != enCp1251, options.Short);
    TTextBuilder batch;
    qint64 events = 0;
    // Both limits may be set, and whichever is reached first stops the loop. It is checked before
    // each event, so a file ends within one event of --size.
    const auto done = [&] {
        return (options.Events > 0 && events >= options.Events) ||
               (options.Size > 0 && out.BytesWritten() >= options.Size);
    };
    // Events go out in batches; the size is checked per event, so a file stops
    // within one event of --size.
    while (!done()) {
        // batch holds one event at a time: it is cleared, filled and written.
        batch.Clear();
        generator.Next(batch);
        ++events;
        out.Write(batch.View());
    }
    return events;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"rtigen"_s);
    const TOptions options = ParseOptions(app);

    try {
        QElapsedTimer timer;
        timer.start();
        TTraceWriter out(options.Out, options.Encoding);
        // -1 marks a nasty run, so the report leaves out the event count.
        qint64 events = -1;
        if (options.Nasty.isEmpty())
            events = WriteTrace(options, out);
        else
            TNastyWriter(out, options.Size).Write(options.Nasty);
        out.Close();

        // At least 1 ms, so the MB/s figure never divides by zero.
        const double seconds = double(std::max<qint64>(timer.elapsed(), 1)) / 1000.0;
        const double mb = double(out.BytesWritten()) / (1 << 20);
        QTextStream report(stdout);
        report << options.Out << ": " << out.BytesWritten() << " bytes";
        if (events >= 0) report << ", " << events << " events";
        report << ", " << QString::number(seconds, 'f', 2) << " s, "
               << QString::number(mb / seconds, 'f', 0) << " MB/s" << Qt::endl;
    } catch (const std::exception& e) {
        // Errors from the writer or generator end with exit code 2, just like bad options.
        Fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
