// SPDX-License-Identifier: GPL-3.0-or-later

// Find all against its plain twin: each event's decoded fields tested with
// QRegularExpression or a substring loop written out here, on generated
// traces in every encoding; and patterns that must not hang or crash.
#include "encodedtrace.h"
#include "eventmatch.h"
#include "findall.h"
#include "findtwin.h"
#include "traceloader.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// Words that make the cases: letter case both ways, Cyrillic, ё, a byte
// order mark, CR LF, a lone LF and a lone CR inside texts, word edges.
const QStringList Words = {"select",   "SELECT", "Select", "sElEcT", "selected",
                           "_select",  "привет", "ПРИВЕТ", "Привет", "ёжик",
                           "ЁЖИК",     "x\r\ny", "a\nb",   "c\rd",   QString(QChar(0xFEFF)),
                           "Accounts", "UPDATE", "update", "99",     "a.b",
                           "(",        " ",      ",",      "ы",      "Ы"};

// Joins 0 to max words. Two words in three get a trailing space, so the others run into the next
// word and test word edges.
QString Phrase(QRandomGenerator& rnd, int max)
{
    QString s;
    const int n = rnd.bounded(max + 1);
    for (int i = 0; i < n; ++i)
        s += Words[rnd.bounded(Words.size())] + (rnd.bounded(3) ? " " : "");
    return s;
}

// n events; the body's two parts are counted as written, or now and then
// a few units short, so that a hit may straddle a part's end.
QString Trace(int n, quint32 seed)
{
    // A fixed seed makes each trace repeatable, so twin and searchBoxRule always see the same
    // events for a seed.
    QRandomGenerator rnd(seed);
    const QStringList methods = {"Open", "SELECT_Rows", "ПровестиДокумент", "update", "m"};
    const QStringList types = {"Trace.Server.SQL", "Trace.Select", "Ошибка", "T"};
    QString text;
    for (int i = 0; i < n; ++i) {
        const QString arg =
            QStringLiteral("@NestLevel=%1@ ").arg(1 + rnd.bounded(3)) + Phrase(rnd, 3) + "\r\n";
        // Half the messages end in CR LF of their own, before the separating one added below.
        const QString msg = Phrase(rnd, 8) + (rnd.bounded(2) ? "\r\n" : "");
        // The first arg call fills %1 to %3. Each later single arg fills the lowest place still
        // left: %4 the event index, %5 the session, %6 and %7 the two lengths.
        text += QStringLiteral("2026-03-14 10:00:00.000\tINFO\t%1\t%2\t%3\t7\t%4\t%5\t%6\t%7\r\n")
                    .arg(types[rnd.bounded(types.size())], rnd.bounded(2) ? "Selector" : "C",
                         methods[rnd.bounded(methods.size())])
                    .arg(i)
                    .arg(rnd.bounded(2) ? "сессия select" : "S1")
                    .arg(qMax(0, int(arg.size()) - (rnd.bounded(4) ? 0 : rnd.bounded(1, 5))))
                    .arg(qMax(0, int(msg.size()) - (rnd.bounded(4) ? 0 : rnd.bounded(1, 5))));
        // Each body is the argument, then the message, then one more CR LF.
        text += arg + msg + "\r\n";
    }
    return text;
}

quint8 TwinMatch(const TEventLog& log, const TOrvoEvent& e, const QString& pattern,
                 const TFindOptions& o)
{
    // The fields are tried in this fixed order. The first selected field that hits is the one
    // reported, so the matcher must report the same first field.
    const std::pair<quint8, QString> fields[] = {
        {ffMsg, log.Msg(e)},      {ffMethod, log.Method(e)},   {ffArg, log.Arg(e)},
        {ffType, log.EvtType(e)}, {ffClass, log.ClassName(e)}, {ffSession, log.SessionID(e)}};
    // A field outside o.Fields is skipped, even if its text would hit.
    for (const auto& [field, text] : fields)
        if ((o.Fields & field) && TwinHit(text, pattern, o)) return field;
    // 0 means no selected field hits. The caller uses it as false.
    return 0;
}

TFindOptions Options(bool regex, bool matchCase, bool wholeWord, int fields)
{
    // The fields mask is narrowed to quint8, so every ff flag must fit in eight bits.
    return {
        .Regex = regex, .MatchCase = matchCase, .WholeWord = wholeWord, .Fields = quint8(fields)};
}

} // namespace

