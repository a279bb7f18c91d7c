// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QModelIndex>
#include <QtGlobal>

// What the event tree's view asks of its model beside QAbstractItemModel:
// the tree's shape by node, a number that stays a row's while rows are
// added, so that laying out and painting rows needs no QModelIndex. A model
// offers it by inheriting it; the view finds it with a cross-cast.
class TTreeSource
{
public:
    static constexpr quint32 None = 0xFFFFFFFF;

    virtual ~TTreeSource() = default;

    // Nodes are numbered below this.
    virtual quint32 NodeCount() const = 0;
    virtual quint32 RootCount() const = 0;
    virtual quint32 Root(quint32 row) const = 0;
    // Top-level rows first..first+count-1 into out: one call for many.
    virtual void Roots(quint32 first, quint32 count, quint32* out) const = 0;
    virtual bool HasChildren(quint32 node) const = 0;
    virtual quint32 ChildCount(quint32 node) const = 0;
    virtual quint32 Child(quint32 node, quint32 row) const = 0;
    // None for a top-level row.
    virtual quint32 Parent(quint32 node) const = 0;
    // The row among its siblings.
    virtual quint32 Row(quint32 node) const = 0;
    // The sibling after a row (given with its row), or None.
    virtual quint32 NextSibling(quint32 node, quint32 row) const = 0;
    // Levels above a row: 0 for a top-level row.
    virtual int Depth(quint32 node) const = 0;

    virtual quint32 NodeAt(const QModelIndex& index) const = 0;
    virtual QModelIndex IndexOfNode(quint32 node, int column = 0) const = 0;
    // The column that holds the indentation, the lines and the expanders.
    virtual int TreeColumn() const = 0;
    // A view shows the node's children: the model may count them as created.
    virtual void ChildrenShown(quint32 node) const = 0;
};
