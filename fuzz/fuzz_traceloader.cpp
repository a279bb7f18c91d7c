// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzzes the whole reader on bytes in memory: decoding (with or without a
// byte-order mark), lines, headers, events, the type list, the accessors of
// every event, and the data-block reader on each table event's message, as
// the viewer would call them. Besides the sanitizers, it checks that every
// event's text lies in the log's text, that Arg and Msg lie in it, that
// searching Msg where it is stored finds what searching the decoded Msg does,
// and that one pass and two halves both give what the plain twin of the
// format's rules gives, read whole and stopped at the first progress report.

#include "../tests/log/plaintrace.h"
#include "datablock.h"
#include "textsearch.h"
#include "traceloader.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

const TAsciiFoldSearch Needles[] = {TAsciiFoldSearch(u"a"),        TAsciiFoldSearch(u"ab"),
                                    TAsciiFoldSearch(u"\u0416 x"), TAsciiFoldSearch(u"\"$"),
                                    TAsciiFoldSearch(u"b\r"),      TAsciiFoldSearch(u"\U0001F600")};

const QString NeedleTexts[] = {QStringLiteral("a"), QStringLiteral("aB"), QStringLiteral("\uFEFF"),
                               QStringLiteral("\r\n"), QStringLiteral("\u0416")};

void CheckEvent(const TEventLog& log, const TOrvoEvent& e)
{
    const QString text = log.Text(e);
    Check(e.HeaderPos >= 0 && e.TextPos() <= log.TextLength());
    const QString arg = log.Arg(e);
    const QString msg = log.Msg(e);
    // Arg is where Text begins; Msg lies within Text.
    Check(text.startsWith(arg) && text.contains(msg));
    Check(arg.size() <= qMax(0, e.ArgLen) && msg.size() <= qMax(0, e.MsgLen));
    Check(log.EvtTime(e).size() <= 19);
    for (int f = hfEvtTime; f < hfCount; ++f)
        (void)log.Field(e, THeaderField(f));
    Check(log.TypeGroup(e) >= 0 && log.TypeGroup(e) < log.TypeList().size());
    for (const TAsciiFoldSearch& n : Needles)
        Check(log.MsgContains(e, n) == n.In(msg));
    if (e.IsTable) (void)ReadTableData(msg);
}

// The read against the twin's: events, every field and text, the type list.
void CheckTwin(const TLoadResult& r, const PlainTrace::TPlainLog& twin)
{
    const TEventLog& log = r.Log;
    if (twin.Undecodable) {
        Check(!r.Error.isEmpty() && r.Error != FormatErrorText && log.IsEmpty());
        return;
    }
    Check(r.Error == (twin.FormatError ? FormatErrorText : QString()));
    Check(r.Unfinished == twin.Unfinished);
    Check(log.Count() == twin.Events.size());
    for (qsizetype i = 0; i < log.Count(); ++i) {
        const TOrvoEvent& e = log[i];
        const PlainTrace::TPlainEvent& p = twin.Events[i];
        for (int f = hfEvtTime; f < hfCount; ++f)
            Check(log.Field(e, THeaderField(f)) == p.Fields[f]);
        Check(e.ArgLen == p.ArgLen && e.MsgLen == p.MsgLen && e.Level == p.Level &&
              e.IsTable == p.IsTable);
        Check(log.Text(e) == p.Text && log.Arg(e) == p.Arg && log.Msg(e) == p.Msg);
        for (const QString& n : NeedleTexts)
            Check(log.MsgContains(e, TAsciiFoldSearch(n)) == PlainTrace::Contains(p.Msg, n));
    }
    Check(log.TypeList() == twin.TypeList);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Raw data, not a copy: the sanitizer then sees any read past the input.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    qint64 lastLine = 0;
    const TLoadResult result = LoadTraceData(bytes, [&](qint64 line) {
        Check(line == lastLine + (lastLine == 0 ? 1 : 10000));
        lastLine = line;
        return true;
    });
    const TEventLog& log = result.Log;
    if (!result.Error.isEmpty() && result.Error != FormatErrorText)
        Check(log.IsEmpty()); // a decoding error leaves nothing loaded
    for (const TOrvoEvent& e : log)
        CheckEvent(log, e);
    const PlainTrace::TPlainLog twin = PlainTrace::ReadTrace(bytes);
    CheckTwin(result, twin);
    Check(lastLine == (twin.Progress.isEmpty() ? 0 : twin.Progress.last()));
    // Read as two halves at once, the text gives exactly the same.
    qint64 halvesLine = 0;
    const TLoadResult halves = LoadTraceData(
        bytes,
        [&](qint64 line) {
            halvesLine = line;
            return true;
        },
        smTwoHalves);
    Check(halves.Error == result.Error && halvesLine == lastLine);
    Check(halves.Log.Count() == log.Count() && halves.Log.TextLength() == log.TextLength());
    Check(halves.Log.TypeList() == log.TypeList());
    for (qsizetype i = 0; i < log.Count(); ++i) {
        const TOrvoEvent& a = log[i];
        const TOrvoEvent& b = halves.Log[i];
        Check(a.HeaderPos == b.HeaderPos && a.HeaderLen() == b.HeaderLen() &&
              a.HeaderEnd == b.HeaderEnd && a.ArgLen == b.ArgLen && a.MsgLen == b.MsgLen &&
              a.Level == b.Level && a.IsTable == b.IsTable && a.CrLfOnly == b.CrLfOnly);
        Check(log.EvtType(a) == halves.Log.EvtType(b) && log.Method(a) == halves.Log.Method(b));
        Check(log.TypeGroup(a) == halves.Log.TypeGroup(b));
    }
    CheckTwin(halves, twin);
    // Stopped at the first report, in one pass and in two halves: the first
    // line's event, whole, as the twin's read stopped there.
    const PlainTrace::TPlainLog stopped = PlainTrace::ReadTrace(bytes, 1);
    for (const TScanMode mode : {smOnePass, smTwoHalves}) {
        const TLoadResult r = LoadTraceData(
            bytes, [](qint64) { return false; }, mode);
        CheckTwin(r, stopped);
        Check(r.Halted == stopped.Halted);
    }
    return 0;
}
