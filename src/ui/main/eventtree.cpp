// SPDX-License-Identifier: GPL-3.0-or-later

#include "eventtree.h"

#include <algorithm>
#include <numeric>

namespace {

// Index of the first entry at or after a pick position.
quint32 FirstFrom(const std::vector<quint32>& list, quint32 pick, size_t from = 0,
                  size_t to = size_t(-1))
{
    const auto end = list.begin() + qsizetype(std::min(to, list.size()));
    return quint32(std::lower_bound(list.begin() + qsizetype(from), end, pick) - list.begin());
}

} // namespace

void TEventTree::Reset(TEventLog* log, bool tree)
{
    FLog = log;
    FTree = tree;
    // The lists keep their room: a rebuild of the same log fills them again
    // without fresh pages.
    FPicks.clear();
    // The top level's list last: it is taken back first, with its room.
    for (auto list = FLevels.rbegin(); list != FLevels.rend(); ++list) {
        list->clear();
        FSpareLevels.push_back(std::move(*list));
    }
    FLevels.clear();
    FShown.clear();
    FHints.clear();
    FGrowTop = 0;
    FShownPicks = 0;
    FGoneFrom = std::numeric_limits<qint64>::max();
}

void TEventTree::Release()
{
    Reset(nullptr, FTree);
    std::vector<quint32>().swap(FPicks);
    std::vector<std::vector<quint32>>().swap(FSpareLevels);
}

void TEventTree::Add(quint32 logPos)
{
    const auto pick = quint32(FPicks.size());
    FPicks.push_back(logPos);
    if (!FTree) return;
    const TOrvoEvent& e = (*FLog)[qsizetype(logPos)];
    // An event that has no earlier event one level up can never be shown:
    // it is not kept, so levels stay as many as there are steps to them.
    const qint64 level = e.Level;
    if (level < 1 || level - 1 > qint64(FLevels.size())) return;
    if (level > 1 && FLevels[size_t(level - 2)].empty()) return;
    if (level - 1 == qint64(FLevels.size())) {
        if (FSpareLevels.empty()) {
            FLevels.emplace_back();
        } else {
            FLevels.push_back(std::move(FSpareLevels.back()));
            FSpareLevels.pop_back();
        }
        FShown.push_back(0);
        FHints.push_back(0);
    }
    FLevels[size_t(level - 1)].push_back(pick);
    FGrowTop = std::max(FGrowTop, size_t(level));
}

quint32 TEventTree::PickOf(qsizetype logPos) const
{
    if (!FLog || logPos < 0 || logPos >= FLog->Count()) return None;
    // Picks are added in file order.
    const auto at = std::lower_bound(FPicks.begin(), FPicks.end(), quint32(logPos));
    return at != FPicks.end() && *at == quint32(logPos) ? quint32(at - FPicks.begin()) : None;
}

quint32 TEventTree::Find(const std::vector<quint32>& list, quint32 pick) const
{
    // Walks through the tree go row by row: the answer is mostly near the
    // last one for the same list, so the search gallops out from there.
    const size_t level = size_t(&list - FLevels.data());
    quint32& hint = FHints[level];
    const auto n = quint32(list.size());
    quint32 lo = 0, hi = n;
    if (hint < n) {
        // The same answer again, or the next one: most calls of a walk.
        if (list[hint] >= pick) {
            if (hint == 0 || list[hint - 1] < pick) return hint;
        } else if (hint + 1 == n || list[hint + 1] >= pick) {
            return ++hint;
        }
        quint32 step = 1;
        if (list[hint] < pick) {
            lo = hint + 1;
            while (lo + step < n && list[lo + step - 1] < pick) {
                lo += step;
                step *= 2;
            }
            hi = std::min(n, lo + step);
        } else {
            hi = hint;
            while (hi >= step && list[hi - step] >= pick) {
                hi -= step;
                step *= 2;
            }
            lo = hi >= step ? hi - step : 0;
        }
    }
    hint = FirstFrom(list, pick, lo, hi);
    return hint;
}

