#include "logtreemodel.h"

#include <algorithm>

namespace {

// An index carries its parent's node id + 1. Qt hashes an index as
// (row << 4) + column + internalId without mixing, and QTreeView keeps every
// expanded row in a hash of persistent indexes: plain small ids there cluster
// and make expanding a large tree quadratic. The id is therefore scrambled
// with an odd multiplier, a bijection that undoes exactly.
constexpr quint64 Scrambler = 0x9E3779B97F4A7C15ull;
constexpr quint64 Inverse(quint64 a)
{
    quint64 x = a; // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr quint64 Unscrambler = Inverse(Scrambler);
static_assert(Scrambler * Unscrambler == 1);

quintptr Encode(quint64 parentPlusOne)
{
    return quintptr(parentPlusOne * Scrambler);
}
quint64 Decode(quintptr id)
{
    return quint64(id) * Unscrambler;
}

bool IsChild(quint64 id)
{
    return id & 1;
}
quint64 RootId(quint64 row)
{
    return row << 1;
}
quint64 ChildId(quint64 k)
{
    return (k << 1) | 1;
}
// A node id in 32 bits, as FChildParent keeps it.
constexpr quint32 ChildTag = 0x80000000;
quint32 CompactId(quint64 id)
{
    return IsChild(id) ? quint32(id >> 1) | ChildTag : quint32(id >> 1);
}
quint64 FullId(quint32 compact)
{
    return compact & ChildTag ? ChildId(compact & ~ChildTag) : RootId(compact);
}

const char* const Captions[lcCount] = {"Время", "Метод", "Класс",    "Тип",
                                       "TID",   "Номер", "SessionID"};

} // namespace

TLogTreeModel::TLogTreeModel(const TLogVTHandler& handler, QFont baseFont, QObject* parent)
    : QAbstractItemModel(parent), FHandler(handler), FBaseFont(std::move(baseFont))
{
}

void TLogTreeModel::Reset(qsizetype rootCount)
{
    beginResetModel();
    FRootCount = rootCount;
    std::vector<TKids>().swap(FRootKids);
    // Room for rows appended later, which would otherwise copy the whole.
    FRootKids.reserve(size_t(rootCount) + size_t(rootCount) / 4 + 1024);
    FRootKids.resize(size_t(rootCount));
    std::vector<TOrvoEvent*>().swap(FChildEvents);
    std::vector<quint32>().swap(FChildParent);
    std::vector<TKids>().swap(FChildKids);
    FPieces.clear();
    endResetModel();
}

void TLogTreeModel::AppendRoots(qsizetype count)
{
    if (count <= 0) return;
    beginInsertRows({}, int(FRootCount), int(FRootCount + count - 1));
    FRootCount += count;
    FRootKids.resize(size_t(FRootCount));
    endInsertRows();
}

void TLogTreeModel::AppendChildren(const QModelIndex& parent,
                                   const std::vector<TOrvoEvent*>& children)
{
    if (children.empty()) return;
    const QModelIndex at = parent.siblingAtColumn(0);
    const quint64 id = NodeId(at);
    const quint32 size = KidsSlot(id).Size();
    const quint32 n = quint32(children.size());
    beginInsertRows(at, int(size), int(size + n - 1));
    const quint32 start = quint32(FChildEvents.size());
    TKids& kids = KidsSlot(id);
    if (size == 0) {
        kids.Start = start;
    } else if (ChildAt(id, kids, size - 1) + 1 != start) {
        // Others created children since: the new ones form a piece of their own.
        std::vector<TPiece>& pieces = FPieces[id];
        if (pieces.empty()) pieces.push_back({0, kids.Start});
        pieces.push_back({size, start});
        kids.Count |= Pieced;
    }
    kids.Count += n;
    FChildEvents.insert(FChildEvents.end(), children.begin(), children.end());
    FChildParent.insert(FChildParent.end(), n, CompactId(id));
    FChildKids.resize(FChildEvents.size()); // kids may be gone from here on
    endInsertRows();
}

void TLogTreeModel::Rebase(const TOrvoEvent* from, TOrvoEvent* to)
{
    if (from == to) return;
    const auto origin = reinterpret_cast<uintptr_t>(from);
    for (TOrvoEvent*& e : FChildEvents)
        e = to + (reinterpret_cast<uintptr_t>(e) - origin) / sizeof(TOrvoEvent);
}

quint64 TLogTreeModel::NodeId(const QModelIndex& index) const
{
    const quint64 parentPlusOne = Decode(index.internalId());
    if (parentPlusOne == 0) return RootId(quint64(index.row()));
    const quint64 parentId = parentPlusOne - 1;
    return ChildId(ChildAt(parentId, Kids(parentId), quint32(index.row())));
}

TOrvoEvent* TLogTreeModel::NodeEvent(quint64 id) const
{
    bool hasChildren = false;
    if (!IsChild(id)) return FHandler.LogVTInitNode(nullptr, qsizetype(id >> 1), hasChildren);
    return FChildEvents[size_t(id >> 1)];
}

bool TLogTreeModel::NodeHasChildren(quint64 id) const
{
    bool hasChildren = false;
    if (!IsChild(id))
        FHandler.LogVTInitNode(nullptr, qsizetype(id >> 1), hasChildren);
    else
        FHandler.LogVTInitNode(FChildEvents[size_t(id >> 1)], 0, hasChildren);
    return hasChildren;
}

TLogTreeModel::TKids& TLogTreeModel::KidsSlot(quint64 id) const
{
    return IsChild(id) ? FChildKids[size_t(id >> 1)] : FRootKids[size_t(id >> 1)];
}

const TLogTreeModel::TKids& TLogTreeModel::Kids(quint64 id) const
{
    TKids& kids = KidsSlot(id);
    if (kids.Start != NotCreated) return kids;
    TKids created;
    created.Start = quint32(FChildEvents.size());
    if (NodeHasChildren(id)) {
        std::vector<TOrvoEvent*> children;
        FHandler.LogVTInitChildren(NodeEvent(id), children);
        FChildEvents.insert(FChildEvents.end(), children.begin(), children.end());
        FChildParent.insert(FChildParent.end(), children.size(), CompactId(id));
        FChildKids.resize(FChildEvents.size());
        created.Count = quint32(children.size());
    }
    // FChildKids may have moved: look the slot up again.
    TKids& slot = KidsSlot(id);
    slot = created;
    return slot;
}

quint64 TLogTreeModel::ChildAt(quint64 parentId, const TKids& kids, quint32 row) const
{
    if (!(kids.Count & Pieced)) return quint64(kids.Start) + row;
    const std::vector<TPiece>& pieces = FPieces.find(parentId)->second;
    const auto piece = std::upper_bound(pieces.begin(), pieces.end(), row,
                                        [](quint32 r, const TPiece& p) { return r < p.Row; }) -
                       1;
    return quint64(piece->Start) + (row - piece->Row);
}

quint32 TLogTreeModel::RowOfChild(quint64 parentId, const TKids& kids, quint64 k) const
{
    if (!(kids.Count & Pieced)) return quint32(k - kids.Start);
    // Later pieces lie later in FChildEvents.
    const std::vector<TPiece>& pieces = FPieces.find(parentId)->second;
    const auto piece = std::upper_bound(pieces.begin(), pieces.end(), k,
                                        [](quint64 c, const TPiece& p) { return c < p.Start; }) -
                       1;
    return piece->Row + quint32(k - piece->Start);
}

QModelIndex TLogTreeModel::IndexOfNode(quint64 id, int column) const
{
    if (!IsChild(id)) return createIndex(int(id >> 1), column, quintptr(0));
    const quint64 k = id >> 1;
    const quint64 parentId = FullId(FChildParent[size_t(k)]);
    const quint32 row = RowOfChild(parentId, Kids(parentId), k);
    return createIndex(int(row), column, Encode(parentId + 1));
}

TOrvoEvent* TLogTreeModel::EventAt(const QModelIndex& index) const
{
    return index.isValid() ? NodeEvent(NodeId(index)) : nullptr;
}

bool TLogTreeModel::ChildrenExist(const QModelIndex& index) const
{
    const TKids& kids = KidsSlot(NodeId(index));
    return kids.Start != NotCreated && kids.Size() > 0;
}

bool TLogTreeModel::ChildrenAskedFor(const QModelIndex& index) const
{
    return KidsSlot(NodeId(index)).Start != NotCreated;
}

QModelIndex TLogTreeModel::IndexOf(const TOrvoEvent* e, bool createChildren) const
{
    QModelIndex parent;
    for (;;) {
        const bool exist = !parent.isValid() || createChildren || ChildrenExist(parent);
        int lo = 0, hi = exist ? rowCount(parent) : 0; // the last row at or before e
        if (hi == 0) return {};
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (EventAt(index(mid, 0, parent)) <= e)
                lo = mid;
            else
                hi = mid;
        }
        const QModelIndex row = index(lo, 0, parent);
        const TOrvoEvent* at = EventAt(row);
        if (at == e) return row;
        if (at > e) return {};
        parent = row;
    }
}