// Lets QTest store TFindOptions as a data column and QFETCH read it back.
Q_DECLARE_METATYPE(TFindOptions)

class TEventMatchTest : public QObject
{
    Q_OBJECT

private slots:
    void twin_data();
    void twin();
    void searchBoxRule();
    void hostile_data();
    void hostile();
    void passInPieces();
};

void TEventMatchTest::twin_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<TFindOptions>("options");
    // all selects every field. box is Msg and Method, the pair that searchBoxRule checks default
    // options against.
    const int all = ffMsg | ffMethod | ffArg | ffType | ffClass | ffSession;
    const int box = ffMsg | ffMethod;
    QTest::newRow("plain, the box's rule") << "select" << Options(false, false, false, box);
    QTest::newRow("plain, capitals") << "SELECT" << Options(false, false, false, box);
    QTest::newRow("plain Cyrillic does not fold") << "ПРИВЕТ" << Options(false, false, false, box);
    QTest::newRow("plain, case matches") << "Select" << Options(false, true, false, box);
    QTest::newRow("plain, whole word") << "select" << Options(false, false, true, box);
    QTest::newRow("plain, every field") << "select" << Options(false, false, false, all);
    QTest::newRow("plain, Arg only") << "привет" << Options(false, true, false, ffArg);
    QTest::newRow("plain, CR LF") << "x\r\ny" << Options(false, false, false, box);
    QTest::newRow("plain, byte order mark")
        << QString(QChar(0xFEFF)) << Options(false, false, false, box);
    QTest::newRow("plain, type and class")
        << "select" << Options(false, false, false, ffType | ffClass);
    QTest::newRow("plain, session, whole word")
        << "select" << Options(false, false, true, ffSession);
    QTest::newRow("regex, Cyrillic folds") << "ПРИВЕТ" << Options(true, false, false, box);
    QTest::newRow("regex, ё folds") << "ёжик" << Options(true, false, false, all);
    QTest::newRow("regex, case matches") << "Привет|SELECT" << Options(true, true, false, box);
    QTest::newRow("regex, whole word") << "sel\\w+" << Options(true, false, true, box);
    QTest::newRow("regex, class of letters") << "[а-я]{6}" << Options(true, true, false, box);
    QTest::newRow("regex, line end") << "x\\r\\ny" << Options(true, false, false, box);
    QTest::newRow("regex, any line end") << "a\\Rb|c\\Rd" << Options(true, false, false, all);
    QTest::newRow("regex, anchors") << "^update|\\d$" << Options(true, false, false, all);
    QTest::newRow("regex, multiline anchors") << "(?m)^Select$" << Options(true, true, false, box);
    QTest::newRow("regex, update … accounts")
        << "UPDATE.*Accounts" << Options(true, false, false, box);
    QTest::newRow("regex, dot and line ends") << "x.\\ny|a.b" << Options(true, false, false, box);
    QTest::newRow("regex, lookbehind at Msg's start")
        << "(?<!\\n)select" << Options(true, false, false, ffMsg);
    QTest::newRow("regex, mark") << "\\x{FEFF}" << Options(true, false, false, all);
    QTest::newRow("regex, word edge") << "\\bы\\b" << Options(true, false, false, box);
}

