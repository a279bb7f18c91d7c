// SPDX-License-Identifier: GPL-3.0-or-later

#include "nastywriter.h"

#include "textbuilder.h"

#include <array>
#include <string>

namespace {

constexpr std::u16string_view Time = u"2026-03-14 10:22:31.123";

// A piece of text with no TAB, CR, LF or NUL, to be repeated.
std::u16string FillerPiece()
{
    std::u16string piece;
    while (piece.size() < 64 * 1024)
        piece += u"Очень длинная строка без перевода; select * from dbo.Account where 1=1 ";
    return piece;
}

} // namespace

const TNastyWriter::TKind TNastyWriter::KindTable[] = {
    {"longline", &TNastyWriter::LongLine},     {"nuls", &TNastyWriter::Nuls},
    {"emptylines", &TNastyWriter::EmptyLines}, {"tabs", &TNastyWriter::Tabs},
    {"lengths", &TNastyWriter::Lengths},       {"levels", &TNastyWriter::Levels},
    {"quotes", &TNastyWriter::Quotes},         {"tiny", &TNastyWriter::Tiny},
    {"badbytes", &TNastyWriter::BadBytes},     {"widegrid", &TNastyWriter::WideGrid},
    {"types", &TNastyWriter::Types},           {"widefield", &TNastyWriter::WideField},
};

QStringList TNastyWriter::Kinds()
{
    QStringList kinds;
    for (const TKind& k : KindTable)
        kinds.append(QString::fromLatin1(k.Name));
    return kinds;
}

bool TNastyWriter::Write(const QString& kind)
{
    for (const TKind& k : KindTable)
        if (kind == QLatin1StringView(k.Name)) {
            (this->*k.Write)();
            return true;
        }
    return false;
}

void TNastyWriter::WriteEvent(std::u16string_view argLen, std::u16string_view msgLen,
                              std::u16string_view body)
{
    TTextBuilder line;
    line.Add(Time).Add(u"\tINFO\tTrace.Server.Call\tTNasty\tRun\t1\t1\tS\t");
    line.Add(argLen).Add(u'\t').Add(msgLen);
    line.EndHeader();
    line.Add(body);
    FOut.Write(line.View());
}

// One header, then a single body line of the whole size with no line end.
void TNastyWriter::LongLine()
{
    WriteEvent(u"0", u"2147483647", {});
    const std::u16string piece = FillerPiece();
    const qint64 target = SizeOr(200LL << 20);
    while (FOut.BytesWritten() < target)
        FOut.Write(piece);
}

void TNastyWriter::Nuls()
{
    const std::u16string zeros(1 << 20, u'\0');
    const qint64 target = SizeOr(64LL << 20);
    while (FOut.BytesWritten() < target)
        FOut.Write(zeros);
}

// Millions of empty lines inside one event, with every kind of line end
// (LF CR is two ends), then one more event.
void TNastyWriter::EmptyLines()
{
    WriteEvent(u"2", u"2", u"@NestLevel=2@\r\n");
    std::u16string block;
    while (block.size() < 1 << 20)
        block += u"\r\n\n\r\n\r\r\n";
    const qint64 target = SizeOr(40LL << 20);
    while (FOut.BytesWritten() < target)
        FOut.Write(block);
    WriteEvent(u"0", u"6", u"after\r\n");
}

// Good events, a header with 100000 TABs (a format error), and events after
// it that must not be read.
void TNastyWriter::Tabs()
{
    for (int i = 0; i < 3; ++i)
        WriteEvent(u"0", u"7", u"before\r\n");
    std::u16string line(Time);
    line.append(100000, u'\t');
    line += u"\r\n";
    FOut.Write(line);
    WriteEvent(u"0", u"7", u"after!\r\n");
}

void TNastyWriter::Lengths()
{
    static constexpr std::array<std::u16string_view, 20> Values = {
        u"2147483647",
        u"-2147483647",
        u"-2147483648",
        u"2147483648",
        u"-2147483649",
        u"$7FFFFFFF",
        u"$80000000",
        u"0x7fffffff",
        u"0X80000000",
        u"-$7FFFFFFF",
        u"99999999999999999999",
        u"  12",
        u"12 ",
        u"+5",
        u"-0",
        u"$",
        u"0x",
        u"x1F",
        u"",
        u"\"7\"",
    };
    static constexpr std::u16string_view Body =
        u"@NestLevel=1@\r\nexec dbo.doc_Post 1\r\nBusinessLog: Data from #R begin\r\n"
        u"Table header A:int\r\n_|_1\r\nBusinessLog: Data from #R end\r\n";
    for (const auto arg : Values)
        for (const auto msg : Values)
            WriteEvent(arg, msg, Body);
}

// Nesting markers at the limits of a 32-bit integer and a few broken ones:
// a tree builder must not allocate per level or loop over the difference.
void TNastyWriter::Levels()
{
    static constexpr std::array<std::u16string_view, 16> Markers = {
        u"@NestLevel=2147483647@",
        u"@NestLevel=-2147483648@",
        u"@NestLevel=1@",
        u"@nestlevel=2147483648@",
        u"@NestLevel=0@",
        u"@NestLevel=@",
        u"@NestLevel=5",
        u"@NestLevel=$7FFFFFFF@",
        u"@ N e s t L e v e l = 3 @",
        u"@NestLevel=1000000@",
        u"@NestLevel=2@",
        u"@NestLevel=-5@",
        u"@NestLevel=1000001@",
        u"x@NestLevel=4@@NestLevel=9@",
        u"@NestLevel=\t2@",
        u"@NestLevel=3@",
    };
    for (int round = 0; round < 1000; ++round)
        for (const auto marker : Markers) {
            std::u16string body(marker);
            body += u"\r\n";
            WriteEvent(u"0", u"0", body);
        }
}

