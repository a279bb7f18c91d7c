// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventmatch.h"

#include <QModelIndex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TEventView;

// The event search: the next or previous row, in tree order, whose event
// holds a text in its message or its method, only A-Z folded; or, with find
// all's options set, whose event is a hit by find all's matcher, so that the
// two never disagree. The rows passed have their children created on the
// way; nothing is expanded.
class TEventSearch
{
public:
    explicit TEventSearch(const TEventView& view) : FView(view) {}

    // The first hit after (forward) or before the row, never the row itself;
    // with no row, the first or the last row is tested first. Invalid when
    // the walk passes the end of the tree: there is no wrap-around.
    // going is told the share of the work done now and then; when it says
    // false the search stops there and finds nothing.
    // matcher: the options' rule, or none for the search box's own.
    using TGoingFn = std::function<bool(double done)>;
    using TMatcher = std::shared_ptr<const TEventMatcher>;
    QModelIndex Find(const QString& text, const QModelIndex& from, bool forward,
                     const TGoingFn& going = {}, const TMatcher& matcher = {});
    // Frees the hits worked out for the view that is going.
    void Clear();

    // The first part of a search, on another thread: a flag per picked
    // event, whether it holds text (the log and the picks must not change
    // meanwhile). done is told the share done in thousandths; an empty
    // result when stop was set or a match gave up at its bound (then with
    // the message in error). At least halvesFrom events are tested as two
    // halves at once.
    static constexpr size_t HalvesFrom = 65536;
    static std::vector<quint8> HitsOf(const TEventLog& log, const quint32* picked, size_t count,
                                      const QString& text, const TEventMatcher* matcher,
                                      const std::atomic<bool>& stop, std::atomic<int>& done,
                                      QString* error = nullptr, size_t halvesFrom = HalvesFrom);
    // Whether the hits of text by that rule are known for the view as it is.
    bool Knows(const QString& text, const TEventMatcher* matcher = nullptr) const;
    // Hits of text worked out (HitsOf) for the view as it is.
    void TakeHits(const QString& text, std::vector<quint8> hits,
                  const TEventMatcher* matcher = nullptr);

private:
    // Empty when going stopped the pass.
    const std::vector<quint8>* Hits(const QString& text, const TGoingFn& going,
                                    const TEventMatcher* matcher);

    const TEventView& FView;
    // Picked events that hold FHitsText, by position in the pick list; they
    // belong to the view whose identity is FHitsView, found by the rule of
    // FHitsRule (empty: the box's own, else the options of find all).
    quint64 FHitsView = 0;
    QString FHitsText;
    std::optional<TFindOptions> FHitsRule;
    std::vector<quint8> FHits;
};

// The pass of a search over every picked event, on a thread of its own; the
// log and the picks must stay as they are until it has finished (or is
// destroyed, which stops it). finished is called on that thread, last.
class TSearchPass
{
public:
    TSearchPass(const TEventLog& log, const std::vector<quint32>& picked, QString text,
                TEventSearch::TMatcher matcher, std::function<void()> finished);
    ~TSearchPass();
    TSearchPass(const TSearchPass&) = delete;
    TSearchPass& operator=(const TSearchPass&) = delete;

    const QString& Text() const { return FText; }
    const TEventSearch::TMatcher& Matcher() const { return FMatcher; }
    // Once finished: why a match gave up, if one did.
    const QString& Error() const { return FError; }
    void Stop() { FStop = true; }
    // The share done, in thousandths.
    int Done() const { return FDone.load(std::memory_order_relaxed); }
    // Once finished: whether it was stopped, else the hits.
    bool Stopped() const { return FStop; }
    std::vector<quint8> TakeHits() { return std::move(FHits); }

private:
    QString FText;
    TEventSearch::TMatcher FMatcher;
    QString FError;
    std::atomic<bool> FStop{false};
    std::atomic<int> FDone{0};
    std::vector<quint8> FHits;
    std::thread FThread;
};