void TEventMatchTest::twin()
{
    QFETCH(QString, pattern);
    QFETCH(TFindOptions, options);
    // Every row of the table must compile. The error text is shown if one does not.
    const TEventMatcher matcher(pattern, options);
    QVERIFY2(matcher.IsValid(), qPrintable(matcher.Error()));
    size_t found = 0;
    // Each of the four encodings is loaded twice: as written, and with a NUL and more text after
    // it.
    for (int encoding : {teCp1251, teUtf8Mark, teUtf16Le, teUtf16Be})
        for (const bool nul : {false, true}) {
            // The seed depends only on the encoding, so both NUL variants of an encoding search
            // the same text.
            QByteArray bytes = EncodeTrace(Trace(300, 11 + encoding), encoding);
            // A NUL ends the text: what follows it is never read.
            const qsizetype mark = encoding == teCp1251 ? 0 : encoding == teUtf8Mark ? 3 : 2;
            // The tail is encoded on its own, then stripped of its mark so the NUL follows the
            // trace directly.
            if (nul) bytes += EncodeTrace(QString(QChar(0)) + "select", encoding).mid(mark);
            const TLoadResult r = LoadTraceData(bytes);
            // The tail after the NUL adds no event, so the count stays at 300.
            QVERIFY(r.Log.Count() == 300);
            std::vector<TFindHit> hits;
            QVERIFY(FindHits(r.Log, 0, quint32(r.Log.Count()), matcher, hits, false));
            std::vector<TFindHit> twin;
            // The twin walks events in order, so FindHits must also list hits by ascending event
            // with one hit per event.
            for (qsizetype i = 0; i < r.Log.Count(); ++i)
                if (const quint8 f = TwinMatch(r.Log, r.Log[i], pattern, options))
                    twin.push_back({quint32(i), f});
            found += twin.size();
            QCOMPARE(hits.size(), twin.size());
            for (size_t i = 0; i < hits.size(); ++i) {
                QCOMPARE(hits[i].Event, twin[i].Event);
                QCOMPARE(hits[i].Field, twin[i].Field);
            }
            // The line shown for a hit holds it where the twin finds it.
            TEventMatcher::TScratch scratch(matcher);
            for (const TFindHit& h : hits) {
                const QString text =
                    TEventMatcher::FieldText(r.Log, r.Log[h.Event], TFindField(h.Field));
                // The text shown for a hit must contain a match that lies within the field's
                // bounds.
                const auto [at, len] = matcher.FindIn(text, scratch);
                QVERIFY(at >= 0 && at + len <= text.size());
            }
        }
    // found sums hits over all eight loads. A table row that never hits anywhere fails here.
    QVERIFY2(found > 0, "each case of the table hits somewhere");
}

// Find all with no option and the search box agree on every event.
void TEventMatchTest::searchBoxRule()
{
    const TLoadResult r = LoadTraceData(EncodeTrace(Trace(400, 3), teUtf8Mark));
    // The words cover ASCII case, Cyrillic, an embedded CR LF and a word that appears only as part
    // of a method name.
    for (const QString text : {"select", "SELECT", "Привет", "x\r\ny", "open"}) {
        // Default options must behave like the box: ASCII-folding search over Msg or Method.
        const TEventMatcher matcher(text, TFindOptions());
        TEventMatcher::TScratch scratch(matcher);
        const TAsciiFoldSearch box(text);
        for (const TOrvoEvent& e : r.Log)
            QCOMPARE(matcher.Match(r.Log, e, scratch) != 0,
                     box.In(r.Log.Msg(e)) || box.In(r.Log.Method(e)));
    }
}

void TEventMatchTest::hostile_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("compiles");
    // givesUp means FindHits returns false and leaves an error text.
    QTest::addColumn<bool>("givesUp"); // a match reaches its bound
    QStringList words;
    // Multiples of 7919 give 3000 distinct words. words[1] is "word7919x", one of the trace
    // messages below.
    for (int i = 0; i < 3000; ++i)
        words << QStringLiteral("word%1x").arg(i * 7919);
    QTest::newRow("nested repeats") << "(a+)+$" << true << true;
    QTest::newRow("alternation that overlaps") << "(a|aa)+$" << true << true;
    QTest::newRow("overlapping choices before a hard end") << "(a|aa)*c\\d" << true << true;
    // 1000 alternatives still compile. All 3000 are rejected in the row after.
    QTest::newRow("huge alternation") << words.mid(0, 1000).join('|') << true << false;
    QTest::newRow("alternation past the compiled size") << words.join('|') << false << false;
    QTest::newRow("longer than the bound")
        << QString(TEventMatcher::MaxPatternLength + 1, 'a') << false << false;
    // 400 nested groups are rejected even though the parentheses balance.
    QTest::newRow("parentheses nested too deep")
        << QString(400, '(') + QString(400, ')') << false << false;
    QTest::newRow("unclosed group") << "(select" << false << false;
    QTest::newRow("bad class") << "[z-a]" << false << false;
    QTest::newRow("bad repeat") << "a{3,1}" << false << false;
    QTest::newRow("lone backslash") << "\\" << false << false;
    QTest::newRow("single code unit") << "\\C" << false << false;
    // An empty pattern does not compile.
    QTest::newRow("empty") << "" << false << false;
}

