// Fuzzes the whole reader on bytes in memory: decoding (with or without a
// byte-order mark), lines, headers, events, the type list, the accessors of
// every event, and the data-block reader on each table event's message, as
// the viewer would call them. Besides the sanitizers, it checks that every
// event's text lies in the log's text, that Arg and Msg lie in it, and that
// searching Msg where it is stored finds what searching the decoded Msg does.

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
    });
    const TEventLog& log = result.Log;
    if (!result.Error.isEmpty() && result.Error != FormatErrorText)
        Check(log.IsEmpty()); // a decoding error leaves nothing loaded
    for (const TOrvoEvent& e : log)
        CheckEvent(log, e);
    // Read as two halves at once, the text gives exactly the same.
    qint64 halvesLine = 0;
    const TLoadResult halves = LoadTraceData(
        bytes, [&](qint64 line) { halvesLine = line; }, smTwoHalves);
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
    return 0;
}
