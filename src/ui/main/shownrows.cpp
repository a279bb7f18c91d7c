// SPDX-License-Identifier: GPL-3.0-or-later

#include "shownrows.h"

#include <QScopeGuard>
#include <algorithm>

void TShownRows::SetSource(const TTreeSource* source)
{
    FSource = source;
    CloseAll();
    Relayout();
}

const TShownRow& TShownRows::At(size_t row) const
{
    const TBlock& block = FBlocks[BlockOf(row)];
    return block.Rows[row - block.Start];
}

size_t TShownRows::BlockOf(size_t row) const
{
    const auto after = std::upper_bound(FBlocks.begin(), FBlocks.end(), row,
                                        [](size_t r, const TBlock& b) { return r < b.Start; });
    return size_t(after - FBlocks.begin()) - 1;
}

void TShownRows::SetOpen(quint32 node, bool open)
{
    if (node >= FOpen.size()) {
        if (!open) return;
        FOpen.resize(std::max<size_t>(FSource->NodeCount(), size_t(node) + 1));
    }
    FOpen[node] = open;
}

void TShownRows::CloseAll()
{
    std::vector<bool>().swap(FOpen);
}

bool TShownRows::OpenSubtree(quint32 node, int maxDepth)
{
    bool whole = true;
    std::vector<quint32>& open = FToOpen;
    open.assign(1, node);
    while (!open.empty()) {
        const quint32 p = open.back();
        open.pop_back();
        const quint32 n = FSource->ChildCount(p);
        if (n == 0) continue;
        if (FSource->Depth(p) >= maxDepth) {
            whole = false;
            continue;
        }
        SetOpen(p, true);
        for (quint32 r = 0; r < n; ++r)
            open.push_back(FSource->Child(p, r));
    }
    return whole;
}

void TShownRows::AppendShown(quint32 node, int depth, bool moreSiblings,
                             std::vector<TShownRow>& out) const
{
    out.push_back(Make(node, depth, moreSiblings));
    // Closed rows, most of them, cost no question to the tree.
    if (!IsOpen(node)) return;
    // The walk's stack keeps its room from one open row to the next.
    std::vector<TStep>& stack = FSteps;
    stack.assign(1, {node, 0, FSource->ChildCount(node), depth + 1});
    if (stack.back().Count > 0) FSource->ChildrenShown(node);
    while (!stack.empty()) {
        TStep& top = stack.back();
        if (top.Next == top.Count) {
            stack.pop_back();
            continue;
        }
        const quint32 row = top.Next++;
        const quint32 child = FSource->Child(top.Parent, row);
        const int childDepth = top.Depth;
        out.push_back(Make(child, childDepth, row + 1 < top.Count));
        if (IsOpen(child)) {
            const quint32 n = FSource->ChildCount(child);
            if (n > 0) {
                FSource->ChildrenShown(child);
                stack.push_back({child, 0, n, childDepth + 1}); // top is no longer valid
            }
        }
    }
}

void TShownRows::Restart(size_t block)
{
    for (size_t k = block; k < FBlocks.size(); ++k)
        FBlocks[k].Start = k == 0 ? 0 : FBlocks[k - 1].Start + FBlocks[k - 1].Rows.size();
}

void TShownRows::Insert(size_t at, const std::vector<TShownRow>& rows)
{
    if (rows.empty()) return;
    if (at >= FCount) {
        // At the end, as a growing file adds rows: the last block fills up to
        // half the limit and the rest starts new blocks; no row already laid
        // out moves. Half full, as a relayout leaves them: rows opened inside
        // fit without a split, and a relayout finds as many blocks to reuse.
        const size_t half = std::max<size_t>(FBlockLimit / 2, 1);
        auto from = rows.begin();
        while (from != rows.end()) {
            if (FBlocks.empty() || FBlocks.back().Rows.size() >= half) {
                FBlocks.push_back({FCount, {}});
                FBlocks.back().Rows.reserve(FBlockLimit);
            }
            std::vector<TShownRow>& into = FBlocks.back().Rows;
            const size_t n = std::min<size_t>(size_t(rows.end() - from), half - into.size());
            into.insert(into.end(), from, from + qsizetype(n));
            from += qsizetype(n);
            FCount += n;
        }
        return;
    }
    const size_t b = BlockOf(at); // a row lies at at: blocks hold it
    std::vector<TShownRow>& into = FBlocks[b].Rows;
    into.insert(into.begin() + qsizetype(at - FBlocks[b].Start), rows.begin(), rows.end());
    FCount += rows.size();
    if (into.size() > FBlockLimit) {
        // Split into half-full blocks, so that the next rows fit without a split.
        std::vector<TBlock> parts;
        for (size_t i = 0; i < into.size(); i += FBlockLimit / 2) {
            const size_t end = std::min(into.size(), i + FBlockLimit / 2);
            parts.push_back({0, {into.begin() + qsizetype(i), into.begin() + qsizetype(end)}});
        }
        FBlocks.erase(FBlocks.begin() + qsizetype(b));
        FBlocks.insert(FBlocks.begin() + qsizetype(b), std::make_move_iterator(parts.begin()),
                       std::make_move_iterator(parts.end()));
    }
    Restart(b);
}