void TEventMatchTest::hostile()
{
    QFETCH(QString, pattern);
    QFETCH(bool, compiles);
    QFETCH(bool, givesUp);
    // Every case uses a case-insensitive regex over Msg only.
    const TEventMatcher matcher(pattern, Options(true, false, false, ffMsg));
    QVERIFY2(matcher.IsValid() == compiles, qPrintable(matcher.Error()));
    if (!compiles) {
        // A rejected pattern always carries an error text.
        QVERIFY(!matcher.Error().isEmpty());
        return;
    }
    // Long runs of 'a' ending in something else: backtracking's worst.
    QList<QString> msgs = {QString(5000, 'a') + "!", "word7919x", QString(64, 'a') + "c"};
    for (int encoding : {teCp1251, teUtf8Mark, teUtf16Le}) {
        QString text;
        // Each event gets its index and its message's exact length, so no message runs into the
        // next.
        for (int i = 0; i < msgs.size(); ++i)
            text += QStringLiteral("2026-03-14 10:00:00.000\tINFO\tT\tC\tm\t7\t%1\tS\t0\t%2\r\n")
                        .arg(i)
                        .arg(msgs[i].size()) +
                    msgs[i] + "\r\n";
        const TLoadResult r = LoadTraceData(EncodeTrace(text, encoding));
        std::vector<TFindHit> hits;
        QString error;
        // Here FindHits also gets a null argument and an error string, which it fills when a match
        // reaches its bound.
        const bool whole =
            FindHits(r.Log, 0, quint32(r.Log.Count()), matcher, hits, false, nullptr, &error);
        // A false result and a non-empty error must come together, and only for the rows marked
        // givesUp.
        QCOMPARE(!whole, givesUp);
        QCOMPARE(error.isEmpty(), !givesUp);
    }
}

// The pass on its thread gives the hits of one pass, taken in pieces;
// stopped, it keeps what it found.
void TEventMatchTest::passInPieces()
{
    // 25000 events in cp1251 give the pass enough work to deliver its hits in several pieces.
    const TLoadResult r = LoadTraceData(EncodeTrace(Trace(100000 / 4, 5), teCp1251));
    const auto matcher =
        std::make_shared<TEventMatcher>("при.ет", Options(true, false, false, ffMsg));
    std::vector<TFindHit> whole;
    // One plain call gives the reference list that both passes are checked against.
    QVERIFY(FindHits(r.Log, 0, quint32(r.Log.Count()), *matcher, whole, false));
    // Atomic because the finishing callback sets it from the pass's thread while this thread polls
    // it.
    std::atomic<bool> finished{false};
    std::vector<TFindHit> taken;
    {
        TFindAllPass pass(r.Log, 0, quint32(r.Log.Count()), matcher, [&] { finished = true; });
        // Hits are taken while the pass still runs, so pieces arrive part-way through.
        while (!finished)
            pass.TakeHits(taken);
        // One last take after the callback collects hits added before it ran.
        pass.TakeHits(taken);
        QCOMPARE(pass.Done(), 1000);
    }
    // The pieces joined in order must equal the single call, with no hit lost or doubled.
    QCOMPARE(taken.size(), whole.size());
    for (size_t i = 0; i < taken.size(); ++i)
        QCOMPARE(taken[i].Event, whole[i].Event);
    std::vector<TFindHit> some;
    finished = false;
    {
        TFindAllPass pass(r.Log, 0, quint32(r.Log.Count()), matcher, [&] { finished = true; });
        // Stopped at once, the pass is still expected to run the callback, or the wait below never
        // ends.
        pass.Stop();
        while (!finished)
            ;
        pass.TakeHits(some);
        QVERIFY(pass.Stopped());
    }
    // A stopped pass's hits must be a leading part of the whole list, in the same order.
    QVERIFY(some.size() <= whole.size());
    for (size_t i = 0; i < some.size(); ++i)
        QCOMPARE(some[i].Event, whole[i].Event);
}

QTEST_GUILESS_MAIN(TEventMatchTest)
#include "eventmatch_test.moc"