QModelIndex TLogTreeModel::NextRow(const QModelIndex& index, bool createChildren) const
{
    if (!index.isValid()) return FRootCount > 0 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const QModelIndex at = index.siblingAtColumn(0);
    if (createChildren ? hasChildren(at) && rowCount(at) > 0 : ChildrenExist(at))
        return this->index(0, 0, at);
    for (QModelIndex i = at; i.isValid(); i = parent(i)) {
        const int siblings = i.internalId() == 0 ? int(FRootCount) : rowCount(parent(i));
        if (i.row() + 1 < siblings) return createIndex(i.row() + 1, 0, i.internalId());
    }
    return {};
}

QModelIndex TLogTreeModel::LastDescendant(QModelIndex i, bool createChildren) const
{
    while (createChildren ? hasChildren(i) && rowCount(i) > 0 : ChildrenExist(i))
        i = this->index(rowCount(i) - 1, 0, i);
    return i;
}

QModelIndex TLogTreeModel::PrevRow(const QModelIndex& index, bool createChildren) const
{
    if (!index.isValid()) return {};
    const QModelIndex at = index.siblingAtColumn(0);
    if (at.row() == 0) return parent(at);
    return LastDescendant(createIndex(at.row() - 1, 0, at.internalId()), createChildren);
}

