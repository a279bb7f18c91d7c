// SPDX-License-Identifier: GPL-3.0-or-later

#include "eventmatch.h"

#include "cp1251.h"

// Setting the width to 0 makes pcre2.h declare only the width-suffixed names, so the _8 and _16
// functions can be used side by side in this file.
#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

namespace {

// A neighbour that makes a hit part of a longer word (PCRE2's \w with
// Unicode properties).
bool IsWordUnit(QChar c)
{
    // This is the same class of neighbour that the regex whole-word wrapper uses (\p{L}\p{N}_), so
    // plain and regex searches agree on what a word is.
    return c.isLetterOrNumber() || c == u'_';
}

char16_t FoldAz(char16_t c)
{
    // Folds the way FPlain's TAsciiFoldSearch does, so PlainFind agrees with FPlain.In on which
    // units count as equal.
    return TAsciiFoldSearch::Fold(c);
}

// JIT stack per thread: a deeply nested pattern runs out of it rather than
// of the thread's own stack.
constexpr size_t JitStackMin = 32 * 1024, JitStackMax = 1024 * 1024;
// Memory of one match that does not run through the JIT, in KB.
constexpr uint32_t HeapLimitKb = 16 * 1024;
// Caps backtracking depth in the interpreter. Like the heap limit, it applies to matches that do
// not run through the JIT.
constexpr uint32_t DepthLimit = 10'000;

} // namespace

// Holds the pattern compiled for both widths. Code16 serves UTF-16 and decoded Windows-1251 text;
// Code8 serves UTF-8 text matched where it is stored. Either may be null, and the PCRE2 free
// functions ignore null.
struct TEventMatcher::TCode
{
    pcre2_code_16* Code16 = nullptr;
    pcre2_code_8* Code8 = nullptr;
    ~TCode()
    {
        pcre2_code_free_16(Code16);
        pcre2_code_free_8(Code8);
    }
};

// Per-scratch match state for each width. Match data, contexts and JIT stacks are made once and
// then reused for every match run with this scratch.
struct TEventMatcher::TScratch::TPcre
{
    pcre2_match_data_16* Data16 = nullptr;
    pcre2_match_data_8* Data8 = nullptr;
    pcre2_match_context_16* Context16 = nullptr;
    pcre2_match_context_8* Context8 = nullptr;
    pcre2_jit_stack_16* Stack16 = nullptr;
    pcre2_jit_stack_8* Stack8 = nullptr;
    ~TPcre()
    {
        pcre2_match_data_free_16(Data16);
        pcre2_match_data_free_8(Data8);
        pcre2_match_context_free_16(Context16);
        pcre2_match_context_free_8(Context8);
        pcre2_jit_stack_free_16(Stack16);
        pcre2_jit_stack_free_8(Stack8);
    }
};

namespace {

// Compiles for one code unit width; the error's message, or empty.
template <typename Code, typename Compile, typename ContextCreate, typename ContextFree,
          typename SetLength, typename SetNest, typename Jit, typename Message, typename Unit>
QString CompileOne(Code*& out, const Unit* pattern, size_t length, uint32_t options,
                   Compile compile, ContextCreate create, ContextFree release, SetLength setLength,
                   SetNest setNest, Jit jit, Message message)
{
    auto* context = create(nullptr);
    // The limit is counted in code units of the width being compiled, four per allowed pattern
    // character. It covers the compiled text, which includes the whole-word wrapper when there is
    // one.
    setLength(context, size_t(TEventMatcher::MaxPatternLength) * 4);
    setNest(context, 250);
    int error = 0;
    size_t offset = 0;
    // On failure, error and offset are filled in. Offset counts code units of the pattern as
    // compiled, so with whole words it includes the wrapper's prefix.
    out = compile(pattern, length, options, &error, &offset, context);
    release(context);
    if (!out) {
        // The loop below reads the message up to its NUL. Each unit is widened to a QChar as it
        // stands.
        Unit buffer[256];
        message(error, buffer, 256);
        QString text;
        for (const Unit* p = buffer; *p; ++p)
            text += QChar(char16_t(*p));
        return QStringLiteral("Ошибка в регулярном выражении (знак %1): %2").arg(offset).arg(text);
    }
    // Without the JIT the interpreter runs, slower but as bounded.
    jit(out, PCRE2_JIT_COMPLETE);
    return {};
}

} // namespace