quint32 TEventTree::IndexInLevel(quint32 pick) const
{
    const std::vector<quint32>* list = List(LevelOf(pick));
    if (!list) return None;
    const quint32 i = Find(*list, pick);
    return i < list->size() && (*list)[i] == pick ? i : None;
}

quint32 TEventTree::RootCount() const
{
    if (!FTree) return FShownPicks;
    return FShown.empty() ? 0 : FShown[0];
}

quint32 TEventTree::Root(quint32 row) const
{
    return FTree ? FLevels[0][row] : row;
}

void TEventTree::Roots(quint32 first, quint32 count, quint32* out) const
{
    if (FTree)
        std::copy_n(FLevels[0].begin() + first, count, out);
    else
        std::iota(out, out + count, first);
}

bool TEventTree::HasChildren(quint32 pick) const
{
    if (!FTree) return false;
    const qint64 level = LevelOf(pick);
    const quint32 next = pick + 1;
    if (level < 1 || next >= FPicks.size()) return false;
    if (!FNarrowed && qint64(LevelOf(next)) != level + 1) return false;
    const std::vector<quint32>* kids = List(level + 1);
    if (!kids) return false;
    const quint32 shown = Published(level + 1);
    if (!FNarrowed) return shown == kids->size() || Find(*kids, next) < shown;
    const quint32 first = Find(*kids, next);
    if (first >= shown) return false;
    const std::vector<quint32>& own = FLevels[size_t(level - 1)];
    const quint32 at = Find(own, pick);
    return at + 1 >= own.size() || (*kids)[first] < own[at + 1];
}

quint32 TEventTree::ChildCount(quint32 pick) const
{
    if (!HasChildren(pick)) return 0;
    const qint64 level = LevelOf(pick);
    const std::vector<quint32>& own = FLevels[size_t(level - 1)];
    const std::vector<quint32>& kids = FLevels[size_t(level)];
    const quint32 first = Find(kids, pick + 1);
    const quint32 at = Find(own, pick);
    const quint32 shown = Published(level + 1);
    // Up to the next event of the row's own level.
    const quint32 end = at + 1 < own.size() ? FirstFrom(kids, own[at + 1], first, shown) : shown;
    return end - first;
}

quint32 TEventTree::Child(quint32 pick, quint32 row) const
{
    const std::vector<quint32>& kids = FLevels[size_t(LevelOf(pick))];
    return kids[Find(kids, pick + 1) + row];
}

quint32 TEventTree::Parent(quint32 pick) const
{
    if (!FTree) return None;
    const qint64 level = LevelOf(pick);
    const std::vector<quint32>* parents = List(level - 1);
    if (level <= 1 || !parents) return None;
    const quint32 i = Find(*parents, pick);
    return i == 0 ? None : (*parents)[i - 1];
}

quint32 TEventTree::Row(quint32 pick) const
{
    if (!FTree) return pick;
    const quint32 i = IndexInLevel(pick);
    const quint32 parent = Parent(pick);
    if (parent == None) return i;
    return i - Find(FLevels[size_t(LevelOf(pick) - 1)], parent + 1);
}

quint32 TEventTree::NextSibling(quint32 pick, quint32 row) const
{
    if (!FTree) return pick + 1 < FShownPicks ? pick + 1 : None;
    const qint64 level = LevelOf(pick);
    const std::vector<quint32>& list = FLevels[size_t(level - 1)];
    // Siblings lie next to each other in their level's list.
    const quint32 i = level == 1 ? row : IndexInLevel(pick);
    if (i + 1 >= Published(level)) return None;
    const quint32 next = list[i + 1];
    if (level == 1) return next;
    // ... unless an event of the parent's level comes between.
    const std::vector<quint32>& parents = FLevels[size_t(level - 2)];
    const quint32 k = Find(parents, pick);
    return k < parents.size() && parents[k] < next ? None : next;
}

