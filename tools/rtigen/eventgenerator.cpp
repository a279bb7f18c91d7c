// SPDX-License-Identifier: GPL-3.0-or-later

#include "eventgenerator.h"

#include <array>

namespace {

// Deepest nesting level AdvanceTree reaches; a slot at this depth can no longer go a level deeper,
// only stay or climb back.
constexpr int MaxDepth = 9;
// Milliseconds in a day, 86,400,000; AdvanceTime rolls the date once FMsOfDay reaches it.
constexpr qint64 MsPerDay = 24 * 3600 * 1000;

// Next picks one of these as the method of an ekProc event, and AppendHeader pairs it with the
// class TStoredProc.
constexpr std::array<std::u16string_view, 9> Procs = {
    u"dbo.acc_GetBalance",    u"dbo.doc_Post",        u"dbo.cl_FindClient",
    u"dbo.rep_DailyTurnover", u"dbo.pay_CheckLimits", u"dbo.card_Block",
    u"dbo.doc_GetList",       u"dbo.usr_Login",       u"dbo.acc_Turnover",
};

constexpr std::array<std::u16string_view, 12> Classes = {
    u"TAccountService", u"TDocumentService",    u"TClientManager",  u"TPaymentProcessor",
    u"TSessionManager", u"TReportBuilder",      u"TLimitChecker",   u"TCardService",
    u"ТСчётКлиента",    u"ТПлатёжноеПоручение", u"ТМенеджерСессий", u"ТКассовыйДокумент",
};

// Method names for every kind but ekProc; BuildError also draws from them for its stack frames.
constexpr std::array<std::u16string_view, 16> Methods = {
    u"Open",
    u"Execute",
    u"Post",
    u"Validate",
    u"GetBalance",
    u"FindClient",
    u"BuildReport",
    u"Commit",
    u"CheckLimits",
    u"LoadDocument",
    u"Login",
    u"Refresh",
    u"ПровестиДокумент",
    u"ПолучитьОстаток",
    u"ПроверитьЛимиты",
    u"СформироватьВыписку",
};

// AppendWithNumbers replaces each %N in these texts with a fresh number.
constexpr std::array<std::u16string_view, 8> ClientTexts = {
    u"Пользователь открыл форму «Платёжное поручение»",
    u"Документ № %N сохранён",
    u"Запрошена выписка по счёту 40817810%N за период 01.03.2026 — 14.03.2026",
    u"Нажата кнопка \"Провести\"",
    u"Форма закрыта пользователем",
    u"Обновление списка документов: %N записей",
    u"Печать формы 0401060, копий: 2",
    u"Client version 5.14.%N, terminal TS-%N",
};

constexpr std::array<std::u16string_view, 4> Errors = {
    u"Нарушение ограничения PRIMARY KEY \"PK_Document\". Не удается вставить повторяющийся "
    u"ключ в объект \"dbo.Document\".",
    u"Недостаточно средств на счёте для проведения документа",
    u"Timeout expired. The timeout period elapsed prior to completion of the operation.",
    u"Превышен лимит операций по карте за сутки",
};

// Every entry ends in the alias a, which the column list and join in AppendSelect rely on.
constexpr std::array<std::u16string_view, 6> Tables = {
    u"dbo.Account a",      u"dbo.AccountArchive a", u"dbo.AccountCard a",
    u"dbo.AccountLimit a", u"dbo.AccountRest a",    u"dbo.AccountTurnover a",
};

// Replaces each %N with a number below 100000 and copies the text between markers unchanged. The
// search always starts at the front of the shrinking view, because remove_prefix drops everything
// up to and including the marker just handled. Example: "Документ № %N сохранён" becomes the
// prefix, a number such as 4821, then " сохранён". Text without %N is copied as is.
void AppendWithNumbers(TTextBuilder& out, std::u16string_view text, TRandom& random)
{
    for (size_t at = text.find(u"%N"); at != text.npos; at = text.find(u"%N")) {
        out.Add(text.substr(0, at)).AddNumber(random.Below(100000));
        text.remove_prefix(at + 2);
    }
    out.Add(text);
}

// Builds a 36-character string of upper-case hex digits in groups of 8-4-4-4-12, with a dash
// before every group but the first.
std::u16string MakeGuid(TRandom& random)
{
    static constexpr char16_t Hex[] = u"0123456789ABCDEF";
    std::u16string guid;
    for (const int group : {8, 4, 4, 4, 12}) {
        if (!guid.empty()) guid.push_back(u'-');
        for (int i = 0; i < group; ++i)
            guid.push_back(Hex[random.Below(16)]);
    }
    return guid;
}

} // namespace