// Quoted header fields: TABs inside quotes, doubled quotes, an unclosed quote
// that swallows the rest of the line, text after a closing quote.
void TNastyWriter::Quotes()
{
    static constexpr std::array<std::u16string_view, 7> Lines = {
        u"\"2026-03-14\t10:22:31.123\"\tINFO\tT\tC\tM\t1\t1\tS\t0\t0",
        u"\"2026-03-14\t10:22:31.1\"\tINFO\tT\tC\tM\t1\t1\tS\t0\t0",
        u"2026-03-14 10:22:31.123\t\"IN\tFO\"\tT\tC\tM\t1\t1\tS\t0\t0",
        u"2026-03-14 10:22:31.123\tINFO\t\"T\"\"x\"\"\"\tC\tM\t1\t1\tS\t0\t0",
        u"2026-03-14 10:22:31.123\tINFO\tT\tC\tM\t1\t1\tS\t0\t\"0",
        u"2026-03-14 10:22:31.123\tINFO\tT\tC\tM\t1\t1\t\"S\"tail\t0",
        u"2026-03-14 10:22:31.123\tINFO\t\"T\tC\tM\t1\t1\tS\t0\t0",
    };
    for (const auto line : Lines) {
        std::u16string text(line);
        text += u"\r\n@NestLevel=2@\r\nbody\r\n";
        FOut.Write(text);
    }
}

// Header-only events, as many as fit: the cost of an event by itself.
void TNastyWriter::Tiny()
{
    TTextBuilder block;
    for (int i = 0; i < 20000; ++i) {
        block.Add(Time).Add(u"\tI\t\t\t\t1\t").AddNumber(i).Add(u"\t\t0\t0");
        block.EndHeader();
    }
    const qint64 target = SizeOr(200LL << 20);
    while (FOut.BytesWritten() < target)
        FOut.Write(block.View());
}

// Good events with invalid UTF-8 between them (overlong, lone continuation,
// truncated, encoded surrogate) and an odd last byte. With the UTF-8 mark the
// whole read must fail; with UTF-16 the odd byte is left over.
void TNastyWriter::BadBytes()
{
    static constexpr char Bad[] = "\xC0\xAF\x80\xE2\x82\xED\xA0\x80\xF8\x88\x80\x80\x80\xFF";
    for (int i = 0; i < 100; ++i)
        WriteEvent(u"0", u"7", u"Привет\r\n");
    FOut.WriteRaw(QByteArrayView(Bad, sizeof Bad - 1));
    FOut.Write(u"\r\n");
    for (int i = 0; i < 100; ++i)
        WriteEvent(u"0", u"7", u"Привет\r\n");
    FOut.WriteRaw("x");
}

// One table event whose message is small but whose grid is not: a header of
// 20000 columns widens the grid, then a one-column block adds a row per data
// line. A grid that stores every row at the full width needs rows x columns
// cells for it.
void TNastyWriter::WideGrid()
{
    std::u16string msg = u"BusinessLog: Data from #Wide begin\r\nTable header ";
    for (int i = 0; i < 20000; ++i)
        msg += u"_|_";
    msg += u"\r\nBusinessLog: Data from #Narrow begin\r\nTable header ID:int\r\n";
    const qint64 target = SizeOr(1LL << 20);
    while (qint64(msg.size()) < target)
        msg += u"_|_1\r\n";
    msg += u"BusinessLog: Data from #Narrow end\r\n";
    TTextBuilder msgLen;
    msgLen.AddNumber(qint64(msg.size()));
    WriteEvent(u"0", msgLen.View(), msg);
}

// Header-only events, each of a type of its own, in no order: a type list
// kept sorted by inserting costs the square of their number.
void TNastyWriter::Types()
{
    quint64 x = 88172645463325252ull; // xorshift: the same file every time
    const qint64 target = SizeOr(50LL << 20);
    TTextBuilder block;
    while (FOut.BytesWritten() < target) {
        block.Clear();
        for (int i = 0; i < 1000; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            block.Add(Time).Add(u"\tI\tT").AddNumber(qint64(x >> 20)).Add(u"\tC\tM\t1\t");
            block.AddNumber(i).Add(u"\tS\t0\t0");
            block.EndHeader();
        }
        FOut.Write(block.View());
    }
}

// A header whose class name is the whole size, between ordinary events: a
// reader that splits a header again for every field it is asked for pays
// the size each time.
void TNastyWriter::WideField()
{
    WriteEvent(u"0", u"7", u"before\r\n");
    TTextBuilder head;
    head.Add(Time).Add(u"\tINFO\tTrace.Server.Call\t");
    FOut.Write(head.View());
    const std::u16string piece = FillerPiece();
    const qint64 target = SizeOr(50LL << 20);
    while (FOut.BytesWritten() < target)
        FOut.Write(piece);
    FOut.Write(u"\tRun\t1\t2\tS\t0\t5\r\nwide\r\n");
    WriteEvent(u"0", u"6", u"after\r\n");
}