QModelIndex TLogTreeModel::LastRow(bool createChildren) const
{
    if (FRootCount == 0) return {};
    return LastDescendant(createIndex(int(FRootCount - 1), 0, quintptr(0)), createChildren);
}

void TLogTreeModel::RowChanged(const QModelIndex& index)
{
    if (!index.isValid()) return;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
}

QModelIndex TLogTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount) return {};
    if (!parent.isValid())
        return row < FRootCount ? createIndex(row, column, quintptr(0)) : QModelIndex();
    const quint64 id = NodeId(parent);
    if (quint32(row) >= Kids(id).Size()) return {};
    return createIndex(row, column, Encode(id + 1));
}

QModelIndex TLogTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0) return {};
    return IndexOfNode(Decode(child.internalId()) - 1);
}

int TLogTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return int(FRootCount);
    if (parent.column() > 0) return 0;
    const quint64 id = NodeId(parent);
    return NodeHasChildren(id) ? int(Kids(id).Size()) : 0;
}

int TLogTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

bool TLogTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return FRootCount > 0;
    if (parent.column() > 0) return false;
    return NodeHasChildren(NodeId(parent));
}

QVariant TLogTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const TOrvoEvent* e = EventAt(index);
    switch (role) {
    case Qt::DisplayRole:
        return FHandler.LogVTGetText(e, index.column());
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        QFont font = FBaseFont;
        QColor colour;
        FHandler.LogVTPaintText(e, index.column(), font, colour);
        if (role == Qt::FontRole) return font;
        return colour;
    }
    case Qt::BackgroundRole: {
        QColor background;
        if (FHandler.LogVTBeforeCellPaint(e, index.column(), background)) return background;
        return {};
    }
    case Qt::TextAlignmentRole:
        return int((index.column() == lcThreadID || index.column() == lcEvtNum ? Qt::AlignRight
                                                                               : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TLogTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(Captions[section]);
    return {};
}

Qt::ItemFlags TLogTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