// FTables is built from FRandom, which works only because FRandom is declared before FTables in
// the class and members are initialised in declaration order; swapping those declarations would
// hand FTables an unconstructed generator.
TEventGenerator::TEventGenerator(quint64 seed, bool wideChars, bool shortEvents)
    : FRandom(seed), FTables(FRandom), FWideChars(wideChars), FShort(shortEvents),
      FDate(2026, 3, 14)
{
    // The first event falls between 08:00:00.000 and 08:59:59.999 of the start date.
    FMsOfDay = 8 * 3600 * 1000 + qint64(FRandom.Below(3600 * 1000));
    // Keeping the first number lets AdvanceTree recognise the very first event, which always stays
    // in slot 0.
    FEvtNum = FFirstEvtNum = FRandom.Between(1, 500000);
    // The slots, FThread and FSession hold string_views into the strings of FThreads and
    // FSessions, so neither vector may change after construction or those views may dangle.
    for (int i = 0; i < 12; ++i) {
        TTextBuilder id;
        id.AddNumber(FRandom.Between(1000, 19999));
        FThreads.emplace_back(id.View());
    }
    for (int i = 0; i < 24; ++i)
        FSessions.push_back(MakeGuid(FRandom));
    // Slot i starts with thread i and session i and Depth 0, so its first event is top-level; this
    // needs at least four threads and four sessions.
    for (size_t i = 0; i < FSlots.size(); ++i)
        FSlots[i] = {0, FThreads[i], FSessions[i]};
}

// The order of steps matters twice: the body is built before the header because the header carries
// the sizes of FArg and FMsg, and all draws from FRandom happen in a fixed sequence, so moving a
// call changes the output for a given seed.
void TEventGenerator::Next(TTextBuilder& out)
{
    AdvanceTree();
    AdvanceTime();
    std::u16string_view type;
    const TKind kind = PickKind(type);
    const std::u16string_view method = kind == ekProc ? FRandom.Pick(Procs) : FRandom.Pick(Methods);
    BuildBody(kind, method);
    AppendHeader(out, kind, type, method);
    out.Add(FArg.View()).Add(FMsg.View());
    ++FEvtNum;
}

void TEventGenerator::AdvanceTree()
{
    // A busy server interleaves the calls of a few threads: each keeps its
    // own call tree, and the next event goes on in the same thread more often
    // than not. Times only move forward, so a call's children lie inside it.
    if (FEvtNum != FFirstEvtNum && FRandom.PerMille(300))
        FSlot = FRandom.Below(quint32(FSlots.size()));
    // Taken by reference, so changes to depth, thread and session carry over to this slot's next
    // event.
    TThreadSlot& slot = FSlots[FSlot];
    // Within a thread, a walk that only ever goes one level deeper keeps the
    // call tree proper; a thread's first event is a top-level one.
    const quint32 r = FRandom.Below(100);
    // Example walk: at Depth 4, r of 20 goes to 5, r of 50 keeps 4, and r of 70 jumps to a level
    // from 1 to 3. At Depth 1, r of 68 or more leaves it at 1, so another top-level call begins.
    if (slot.Depth == 0)
        slot.Depth = 1;
    else if (r < 38 && slot.Depth < MaxDepth)
        ++slot.Depth;
    else if (r >= 68 && slot.Depth > 1)
        slot.Depth = int(FRandom.Between(1, slot.Depth - 1));
    // Runs whenever the slot ends up at level 1, including when it was already there.
    if (slot.Depth == 1) {
        // A new top-level call: possibly another thread (one no other slot
        // runs) and session.
        const std::u16string_view thread = FRandom.Pick(std::span<const std::u16string>(FThreads));
        bool taken = false;
        // The slot itself is skipped; if the drawn thread belongs to another slot, this slot keeps
        // its current thread instead of taking that one.
        for (const TThreadSlot& other : FSlots)
            taken = taken || (&other != &slot && other.Thread == thread);
        if (!taken) slot.Thread = thread;
        slot.Session = FRandom.Pick(std::span<const std::u16string>(FSessions));
    }
    // Copied out so the header and body builders need not know about slots.
    FDepth = slot.Depth;
    FThread = slot.Thread;
    FSession = slot.Session;
}