quint32 TEventTree::PrevSibling(quint32 pick, quint32 row) const
{
    if (row == 0) return None;
    if (!FTree) return pick - 1;
    const qint64 level = LevelOf(pick);
    const quint32 i = level == 1 ? row : IndexInLevel(pick);
    return FLevels[size_t(level - 1)][i - 1];
}

bool TEventTree::IsShown(quint32 pick) const
{
    if (!FTree) return pick < FShownPicks;
    // Up the parents: no recursion, however deep.
    for (;;) {
        const qint64 level = LevelOf(pick);
        const quint32 i = IndexInLevel(pick);
        if (i == None || i >= Published(level)) return false;
        if (level == 1) return true;
        const quint32 parent = Parent(pick);
        if (parent == None || !HasChildren(parent)) return false;
        pick = parent;
    }
}

bool TEventTree::NextGrowth(TGrowth& g) const
{
    if (!FTree) {
        if (FShownPicks == FPicks.size()) return false;
        g = TGrowth{None, FShownPicks, quint32(FPicks.size()) - FShownPicks,
                    true, 0,           quint32(FPicks.size())};
        return true;
    }
    // The deepest level first: rows new to the tree come with their
    // children in place, and only rows that were there already are told
    // of new children, one parent of each level at most. The levels from
    // FGrowTop on are published: a chain tens of thousands deep is not
    // passed again for each of its steps.
    for (size_t l = std::min(FGrowTop, FLevels.size()); l-- > 0;) {
        const std::vector<quint32>& list = FLevels[l];
        const quint32 from = FShown[l];
        if (from == list.size()) continue;
        const auto size = quint32(list.size());
        if (l == 0) {
            g = TGrowth{None, from, size - from, true, 0, size};
            return true;
        }
        // Only the last parent already there can gain some of the new events.
        const std::vector<quint32>& parents = FLevels[l - 1];
        const quint32 old = FShown[l - 1];
        const quint32 split = old == 0               ? from
                              : old < parents.size() ? FirstFrom(list, parents[old], from)
                                                     : size;
        if (split == from) {
            g = TGrowth{None, from, size - from, false, quint32(l), size};
            return true;
        }
        const quint32 parent = parents[old - 1];
        const bool shown = (FNarrowed || LevelOf(parent + 1) == qint64(l) + 1) && IsShown(parent);
        g = TGrowth{parent, shown ? ChildCount(parent) : 0, split - from, shown, quint32(l), split};
        return true;
    }
    return false;
}

void TEventTree::Publish(const TGrowth& g)
{
    if (FTree) {
        FShown[g.Level] = g.To;
        // A step is taken at the deepest level not yet published: the levels
        // below it are, and it too once it is whole.
        FGrowTop = std::min(FGrowTop, g.To == FLevels[g.Level].size() ? size_t(g.Level)
                                                                      : size_t(g.Level) + 1);
    } else {
        FShownPicks = g.To;
    }
}

void TEventTree::PublishAll()
{
    FShownPicks = quint32(FPicks.size());
    for (size_t l = 0; l < FLevels.size(); ++l)
        FShown[l] = quint32(FLevels[l].size());
    FGrowTop = 0;
}

size_t TEventTree::Bytes() const
{
    size_t n = FPicks.capacity() * sizeof(quint32);
    for (const auto* lists : {&FLevels, &FSpareLevels})
        for (const std::vector<quint32>& list : *lists)
            n += list.capacity() * sizeof(quint32) + sizeof(list);
    return n;
}

void TEventTree::Reserve(qint64 picks)
{
    const qint64 now = qMax<qint64>(1, qint64(FPicks.size()));
    if (picks <= now) return;
    FPicks.reserve(size_t(picks));
    for (std::vector<quint32>& list : FLevels)
        list.reserve(size_t(qint64(list.size()) * picks / now + 1024));
}