// An empty or too long pattern sets FError and stops. A plain search stops with FCode null. A
// regex is compiled for 16 bits first, and the 8-bit form is compiled only when that succeeds, so
// FError holds the first failure.
TEventMatcher::TEventMatcher(const QString& pattern, const TFindOptions& options)
    : FPattern(pattern), FOptions(options), FPlain(pattern, !options.MatchCase)
{
    if (pattern.isEmpty()) {
        FError = QStringLiteral("Пустой текст поиска.");
        return;
    }
    if (pattern.size() > MaxPatternLength) {
        FError = QStringLiteral("Текст поиска длиннее %1 знаков.").arg(MaxPatternLength);
        return;
    }
    // With FCode left null, FindIn, Hit and HitPart take the plain-text path.
    if (!options.Regex) return;
    // Whole words: no word character just before or after the hit.
    const QString full =
        options.WholeWord
            ? QStringLiteral("(?<![\\p{L}\\p{N}_])(?:%1)(?![\\p{L}\\p{N}_])").arg(pattern)
            : pattern;
    // UTF and UCP make \w, \d and caseless matching follow Unicode properties. MATCH_INVALID_UTF
    // lets malformed bytes or lone surrogates in the text be scanned without an error.
    // NEVER_BACKSLASH_C rejects \C, which could match half of a character.
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (!options.MatchCase) flags |= PCRE2_CASELESS;
    FCode = std::make_unique<TCode>();
    FError = CompileOne(FCode->Code16, reinterpret_cast<PCRE2_SPTR16>(full.utf16()),
                        size_t(full.size()), flags, pcre2_compile_16,
                        pcre2_compile_context_create_16, pcre2_compile_context_free_16,
                        pcre2_set_max_pattern_length_16, pcre2_set_parens_nest_limit_16,
                        pcre2_jit_compile_16, pcre2_get_error_message_16);
    if (!FError.isEmpty()) return;
    // The 8-bit code matches stored UTF-8 bytes directly, so it is compiled from the same pattern
    // in UTF-8.
    const QByteArray utf8 = full.toUtf8();
    FError =
        CompileOne(FCode->Code8, reinterpret_cast<PCRE2_SPTR8>(utf8.constData()),
                   size_t(utf8.size()), flags, pcre2_compile_8, pcre2_compile_context_create_8,
                   pcre2_compile_context_free_8, pcre2_set_max_pattern_length_8,
                   pcre2_set_parens_nest_limit_8, pcre2_jit_compile_8, pcre2_get_error_message_8);
}

TEventMatcher::~TEventMatcher() = default;

QString TEventMatcher::FoldingText() const
{
    if (FOptions.MatchCase) return QStringLiteral("регистр учитывается");
    return FOptions.Regex ? QStringLiteral("регистр: все буквы")
                          : QStringLiteral("регистр: только A–Z");
}

// PCRE2 state is built only for a compiled, valid regex. A plain search needs none, and FPcre then
// stays null.
TEventMatcher::TScratch::TScratch(const TEventMatcher& matcher)
{
    if (!matcher.FCode || !matcher.IsValid()) return;
    FPcre = std::make_unique<TPcre>();
    TPcre& p = *FPcre;
    p.Data16 = pcre2_match_data_create_from_pattern_16(matcher.FCode->Code16, nullptr);
    p.Data8 = pcre2_match_data_create_from_pattern_8(matcher.FCode->Code8, nullptr);
    p.Context16 = pcre2_match_context_create_16(nullptr);
    p.Context8 = pcre2_match_context_create_8(nullptr);
    p.Stack16 = pcre2_jit_stack_create_16(JitStackMin, JitStackMax, nullptr);
    p.Stack8 = pcre2_jit_stack_create_8(JitStackMin, JitStackMax, nullptr);
    pcre2_jit_stack_assign_16(p.Context16, nullptr, p.Stack16);
    pcre2_jit_stack_assign_8(p.Context8, nullptr, p.Stack8);
    // A match that exceeds any of these limits returns an error. FindIn and HitUtf8 then set
    // FLimitHit.
    pcre2_set_match_limit_16(p.Context16, MatchLimit);
    pcre2_set_match_limit_8(p.Context8, MatchLimit);
    pcre2_set_depth_limit_16(p.Context16, DepthLimit);
    pcre2_set_depth_limit_8(p.Context8, DepthLimit);
    pcre2_set_heap_limit_16(p.Context16, HeapLimitKb);
    pcre2_set_heap_limit_8(p.Context8, HeapLimitKb);
}

TEventMatcher::TScratch::~TScratch() = default;

// A direct scan from from: it takes the first position where every unit matches. With whole words,
// a candidate flanked by a word unit is skipped and the scan goes on. Example: "ab" in "cab ab"
// fails at 1 because 'c' precedes it, then matches at 4, returning {4, 2}.
std::pair<qsizetype, qsizetype> TEventMatcher::PlainFind(QStringView text, qsizetype from) const
{
    const qsizetype m = FPattern.size();
    const auto same = [&](char16_t a, char16_t b) {
        return FOptions.MatchCase ? a == b : FoldAz(a) == FoldAz(b);
    };
    for (qsizetype i = from; i + m <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < m && same(text[i + k].unicode(), FPattern[k].unicode()))
            ++k;
        if (k < m) continue;
        if (FOptions.WholeWord && ((i > 0 && IsWordUnit(text[i - 1])) ||
                                   (i + m < text.size() && IsWordUnit(text[i + m]))))
            continue;
        return {i, m};
    }
    return {-1, 0};
}