void TEventGenerator::AdvanceTime()
{
    // Mostly a step under 15 ms, now and then a pause of 100 to 5000 ms.
    FMsOfDay += FRandom.PerMille(20) ? FRandom.Between(100, 5000) : FRandom.Below(15);
    // One step is at most 5000 ms, so a single subtraction suffices: 86,399,990 plus 14 gives
    // 86,400,004, which becomes 4 on the next day.
    if (FMsOfDay >= MsPerDay) {
        FMsOfDay -= MsPerDay;
        FDate = FDate.addDays(1);
    }
}

// r is matched against cumulative upper bounds, and the first entry whose Below exceeds r wins.
// Example: r of 252 passes 250 and stops at 253, giving ekProc with the lower-case type; r of 999
// reaches the last entry, an ekCall with an empty type. The bounds must stay ascending, and the
// last must cover every r.
TEventGenerator::TKind TEventGenerator::PickKind(std::u16string_view& type)
{
    const quint32 r = FRandom.Below(1000);
    struct TChoice
    {
        quint32 Below;
        TKind Kind;
        std::u16string_view Type;
    };
    // A few spellings differ only in letter case, and some events have no type.
    static constexpr TChoice Choices[] = {
        {250, ekProc, u"Trace.Server.Proc"},
        {253, ekProc, u"trace.server.proc"},
        {500, ekSql, u"Trace.Server.SQL"},
        {510, ekSql, u"Trace.Server.Sql"},
        {660, ekCall, u"Trace.Server.Call"},
        {780, ekClient, u"Trace.Client"},
        {785, ekClient, u"TRACE.CLIENT"},
        {835, ekTran, u"Trace.Server.Tran"},
        {855, ekError, u"Trace.Server.Error"},
        {885, ekAudit, u"Audit.Login"},
        {920, ekCall, u"Trace.Server.Timing"},
        {960, ekClient, u"Трассировка.Клиент"},
        {1000, ekCall, u""},
    };
    for (const TChoice& c : Choices)
        if (r < c.Below) {
            type = c.Type;
            return c.Kind;
        }
    // Reached only if r is not below any bound; it then mirrors the last entry, a call with no
    // type.
    type = {};
    return ekCall;
}

std::u16string_view TEventGenerator::PickLevel(TKind kind)
{
    // Error events get only the two serious levels; all other kinds share the cumulative table
    // below, so r of 940 yields WARNING.
    if (kind == ekError) return FRandom.PerMille(800) ? u"SEVERE" : u"WARNING";
    const quint32 r = FRandom.Below(1000);
    if (r < 450) return u"FINE";
    if (r < 700) return u"FINER";
    if (r < 930) return u"INFO";
    if (r < 960) return u"WARNING";
    if (r < 980) return u"CONFIG";
    return u"FINEST";
}

// Writes ten TAB-separated fields: time, level, type, class, method, thread, event number,
// session, then the sizes of FArg and FMsg. It runs after BuildBody, so both sizes describe the
// finished body; EndHeader ends the line.
void TEventGenerator::AppendHeader(TTextBuilder& out, TKind kind, std::u16string_view type,
                                   std::u16string_view method)
{
    AppendTime(out);
    out.Add(u'\t').Add(PickLevel(kind)).Add(u'\t').Add(type).Add(u'\t');
    // Procedure events always name TStoredProc; other kinds draw a class at random.
    out.Add(kind == ekProc ? u"TStoredProc" : FRandom.Pick(Classes)).Add(u'\t');
    out.Add(method).Add(u'\t').Add(FThread).Add(u'\t').AddNumber(FEvtNum).Add(u'\t');
    out.Add(FSession).Add(u'\t').AddNumber(FArg.Size()).Add(u'\t').AddNumber(FMsg.Size());
    out.EndHeader();
}

