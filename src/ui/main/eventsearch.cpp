// SPDX-License-Identifier: GPL-3.0-or-later

#include "eventsearch.h"

#include "eventview.h"
#include "findall.h"
#include "textsearch.h"

#include <algorithm>
#include <thread>

void TEventSearch::Clear()
{
    FHitsView = 0;
    FHitsText.clear();
    FHitsRule.reset();
    std::vector<quint8>().swap(FHits);
}

// One fast pass over the picked events' text; the tree walk then only tests
// a flag per row.
std::vector<quint8> TEventSearch::HitsOf(const TEventLog& log, const quint32* picked, size_t count,
                                         const QString& text, const TEventMatcher* matcher,
                                         const std::atomic<bool>& stop, std::atomic<int>& done,
                                         QString* error, size_t halvesFrom)
{
    std::vector<quint8> hits(count, 0);
    std::atomic<size_t> tested{0}; // by both halves
    // Tests the events [from, to) in order: 1 when all were, 0 when stopped,
    // -1 when a match gave up (why tells at which event).
    const auto pass = [&](size_t from, size_t to, auto&& test) {
        for (size_t i = from; i < to; ++i) {
            if (((i - from) & 4095) == 0 && i > from) {
                if (stop.load(std::memory_order_relaxed)) return 0;
                const size_t all = tested.fetch_add(4096, std::memory_order_relaxed) + 4096;
                done.store(int(1000 * double(all) / double(count)), std::memory_order_relaxed);
            }
            const int hit = test(log[qsizetype(picked[i])]);
            if (hit < 0) return -1;
            hits[i] = quint8(hit);
        }
        return stop.load(std::memory_order_relaxed) ? 0 : 1;
    };
    // A test of its own for each half: a rule's match keeps scratch room.
    std::function<int(size_t, size_t, QString*)> part;
    const TAsciiFoldSearch search(text);
    std::vector<quint8> methodHit;
    if (matcher) {
        part = [&](size_t from, size_t to, QString* why) {
            TEventMatcher::TScratch scratch(*matcher);
            return pass(from, to, [&](const TOrvoEvent& e) {
                const bool hit = matcher->Match(log, e, scratch) != 0;
                if (!scratch.LimitHit()) return hit ? 1 : 0;
                *why = LimitHitMessage(log, e);
                return -1;
            });
        };
    } else {
        const std::vector<QString>& methods = log.Methods();
        methodHit.resize(methods.size());
        for (size_t i = 0; i < methods.size(); ++i)
            methodHit[i] = search.In(methods[i]);
        part = [&](size_t from, size_t to, QString*) {
            return pass(from, to, [&](const TOrvoEvent& e) {
                return methodHit[e.MethodId] || log.MsgContains(e, search) ? 1 : 0;
            });
        };
    }
    // Many events are tested as two halves at once where a second core is
    // there; the first half's give-up, being earlier, is the one told.
    QString firstWhy, secondWhy;
    int first = 0, second = 1;
    if (count >= halvesFrom && std::thread::hardware_concurrency() >= 2) {
        const size_t split = count / 2;
        std::thread other([&] { second = part(split, count, &secondWhy); });
        first = part(0, split, &firstWhy);
        other.join();
    } else {
        first = part(0, count, &firstWhy);
    }
    if (first > 0 && second > 0) return hits;
    if (error && (first < 0 || (first > 0 && second < 0)))
        *error = first < 0 ? firstWhy : secondWhy;
    return {};
}

namespace {

std::optional<TFindOptions> RuleOf(const TEventMatcher* matcher)
{
    return matcher ? std::optional<TFindOptions>(matcher->Options()) : std::nullopt;
}

} // namespace

bool TEventSearch::Knows(const QString& text, const TEventMatcher* matcher) const
{
    return FHitsView == FView.Identity() && FHitsText == text && FHitsRule == RuleOf(matcher);
}

void TEventSearch::TakeHits(const QString& text, std::vector<quint8> hits,
                            const TEventMatcher* matcher)
{
    FHits = std::move(hits);
    FHitsText = text;
    FHitsRule = RuleOf(matcher);
    FHitsView = FView.Identity();
}

const std::vector<quint8>* TEventSearch::Hits(const QString& text, const TGoingFn& going,
                                              const TEventMatcher* matcher)
{
    if (Knows(text, matcher)) return &FHits;
    // Half of the share for the pass, the walk after it the other half.
    const double share = FView.ViewStyle() == vsList ? 1.0 : 0.5;
    FHitsView = 0; // a stopped pass leaves no hits behind
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    // The pass in steps, so that going is asked between them.
    const std::vector<quint32>& picked = FView.Picked();
    std::vector<quint8> hits;
    hits.reserve(picked.size());
    constexpr size_t Step = 1 << 16;
    for (size_t from = 0; from < picked.size(); from += Step) {
        if (going && !going(share * double(from) / double(picked.size()))) return nullptr;
        const size_t count = qMin(Step, picked.size() - from);
        const std::vector<quint8> part =
            HitsOf(*FView.Log(), picked.data() + from, count, text, matcher, stop, done);
        if (part.size() != count) return nullptr; // a match gave up
        hits.insert(hits.end(), part.begin(), part.end());
    }
    TakeHits(text, std::move(hits), matcher);
    return &FHits;
}

QModelIndex TEventSearch::Find(const QString& text, const QModelIndex& from, bool forward,
                               const TGoingFn& going, const TMatcher& matcher)
{
    if (text.isEmpty() || !FView.Log()) return {};
    const std::vector<quint8>* found = Hits(text, going, matcher.get());
    if (!found) return {};
    const std::vector<quint8>& hits = *found;
    if (std::find(hits.begin(), hits.end(), 1) == hits.end()) return {};
    const TLogTreeModel& model = FView.Model();
    if (FView.ViewStyle() == vsList) {
        // Every picked event is a top-level row, in pick-list order.
        const int n = int(hits.size());
        int i = from.isValid() ? from.row() + (forward ? 1 : -1) : (forward ? 0 : n - 1);
        for (; i >= 0 && i < n; i += forward ? 1 : -1)
            if (hits[size_t(i)]) return model.index(i, 0);
        return {};
    }
    // The tree: a full walk, creating children as it passes.
    QModelIndex i = from.isValid()
                        ? (forward ? model.NextRow(from, true) : model.PrevRow(from, true))
                        : (forward ? model.NextRow({}, true) : model.LastRow(true));
    // The rows passed, counted against the picked events, for the share.
    const double rows = double(qMax<size_t>(1, hits.size()));
    double walked = 0;
    while (i.isValid()) {
        if (going && !going(0.5 + 0.5 * qMin(1.0, ++walked / rows))) return {};
        if (hits[size_t(model.PickAt(i))]) return i;
        i = forward ? model.NextRow(i, true) : model.PrevRow(i, true);
    }
    return {};
}

TSearchPass::TSearchPass(const TEventLog& log, const std::vector<quint32>& picked, QString text,
                         TEventSearch::TMatcher matcher, std::function<void()> finished)
    : FText(std::move(text)), FMatcher(std::move(matcher))
{
    FThread = std::thread([this, &log, &picked, finished = std::move(finished)] {
        FHits = TEventSearch::HitsOf(log, picked.data(), picked.size(), FText, FMatcher.get(),
                                     FStop, FDone, &FError);
        finished();
    });
}

TSearchPass::~TSearchPass()
{
    FStop = true;
    FThread.join();
}
