// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "treesource.h"

#include <algorithm>
#include <vector>

// One row the tree view shows, with what painting its lines needs from the
// tree: its depth and whether a later sibling follows. Six bytes a row.
#pragma pack(push, 2)
struct TShownRow
{
    quint32 Node;
    quint16 Depth : 15; // rows are never opened this deep
    quint16 MoreSiblings : 1;
};
#pragma pack(pop)
static_assert(sizeof(TShownRow) == 6);

// The rows a tree view shows, top to bottom, and the open rows, without
// widgets. The rows are kept in blocks of a few thousand: rows shown or
// hidden under a row cost the block they land in and a step per block after
// it, not a move of every later row; rows added at the end cost what they
// add. The open rows are a bit per node. Nothing here recurses on depth.
class TShownRows
{
public:
    // Rows a block holds before it is split; small ones let a test see
    // blocks split and emptied.
    void SetBlockLimit(size_t rows) { FBlockLimit = std::max<size_t>(rows, 2); }

    void SetSource(const TTreeSource* source);
    const TTreeSource* Source() const { return FSource; }

    size_t Count() const { return FCount; }
    bool IsEmpty() const { return FCount == 0; }
    const TShownRow& At(size_t row) const;
    quint32 Node(size_t row) const { return At(row).Node; }

    bool IsOpen(quint32 node) const { return node < FOpen.size() && FOpen[node]; }
    void SetOpen(quint32 node, bool open);
    // Every row closed.
    void CloseAll();
    // Opens a node and every node below it that is less than maxDepth deep;
    // false when that limit kept some closed.
    bool OpenSubtree(quint32 node, int maxDepth);

    // Lays out every row again from the top-level rows and the open bits.
    void Relayout();
    // Shows the rows below a shown row again, after its open bits changed.
    void Reshow(size_t row);
    // Rows first..last added under a parent (None: top level). False when
    // the rows shown cannot say where they go: lay out again then.
    bool Inserted(quint32 parent, quint32 first, quint32 last);
    // Where a node's row is shown, or -1.
    int Find(quint32 node) const;
    // The first row after a shown row and all it shows below it.
    size_t SubtreeEnd(size_t row) const;
    // Whether a node's ancestor at each level above it has a later sibling:
    // out[k] for the ancestor k levels below the top.
    void AncestorLines(quint32 node, int depth, std::vector<bool>& out) const;

    // Memory the rows and the open bits hold, in bytes.
    size_t Bytes() const;

private:
    struct TBlock
    {
        size_t Start; // the first row's position among all rows
        std::vector<TShownRow> Rows;
    };

    static TShownRow Make(quint32 node, int depth, bool moreSiblings)
    {
        return {node, quint16(std::clamp(depth, 0, 0x7FFF)), quint16(moreSiblings ? 1 : 0)};
    }
    // The node (at a depth) and the rows it shows below it, in order, as the
    // open bits say.
    void AppendShown(quint32 node, int depth, bool moreSiblings, std::vector<TShownRow>& out) const;
    // The block holding a row (or the end: the last block).
    size_t BlockOf(size_t row) const;
    void Insert(size_t at, const std::vector<TShownRow>& rows);
    void Erase(size_t from, size_t to);
    void Restart(size_t block);
    // Tree order of a shown row against a node whose chain from the top
    // (chain[0] top-level) is given: <0 before, 0 the node, >0 after.
    int Compare(size_t row, const std::vector<quint32>& chain) const;
    // Sets whether a shown node has a later sibling again from the tree.
    void Refresh(quint32 node);

    const TTreeSource* FSource = nullptr;
    std::vector<TBlock> FBlocks;
    std::vector<std::vector<TShownRow>> FSpare; // emptied blocks, room kept
    size_t FCount = 0;
    std::vector<bool> FOpen; // by node
    size_t FBlockLimit = 8192;
    mutable size_t FHint = 0; // the row Find found last

    // Room for the walks that open and lay out subtrees.
    struct TStep
    {
        quint32 Parent, Next, Count;
        int Depth; // of the children
    };
    mutable std::vector<TStep> FSteps;
    std::vector<quint32> FToOpen;
};