void TEventGenerator::AppendTime(TTextBuilder& out) const
{
    // Exactly 23 characters, so the TAB after it is the line's 24th.
    out.AddPadded(FDate.year(), 4).Add(u'-').AddPadded(FDate.month(), 2).Add(u'-');
    out.AddPadded(FDate.day(), 2).Add(u' ');
    // Example: 30,151,123 ms gives s = 30151, printed as 08:22:31.123.
    const qint64 s = FMsOfDay / 1000;
    out.AddPadded(s / 3600, 2).Add(u':').AddPadded(s / 60 % 60, 2).Add(u':');
    out.AddPadded(s % 60, 2).Add(u'.').AddPadded(FMsOfDay % 1000, 3);
}

// Writes the depth marker at the current end of the given builder; callers then add the rest of
// that line and end it.
void TEventGenerator::AppendMarker(TTextBuilder& line)
{
    if (FDepth == 1 && FRandom.PerMille(300))
        return; // top-level events often carry no marker at all
    if (FRandom.PerMille(5)) {
        // Spaces and letter case do not matter to the reader.
        line.Add(u"@ nestLEVEL = ").AddNumber(FDepth).Add(u" @");
        return;
    }
    line.Add(u"@NestLevel=").AddNumber(FDepth).Add(u'@');
}

TTextBuilder& TEventGenerator::FirstLineTarget(bool hasArgs)
{
    return hasArgs ? FArg : FMsg;
}

// FArg and FMsg persist between events, so both are cleared first; an event that returns right
// after has sizes 0 and 0 in its header.
void TEventGenerator::BuildBody(TKind kind, std::u16string_view method)
{
    FArg.Clear();
    FMsg.Clear();
    if (FDepth == 1 && FRandom.PerMille(5))
        return; // an event without body lines: its level is 1 by default
    // In short mode every kind goes to BuildShort, and the full builders below are not used.
    if (FShort) {
        BuildShort(kind, method);
        return;
    }
    switch (kind) {
    case ekProc:
        BuildProc(method);
        break;
    case ekSql:
        BuildSql();
        break;
    case ekCall:
        BuildCall(method);
        break;
    case ekClient:
        BuildClient();
        break;
    case ekTran:
        BuildTran();
        break;
    case ekError:
        BuildError();
        break;
    case ekAudit:
        BuildAudit();
        break;
    }
}

// Parameters @p1 and @p3 are numbers, while @p2 and @p4 are names in N'...' quotes. The values are
// kept in numbers and names so that the exec line in Msg repeats exactly what the Arg lines
// listed. With three parameters, Arg holds three lines and Msg reads "exec proc @p1=n, @p2=N'...',
// @p3=n".
void TEventGenerator::BuildProc(std::u16string_view proc)
{
    const int params = int(FRandom.Below(5));
    // Without parameters the marker line goes to Msg, so Arg stays empty and the header shows an
    // ArgLen of 0.
    TTextBuilder& first = FirstLineTarget(params > 0);
    AppendMarker(first);
    if (params > 0) first.Add(u" Параметры процедуры:");
    first.EndLine();
    // Four entries, one for each parameter slot the loops can fill.
    std::array<qint64, 4> numbers{};
    std::array<std::u16string_view, 4> names{};
    for (int i = 0; i < params; ++i) {
        FArg.Add(u"  @p").AddNumber(i + 1).Add(u" = ");
        if (i % 2 == 0) {
            numbers[size_t(i)] = FRandom.Below(10000000);
            FArg.AddNumber(numbers[size_t(i)]);
        } else {
            names[size_t(i)] = FRandom.Pick(Classes);
            FArg.Add(u"N'").Add(names[size_t(i)]).Add(u'\'');
        }
        FArg.EndLine();
    }
    FMsg.Add(u"exec ").Add(proc);
    for (int i = 0; i < params; ++i) {
        FMsg.Add(i == 0 ? u" @p" : u", @p").AddNumber(i + 1).Add(u"=");
        if (i % 2 == 0)
            FMsg.AddNumber(numbers[size_t(i)]);
        else
            FMsg.Add(u"N'").Add(names[size_t(i)]).Add(u'\'');
    }
    FMsg.EndLine();
    FMsg.Add(u"Выполнено за ").AddNumber(FRandom.Below(900)).Add(u" мс");
    FMsg.EndLine();
    if (FRandom.PerMille(50)) FTables.Append(FMsg, FRandom.PerMille(60));
}

