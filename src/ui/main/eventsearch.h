#pragma once

#include <QModelIndex>
#include <QString>
#include <functional>
#include <vector>

class TEventView;

// The event search: the next or previous row, in tree order, whose event
// holds a text in its message or its method, only A-Z folded. The rows
// passed have their children created on the way; nothing is expanded.
class TEventSearch
{
public:
    explicit TEventSearch(const TEventView& view) : FView(view) {}

    // The first hit after (forward) or before the row, never the row itself;
    // with no row, the first or the last row is tested first. Invalid when
    // the walk passes the end of the tree: there is no wrap-around.
    // going is told the share of the work done now and then; when it says
    // false the search stops there and finds nothing.
    using TGoingFn = std::function<bool(double done)>;
    QModelIndex Find(const QString& text, const QModelIndex& from, bool forward,
                     const TGoingFn& going = {});
    // Frees the hits worked out for the view that is going.
    void Clear();

private:
    // Empty when going stopped the pass.
    const std::vector<quint8>* Hits(const QString& text, const TGoingFn& going);

    const TEventView& FView;
    // Picked events that hold FHitsText, by position in the pick list; they
    // belong to the view whose identity is FHitsView.
    quint64 FHitsView = 0;
    QString FHitsText;
    std::vector<quint8> FHits;
};