void TShownRows::Erase(size_t from, size_t to)
{
    if (from >= to) return;
    const size_t first = BlockOf(from);
    size_t b = first, left = to - from, offset = from - FBlocks[b].Start;
    for (; left > 0; ++b, offset = 0) {
        std::vector<TShownRow>& rows = FBlocks[b].Rows;
        const size_t n = std::min(left, rows.size() - offset);
        rows.erase(rows.begin() + qsizetype(offset), rows.begin() + qsizetype(offset + n));
        left -= n;
    }
    FCount -= to - from;
    FBlocks.erase(std::remove_if(FBlocks.begin() + qsizetype(first), FBlocks.begin() + qsizetype(b),
                                 [](const TBlock& k) { return k.Rows.empty(); }),
                  FBlocks.begin() + qsizetype(b));
    Restart(first);
}

void TShownRows::Relayout()
{
    // The blocks' room is kept for the new layout: a rebuild or collapse
    // all lays out every row again and should not allocate it afresh. An
    // empty layout (a view cleared before its rebuild) keeps it for the next
    // one; otherwise what is left over goes.
    std::vector<std::vector<TShownRow>>& spare = FSpare;
    spare.reserve(spare.size() + FBlocks.size());
    for (auto b = FBlocks.rbegin(); b != FBlocks.rend(); ++b) {
        b->Rows.clear();
        spare.push_back(std::move(b->Rows));
    }
    FBlocks.clear();
    FCount = 0;
    FHint = 0;
    const auto dropSpare = qScopeGuard([&] {
        if (FCount > 0) std::vector<std::vector<TShownRow>>().swap(spare);
    });
    if (!FSource) return;
    const auto take = [&] {
        std::vector<TShownRow> rows;
        // A block taken back keeps the room it had; a new one takes a
        // block's worth at once rather than doubling up to it.
        if (!spare.empty()) {
            rows = std::move(spare.back());
            spare.pop_back();
        } else {
            rows.reserve(FBlockLimit);
        }
        return rows;
    };
    const auto close = [&](std::vector<TShownRow>& rows) {
        if (rows.size() > FBlockLimit) {
            Insert(FCount, rows); // split
            rows.clear();
        } else if (!rows.empty()) {
            FBlocks.push_back({FCount, std::move(rows)});
            FCount += FBlocks.back().Rows.size();
            rows = take();
        }
    };
    std::vector<TShownRow> rows = take();
    const quint32 n = FSource->RootCount();
    // The top-level rows a piece at a time: most are closed and cost a store.
    std::vector<quint32> roots(std::min<size_t>(n, 4096));
    for (quint32 from = 0; from < n; from += quint32(roots.size())) {
        const quint32 count = std::min<quint32>(quint32(roots.size()), n - from);
        FSource->Roots(from, count, roots.data());
        if (FOpen.empty()) {
            // Nothing open (collapse all, a rebuild): a piece is a plain copy.
            const size_t at = rows.size();
            rows.resize(at + count);
            TShownRow* out = rows.data() + at;
            for (quint32 k = 0; k < count; ++k)
                out[k] = Make(roots[k], 0, true);
            if (from + count == n) out[count - 1].MoreSiblings = 0;
            if (rows.size() >= FBlockLimit / 2) close(rows);
            continue;
        }
        for (quint32 k = 0; k < count; ++k) {
            const quint32 node = roots[k];
            const bool more = from + k + 1 < n;
            if (IsOpen(node))
                AppendShown(node, 0, more, rows);
            else
                rows.push_back(Make(node, 0, more));
        }
        if (rows.size() >= FBlockLimit / 2) close(rows);
    }
    close(rows);
}

size_t TShownRows::SubtreeEnd(size_t row) const
{
    const int depth = At(row).Depth;
    size_t end = row + 1;
    if (end >= FCount) return end;
    for (size_t b = BlockOf(end), i = end - FBlocks[b].Start; b < FBlocks.size(); ++b, i = 0)
        for (const std::vector<TShownRow>& rows = FBlocks[b].Rows; i < rows.size(); ++i, ++end)
            if (rows[i].Depth <= depth) return end;
    return end;
}

void TShownRows::Reshow(size_t row)
{
    const size_t end = SubtreeEnd(row);
    std::vector<TShownRow> shown;
    AppendShown(At(row).Node, At(row).Depth, At(row).MoreSiblings, shown);
    TBlock& block = FBlocks[BlockOf(row)];
    block.Rows[row - block.Start] = shown.front();
    Erase(row + 1, end);
    shown.erase(shown.begin());
    Insert(row + 1, shown);
}