void TEventGenerator::BuildSql()
{
    // Most of the time the marker line goes alone into Arg; otherwise it precedes the statement in
    // Msg.
    TTextBuilder& first = FirstLineTarget(FRandom.PerMille(700));
    AppendMarker(first);
    first.EndLine();
    // Split of r: under 55 a multi-line select, 55 to 74 an update, 75 to 89 an insert, 90 and up
    // a single-line IN list.
    const quint32 r = FRandom.Below(100);
    if (r < 55) {
        AppendSelect(FMsg);
    } else if (r < 75) {
        FMsg.Add(u"update dbo.Document set State = ").AddNumber(FRandom.Below(5));
        FMsg.Add(u", ModifyDate = getdate() where ID = ").AddNumber(FRandom.Below(9000000));
        FMsg.EndLine();
    } else if (r < 90) {
        FMsg.Add(u"insert into #tmp (ID, Sum, Note) values (").AddNumber(FRandom.Below(99999));
        FMsg.Add(u", ").AddNumber(FRandom.Below(100000)).Add(u".00, N'Оплата услуг')");
        FMsg.EndLine();
    } else {
        // One long statement on a single line, as generated SQL often is.
        FMsg.Add(u"select ID from dbo.Document where ID in (");
        // Between 100 and 2000 ids of up to seven digits each, so the line can reach about 18,000
        // characters.
        const int n = int(FRandom.Between(100, 2000));
        for (int i = 0; i < n; ++i)
            FMsg.Add(i == 0 ? u"" : u", ").AddNumber(FRandom.Below(9000000));
        FMsg.Add(u')');
        FMsg.EndLine();
    }
    if (FRandom.PerMille(25)) FTables.Append(FMsg, FRandom.PerMille(60));
}

// Builds a select of four or five lines; the optional last line begins with two TABs, so body text
// also contains TABs.
void TEventGenerator::AppendSelect(TTextBuilder& msg)
{
    msg.Add(u"select a.ID, a.Num, a.Name, a.Balance, c.Name as ClientName");
    msg.EndLine();
    msg.Add(u"  from ").Add(FRandom.Pick(Tables)).Add(u" (nolock)");
    msg.EndLine();
    msg.Add(u"  join dbo.Client c on c.ID = a.ClientID");
    msg.EndLine();
    msg.Add(u" where a.ClientID = ").AddNumber(FRandom.Below(100000));
    msg.Add(u" and a.State = 1");
    msg.EndLine();
    if (FRandom.PerMille(400)) {
        msg.Add(u"\t\tand c.Name like N'Иванов%' and a.Num like '40817%'");
        msg.EndLine();
    }
}

// With no arguments, the marker and "method()" line go to Msg ahead of the result line.
void TEventGenerator::BuildCall(std::u16string_view method)
{
    const int args = int(FRandom.Below(4));
    TTextBuilder& first = FirstLineTarget(args > 0);
    AppendMarker(first);
    first.Add(u" ").Add(method).Add(u"()");
    first.EndLine();
    for (int i = 0; i < args; ++i) {
        FArg.Add(u"Arg").AddNumber(i).Add(u": ").AddNumber(FRandom.Below(100000));
        FArg.EndLine();
    }
    FMsg.Add(u"Результат: ").Add(FRandom.PerMille(900) ? u"OK" : u"Отказ");
    FMsg.Add(u", время ").AddNumber(FRandom.Below(2000)).Add(u" мс");
    FMsg.EndLine();
    if (FRandom.PerMille(8)) FTables.Append(FMsg, false);
}

