#include "logtreemodel.h"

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
    FRootKids.resize(size_t(rootCount));
    std::vector<TOrvoEvent*>().swap(FChildEvents);
    std::vector<quint32>().swap(FChildParent);
    std::vector<TKids>().swap(FChildKids);
    endResetModel();
}

quint64 TLogTreeModel::NodeId(const QModelIndex& index) const
{
    const quint64 parentPlusOne = Decode(index.internalId());
    if (parentPlusOne == 0) return quint64(index.row());
    return quint64(FRootCount) + Kids(parentPlusOne - 1).Start + quint64(index.row());
}

TOrvoEvent* TLogTreeModel::NodeEvent(quint64 id) const
{
    bool hasChildren = false;
    if (id < quint64(FRootCount))
        return FHandler.LogVTInitNode(nullptr, qsizetype(id), hasChildren);
    return FChildEvents[size_t(id - FRootCount)];
}

bool TLogTreeModel::NodeHasChildren(quint64 id) const
{
    bool hasChildren = false;
    if (id < quint64(FRootCount))
        FHandler.LogVTInitNode(nullptr, qsizetype(id), hasChildren);
    else
        FHandler.LogVTInitNode(FChildEvents[size_t(id - FRootCount)], 0, hasChildren);
    return hasChildren;
}

const TLogTreeModel::TKids& TLogTreeModel::Kids(quint64 id) const
{
    TKids& kids =
        id < quint64(FRootCount) ? FRootKids[size_t(id)] : FChildKids[size_t(id - FRootCount)];
    if (kids.Start != NotCreated) return kids;
    TKids created;
    created.Start = quint32(FChildEvents.size());
    if (NodeHasChildren(id)) {
        std::vector<TOrvoEvent*> children;
        FHandler.LogVTInitChildren(NodeEvent(id), children);
        FChildEvents.insert(FChildEvents.end(), children.begin(), children.end());
        FChildParent.insert(FChildParent.end(), children.size(), quint32(id));
        FChildKids.resize(FChildEvents.size());
        created.Count = quint32(children.size());
    }
    // FChildKids may have moved: look the slot up again.
    TKids& slot =
        id < quint64(FRootCount) ? FRootKids[size_t(id)] : FChildKids[size_t(id - FRootCount)];
    slot = created;
    return slot;
}

QModelIndex TLogTreeModel::IndexOfNode(quint64 id, int column) const
{
    if (id < quint64(FRootCount)) return createIndex(int(id), column, quintptr(0));
    const quint64 k = id - FRootCount;
    const quint32 parentId = FChildParent[size_t(k)];
    const quint32 row = quint32(k - Kids(parentId).Start);
    return createIndex(int(row), column, Encode(quint64(parentId) + 1));
}

TOrvoEvent* TLogTreeModel::EventAt(const QModelIndex& index) const
{
    return index.isValid() ? NodeEvent(NodeId(index)) : nullptr;
}

bool TLogTreeModel::ChildrenExist(const QModelIndex& index) const
{
    const quint64 id = NodeId(index);
    const TKids& kids =
        id < quint64(FRootCount) ? FRootKids[size_t(id)] : FChildKids[size_t(id - FRootCount)];
    return kids.Start != NotCreated && kids.Count > 0;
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
    if (quint32(row) >= Kids(id).Count) return {};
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
    return NodeHasChildren(id) ? int(Kids(id).Count) : 0;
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