int TShownRows::Compare(size_t row, const std::vector<quint32>& chain) const
{
    // Both brought to the same depth; when that is not the same row, up to
    // the siblings under one parent, which come in their order.
    const TShownRow& r = At(row);
    const int probe = r.Depth, target = int(chain.size()) - 1;
    quint32 a = r.Node;
    for (int d = probe; d > target; --d)
        a = FSource->Parent(a);
    int m = std::min(probe, target);
    if (a == chain[size_t(m)]) return probe < target ? -1 : probe > target ? 1 : 0;
    for (quint32 up = FSource->Parent(a); m > 0 && up != chain[size_t(m) - 1];
         up = FSource->Parent(a)) {
        a = up;
        --m;
    }
    return FSource->Row(a) < FSource->Row(chain[size_t(m)]) ? -1 : 1;
}

int TShownRows::Find(quint32 node) const
{
    if (!FSource || FCount == 0 || node >= FSource->NodeCount()) return -1;
    // Callers mostly go row by row: try where the last answer was.
    for (size_t h : {FHint, FHint + 1, FHint ? FHint - 1 : FHint})
        if (h < FCount && Node(h) == node) {
            FHint = h;
            return int(h);
        }
    std::vector<quint32> chain;
    for (quint32 p = node; p != TTreeSource::None; p = FSource->Parent(p))
        chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    for (size_t k = 0; k + 1 < chain.size(); ++k)
        if (!IsOpen(chain[k])) return -1; // hidden under a closed row
    // The rows are in tree order.
    size_t lo = 0, hi = FCount;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (Compare(mid, chain) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < FCount && Node(lo) == node) {
        FHint = lo;
        return int(lo);
    }
    return -1;
}

void TShownRows::Refresh(quint32 node)
{
    const int row = Find(node);
    if (row < 0) return;
    TBlock& block = FBlocks[BlockOf(size_t(row))];
    TShownRow& r = block.Rows[size_t(row) - block.Start];
    r.MoreSiblings = FSource->NextSibling(node, FSource->Row(node)) != TTreeSource::None;
}

bool TShownRows::Inserted(quint32 parent, quint32 first, quint32 last)
{
    if (!FSource) return true;
    const bool top = parent == TTreeSource::None;
    size_t at = FCount;
    int parentRow = -1;
    if (!top) {
        parentRow = Find(parent);
        if (parentRow < 0 || !IsOpen(parent)) return true; // nothing to show
        FSource->ChildrenShown(parent);
    }
    const quint32 count = top ? FSource->RootCount() : FSource->ChildCount(parent);
    const auto nth = [&](quint32 row) {
        return top ? FSource->Root(row) : FSource->Child(parent, row);
    };
    if (last + 1 < count) {
        const int r = Find(nth(last + 1));
        if (r < 0) return false;
        at = size_t(r);
    } else {
        // After the parent's rows: before the next row that is not below it.
        for (quint32 a = parent; a != TTreeSource::None; a = FSource->Parent(a)) {
            const quint32 next = FSource->NextSibling(a, FSource->Row(a));
            if (next == TTreeSource::None) continue;
            const int r = Find(next);
            if (r < 0) return false;
            at = size_t(r);
            break;
        }
    }
    std::vector<TShownRow> shown;
    shown.reserve(last - first + 1);
    const int depth = top ? 0 : At(size_t(parentRow)).Depth + 1;
    for (quint32 row = first; row <= last; ++row) {
        const quint32 node = nth(row);
        if (IsOpen(node))
            AppendShown(node, depth, row + 1 < count, shown);
        else
            shown.push_back(Make(node, depth, row + 1 < count));
    }
    Insert(at, shown);
    // The row before the new ones has a later sibling now.
    if (first > 0) Refresh(nth(first - 1));
    return true;
}

void TShownRows::AncestorLines(quint32 node, int depth, std::vector<bool>& out) const
{
    out.assign(size_t(std::max(depth, 0)), false);
    quint32 a = node;
    for (int k = depth - 1; k >= 0; --k) {
        a = FSource->Parent(a);
        if (a == TTreeSource::None) break;
        out[size_t(k)] = FSource->NextSibling(a, FSource->Row(a)) != TTreeSource::None;
    }
}

size_t TShownRows::Bytes() const
{
    size_t bytes = FBlocks.capacity() * sizeof(TBlock) + FOpen.capacity() / 8;
    for (const TBlock& b : FBlocks)
        bytes += b.Rows.capacity() * sizeof(TShownRow);
    for (const std::vector<TShownRow>& rows : FSpare)
        bytes += rows.capacity() * sizeof(TShownRow);
    return bytes;
}