// The marker and the text share one line in Msg, so Arg stays empty; BuildShort reuses this
// unchanged.
void TEventGenerator::BuildClient()
{
    AppendMarker(FMsg);
    FMsg.Add(u' ');
    AppendWithNumbers(FMsg, FRandom.Pick(ClientTexts), FRandom);
    if (FRandom.PerMille(20) && FWideChars)
        FMsg.Add(u" \U0001D538\U0001F44D"); // outside the BMP: two code units each
    FMsg.EndLine();
}

// The marker stands alone on the first Msg line, with the commit or rollback on the next.
void TEventGenerator::BuildTran()
{
    AppendMarker(FMsg);
    FMsg.EndLine();
    FMsg.Add(FRandom.PerMille(900) ? u"commit tran" : u"rollback tran");
    FMsg.Add(u" -- @@trancount = ").AddNumber(FRandom.Below(3));
    FMsg.EndLine();
}

// Arg holds the marker line; Msg holds the error text followed by two to eight stack frames.
void TEventGenerator::BuildError()
{
    AppendMarker(FArg);
    FArg.Add(u" Ошибка выполнения");
    FArg.EndLine();
    FMsg.Add(FRandom.Pick(Errors));
    FMsg.EndLine();
    const int frames = int(FRandom.Between(2, 8));
    for (int i = 0; i < frames; ++i) {
        FMsg.Add(u"   в ").Add(FRandom.Pick(Classes)).Add(u'.').Add(FRandom.Pick(Methods));
        FMsg.Add(u" (строка ").AddNumber(FRandom.Below(3000)).Add(u')');
        FMsg.EndLine();
    }
    FMsg.EndLine(); // an empty line closes the stack
}

// Arg gets the marker line and then a User/Host line split by a TAB; Msg gets the outcome.
void TEventGenerator::BuildAudit()
{
    AppendMarker(FArg);
    FArg.EndLine();
    FArg.Add(u"User=").Add(FRandom.PerMille(500) ? u"ivanov_ii" : u"Петрова.А.В");
    FArg.Add(u"\tHost=WS-").AddNumber(FRandom.Below(500));
    FArg.EndLine();
    FMsg.Add(FRandom.PerMille(950) ? u"Вход выполнен" : u"Неверный пароль");
    FMsg.EndLine();
}

// Each case writes one to three short lines. In the ekProc case method is a procedure name,
// because Next drew it from Procs.
void TEventGenerator::BuildShort(TKind kind, std::u16string_view method)
{
    switch (kind) {
    case ekProc:
        AppendMarker(FMsg);
        FMsg.EndLine();
        FMsg.Add(u"exec ").Add(method).Add(u" @ID=").AddNumber(FRandom.Below(10000000));
        FMsg.EndLine();
        break;
    case ekSql: {
        TTextBuilder& first = FirstLineTarget(FRandom.PerMille(300));
        AppendMarker(first);
        first.EndLine();
        if (FRandom.PerMille(500))
            FMsg.Add(u"select Name from ").Add(FRandom.Pick(Tables)).Add(u" where ID = ");
        else
            FMsg.Add(u"update dbo.Document set State = 1 where ID = ");
        FMsg.AddNumber(FRandom.Below(9000000));
        FMsg.EndLine();
        break;
    }
    case ekCall:
        AppendMarker(FMsg);
        FMsg.Add(u" ").Add(method).Add(u"()");
        FMsg.EndLine();
        FMsg.Add(u"Результат: ").Add(FRandom.PerMille(900) ? u"OK" : u"Отказ");
        FMsg.EndLine();
        break;
    case ekClient:
        BuildClient();
        break;
    case ekTran:
        AppendMarker(FMsg);
        FMsg.Add(FRandom.PerMille(900) ? u" commit tran" : u" rollback tran");
        FMsg.EndLine();
        break;
    case ekError:
        AppendMarker(FArg);
        FArg.EndLine();
        FMsg.Add(FRandom.Pick(Errors));
        FMsg.EndLine();
        break;
    case ekAudit:
        AppendMarker(FMsg);
        FMsg.Add(FRandom.PerMille(950) ? u" Вход выполнен" : u" Неверный пароль");
        FMsg.EndLine();
        break;
    }
    // Now and then a small data block, as in full traces.
    if (FRandom.PerMille(2)) FTables.Append(FMsg, false);
}