std::pair<qsizetype, qsizetype> TEventMatcher::FindIn(QStringView text, TScratch& s) const
{
    if (!IsValid()) return {-1, 0};
    if (!FCode) return PlainFind(text, 0);
    const int rc = pcre2_match_16(FCode->Code16, reinterpret_cast<PCRE2_SPTR16>(text.utf16()),
                                  size_t(text.size()), 0, 0, s.FPcre->Data16, s.FPcre->Context16);
    if (rc < 0) {
        // Any error other than "no match" (such as a limit being reached) is recorded and counted
        // as no hit.
        if (rc != PCRE2_ERROR_NOMATCH) s.FLimitHit = true;
        return {-1, 0};
    }
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer_16(s.FPcre->Data16);
    // Entries 0 and 1 of the ovector are the start and end of the whole match, in UTF-16 units.
    return {qsizetype(v[0]), qsizetype(v[1] - v[0])};
}

bool TEventMatcher::Hit(QStringView text, TScratch& s) const
{
    if (!FCode) {
        // FPlain.In decides whether the text occurs at all. Only when whole words are asked for
        // does PlainFind rescan to check the neighbours.
        if (!FPlain.In(text)) return false;
        return !FOptions.WholeWord || PlainFind(text, 0).first >= 0;
    }
    return FindIn(text, s).first >= 0;
}

bool TEventMatcher::HitUtf8(const uchar* p, qint64 n, TScratch& s) const
{
    const int rc =
        pcre2_match_8(FCode->Code8, p, size_t(n), 0, 0, s.FPcre->Data8, s.FPcre->Context8);
    if (rc >= 0) return true;
    if (rc != PCRE2_ERROR_NOMATCH) s.FLimitHit = true;
    return false;
}

// A plain search scans the stored text through the log, then decodes the part only to check word
// boundaries. A regex reads the stored units when StoredPart says they read as the part; otherwise
// it decodes Arg or Msg.
bool TEventMatcher::HitPart(const TEventLog& log, const TOrvoEvent& e, bool arg, TScratch& s) const
{
    if (!FCode) {
        const bool in = arg ? log.ArgContains(e, FPlain) : log.MsgContains(e, FPlain);
        if (!in || !FOptions.WholeWord) return in;
        return PlainFind(arg ? log.Arg(e) : log.Msg(e), 0).first >= 0;
    }
    const auto [pos, len] = log.StoredPart(e, arg);
    if (pos < 0) return Hit(arg ? log.Arg(e) : log.Msg(e), s);
    const TTextStore& store = log.Store();
    switch (log.Encoding()) {
    case teAnsi:
        // The buffer only grows, so it is reused across events without reallocating.
        if (s.FBuffer.size() < size_t(len)) s.FBuffer.resize(size_t(len));
        Cp1251::Decode(store.Bytes() + pos, len, s.FBuffer.data());
        return Hit(QStringView(s.FBuffer.data(), len), s);
    case teUtf8:
        return HitUtf8(store.Bytes() + pos, len, s);
    case teUtf16:
        break;
    }
    return Hit(QStringView(store.Units() + pos, len), s);
}

// The cache holds one entry per interned id: -1 means unknown, 0 or 1 is the result. Each distinct
// Method or type is therefore matched once per scratch, and the results hold only for the matcher
// this scratch was made for.
bool TEventMatcher::HitInterned(std::vector<qint8>& cache, quint32 id, const QString& text,
                                TScratch& s) const
{
    if (cache.size() <= id) cache.resize(size_t(id) + 1, -1);
    qint8& known = cache[id];
    if (known < 0) known = Hit(text, s) ? 1 : 0;
    return known;
}

// Returns the bit of the first field that hits, tried in the order Msg, Method, Arg, Type, Class,
// Session. It returns 0 when nothing hits or the matcher is invalid.
quint8 TEventMatcher::Match(const TEventLog& log, const TOrvoEvent& e, TScratch& s) const
{
    if (!IsValid()) return 0;
    const quint8 f = FOptions.Fields;
    if ((f & ffMsg) && HitPart(log, e, false, s)) return ffMsg;
    if ((f & ffMethod) && HitInterned(s.FMethodHit, e.MethodId, log.Method(e), s)) return ffMethod;
    if ((f & ffArg) && HitPart(log, e, true, s)) return ffArg;
    if ((f & ffType) && HitInterned(s.FTypeHit, e.TypeId, log.EvtType(e), s)) return ffType;
    // HeaderField reads the header afresh. Field's cache is shared mutable state and is not used
    // here.
    if ((f & ffClass) && Hit(log.HeaderField(e, hfClassName), s)) return ffClass;
    if ((f & ffSession) && Hit(log.HeaderField(e, hfSessionID), s)) return ffSession;
    return 0;
}

// Returns the text of the field that a Match result names, or empty for any other value.
QString TEventMatcher::FieldText(const TEventLog& log, const TOrvoEvent& e, TFindField field)
{
    switch (field) {
    case ffMsg:
        return log.Msg(e);
    case ffMethod:
        return log.Method(e);
    case ffArg:
        return log.Arg(e);
    case ffType:
        return log.EvtType(e);
    case ffClass:
        return log.HeaderField(e, hfClassName);
    case ffSession:
        return log.HeaderField(e, hfSessionID);
    }
    return {};
}
