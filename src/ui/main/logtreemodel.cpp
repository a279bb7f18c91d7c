// SPDX-License-Identifier: GPL-3.0-or-later

#include "logtreemodel.h"

#include "callclock.h"

namespace {

// An index carries its pick position + 1. Qt hashes an index as
// (row << 4) + column + internalId without mixing, and a view may keep many
// rows in a hash of persistent indexes (Qt's tree view keeps every expanded
// row so): plain small ids there cluster and make it quadratic. The id is
// therefore scrambled with an odd multiplier, a bijection that undoes exactly.
constexpr quint64 Scrambler = 0x9E3779B97F4A7C15ull;
// Each step x = x(2 - ax) doubles the number of correct low bits. For odd a, a * a is 1 modulo 8,
// so starting from x = a gives 3 correct bits, and six steps reach 192 bits, more than the 64
// needed.
constexpr quint64 Inverse(quint64 a)
{
    quint64 x = a; // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr quint64 Unscrambler = Inverse(Scrambler);
// Checks at compile time that the two constants undo each other modulo 2^64.
static_assert(Scrambler * Unscrambler == 1);

// Pick 0 becomes 1 times the multiplier, so no node ever gets id 0. Decode multiplies back by the
// inverse and subtracts the 1.
quintptr Encode(quint32 pick)
{
    return quintptr((quint64(pick) + 1) * Scrambler);
}
quint32 Decode(quintptr id)
{
    return quint32(quint64(id) * Unscrambler - 1);
}

const char* const Captions[lcCount] = {"Время", "Метод", "Класс",     "Тип",
                                       "TID",   "Номер", "SessionID", "Длительность"};

} // namespace

// The bold font is a copy of the base font. The method column has its own fixed face at size 10,
// also bold.
TLogTreeModel::TLogTreeModel(const TEventTree& tree, const TEventMarks* marks, QFont baseFont,
                             QObject* parent)
    : QAbstractItemModel(parent), FTree(tree), FMarks(marks), FBaseFont(std::move(baseFont)),
      FBoldFont(FBaseFont), FMethodFont(QStringLiteral("Consolas"), 10)
{
    FBoldFont.setBold(true);
    FMethodFont.setBold(true);
}

// Durations come from the clock, so replacing it changes the duration column. The signal spans the
// top-level rows from first to last.
void TLogTreeModel::SetClock(const TCallClock* clock)
{
    FClock = clock;
    if (rowCount() > 0) emit dataChanged(index(0, lcDuration), index(rowCount() - 1, lcDuration));
}

// The change runs between the reset's begin and end, so views see one reset. FCreated is swapped
// with an empty vector to free its memory, since after a reset no node's children have been handed
// out.
void TLogTreeModel::Reset(const std::function<void()>& change)
{
    beginResetModel();
    change();
    std::vector<bool>().swap(FCreated);
    endResetModel();
}

// With no rows, the change still runs but no insert is announced, because beginInsertRows needs
// its last row to be at least its first.
void TLogTreeModel::Insert(const QModelIndex& parent, int first, int count,
                           const std::function<void()>& change)
{
    if (count <= 0) {
        change();
        return;
    }
    beginInsertRows(parent, first, first + count - 1);
    change();
    endInsertRows();
}

// Records that the model has handed out this node's children. The vector grows to at least twice
// its size, so marking picks one after another costs amortised constant time. Example: size 4 and
// pick 10 give max(11, 8) = 11 entries.
void TLogTreeModel::MarkCreated(quint32 pick) const
{
    if (pick >= FCreated.size()) FCreated.resize(std::max<size_t>(pick + 1, FCreated.size() * 2));
    FCreated[pick] = true;
}

// The row is the node's place under its parent, as the tree gives it; the id is the scrambled
// pick.
QModelIndex TLogTreeModel::IndexOfNode(quint32 pick, int column) const
{
    return createIndex(int(FTree.Row(pick)), column, Encode(pick));
}

// An invalid index maps to TEventTree::None.
quint32 TLogTreeModel::PickAt(const QModelIndex& index) const
{
    return index.isValid() ? Decode(index.internalId()) : TEventTree::None;
}

TOrvoEvent* TLogTreeModel::EventAt(const QModelIndex& index) const
{
    return index.isValid() ? &FTree.Event(PickAt(index)) : nullptr;
}

// Invalid for a pick out of range or not shown. Without createChildren, every ancestor must
// already have handed out its children. Ancestors are marked only after the whole chain passed, so
// a failed lookup marks nothing.
QModelIndex TLogTreeModel::IndexOfPick(quint32 pick, bool createChildren) const
{
    if (pick == TEventTree::None || pick >= FTree.Picks().size() || !FTree.IsShown(pick)) return {};
    std::vector<quint32> parents;
    for (quint32 p = FTree.Parent(pick); p != TEventTree::None; p = FTree.Parent(p)) {
        if (!createChildren && !Created(p)) return {};
        parents.push_back(p);
    }
    for (quint32 p : parents)
        MarkCreated(p);
    return IndexOfNode(pick);
}

QModelIndex TLogTreeModel::IndexOf(qsizetype logPos, bool createChildren) const
{
    return IndexOfPick(FTree.PickOf(logPos), createChildren);
}

// True only for a node whose children views may already know of.
bool TLogTreeModel::ChildrenExist(const QModelIndex& index) const
{
    const quint32 pick = PickAt(index);
    return pick != TEventTree::None && Created(pick) && FTree.ChildCount(pick) > 0;
}

// A pre-order walk. The index is first rebuilt at column 0 with the same id, so any cell of a row
// walks alike. An invalid index starts at the first top-level row; a row's first child comes next
// when allowed; otherwise the walk climbs ancestors until one has a next sibling. Example: the
// last child of top-level row 1 leads to top-level row 2, and after the very last row the result
// is invalid.
QModelIndex TLogTreeModel::NextRow(const QModelIndex& index, bool createChildren) const
{
    if (!index.isValid()) return this->index(0, 0);
    // By pick positions, not through index() and parent(): a row's first
    // child is the very next picked event (the first one deeper, narrowed).
    const QModelIndex at = createIndex(index.row(), 0, index.internalId());
    const quint32 p = PickAt(at);
    if (FTree.HasChildren(p) && (createChildren || Created(p))) {
        MarkCreated(p);
        return createIndex(0, 0, Encode(FTree.FirstChild(p)));
    }
    // The sibling after the node at that row, or None when it was the last one.
    for (QModelIndex i = at; i.isValid(); i = parent(i)) {
        const quint32 next = FTree.NextSibling(PickAt(i), quint32(i.row()));
        if (next != TEventTree::None) return createIndex(i.row() + 1, 0, Encode(next));
    }
    return {};
}

// Follows last children downward. With createChildren it goes through rowCount and index, which
// mark nodes created; without it, only through children already handed out.
QModelIndex TLogTreeModel::LastDescendant(QModelIndex i, bool createChildren) const
{
    while (createChildren ? hasChildren(i) && rowCount(i) > 0 : ChildrenExist(i))
        i = this->index(rowCount(i) - 1, 0, i);
    return i;
}

// Row 0 steps up to its parent, which is invalid for the first top-level row. Any other row steps
// to the previous sibling's deepest last descendant, which is the row drawn just above it.
QModelIndex TLogTreeModel::PrevRow(const QModelIndex& index, bool createChildren) const
{
    if (!index.isValid()) return {};
    const QModelIndex at = createIndex(index.row(), 0, index.internalId());
    if (at.row() == 0) return parent(at);
    const quint32 prev = FTree.PrevSibling(PickAt(at), quint32(at.row()));
    return LastDescendant(createIndex(at.row() - 1, 0, Encode(prev)), createChildren);
}

// Invalid when there are no rows at all.
QModelIndex TLogTreeModel::LastRow(bool createChildren) const
{
    const int n = rowCount();
    return n == 0 ? QModelIndex() : LastDescendant(index(n - 1, 0), createChildren);
}

// Covers every column of the row, whichever cell of it was given.
void TLogTreeModel::RowChanged(const QModelIndex& index)
{
    if (!index.isValid()) return;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
}

// Top-level rows need no marking. A child row marks its parent created, since the caller now knows
// of its children. Only column 0 has children.
QModelIndex TLogTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount) return {};
    if (!parent.isValid())
        return quint32(row) < FTree.RootCount()
                   ? createIndex(row, column, Encode(FTree.Root(quint32(row))))
                   : QModelIndex();
    if (parent.column() != 0) return {};
    const quint32 p = PickAt(parent);
    if (quint32(row) >= FTree.ChildCount(p)) return {};
    MarkCreated(p);
    return createIndex(row, column, Encode(FTree.Child(p, quint32(row))));
}

// Parent indexes always point at column 0 and are found through the tree, with no search.
QModelIndex TLogTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) return {};
    const quint32 p = FTree.Parent(PickAt(child));
    return p == TEventTree::None ? QModelIndex() : IndexOfNode(p);
}

QModelIndex TLogTreeModel::sibling(int row, int column, const QModelIndex& index) const
{
    // Another cell of the same row needs no search for its parent.
    if (index.isValid() && row == index.row() && column >= 0 && column < ColumnCount)
        return createIndex(row, column, index.internalId());
    return QAbstractItemModel::sibling(row, column, index);
}

// Marks the parent created only when it has children, so asking about an empty node leaves it
// unmarked.
int TLogTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return int(FTree.RootCount());
    if (parent.column() > 0) return 0;
    const quint32 p = PickAt(parent);
    if (!FTree.HasChildren(p)) return 0;
    MarkCreated(p);
    return int(FTree.ChildCount(p));
}

int TLogTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

// Does not mark the node, so asking whether a row can expand hands out none of its children.
bool TLogTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return FTree.RootCount() > 0;
    if (parent.column() > 0) return false;
    return FTree.HasChildren(PickAt(parent));
}

// Gone events answer only display and foreground here: a placeholder in the method column, blank
// text elsewhere, and grey text. Every other role falls through to the switch, so marks and fonts
// still apply.
QVariant TLogTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const TOrvoEvent& e = *EventAt(index);
    if (FTree.IsGone(PickAt(index))) {
        // Its text went with the end of the file: no fields to show.
        if (role == Qt::DisplayRole)
            return index.column() == lcMethod ? QStringLiteral("(недоступно: файл укорочен)")
                                              : QString();
        if (role == Qt::ForegroundRole) return QColor(128, 128, 128);
    }
    switch (role) {
    case Qt::DisplayRole:
        return LogVTGetText(e, index.column());
    case Qt::ForegroundRole:
    case Qt::FontRole:
        // Passes the log position (the pick's entry in Picks), because the dimming table is
        // indexed by log position.
        return LogVTPaintText(e, FTree.Picks()[PickAt(index)], index.column(), role);
    case Qt::BackgroundRole: {
        QColor background;
        const quint32 pick = PickAt(index);
        // Marks are looked up by log position, not by pick.
        const bool marked = FMarks && FMarks->IsMarked(FTree.Picks()[pick]);
        if (LogVTBeforeCellPaint(e, marked, index.column(), background)) return background;
        return {};
    }
    case Qt::TextAlignmentRole: {
        const int c = index.column();
        const bool right = c == lcThreadID || c == lcEvtNum || c == lcDuration;
        return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole:
        // The stamp with all its digits: the column shows its first 19 characters.
        if (index.column() == lcEvtTime) return FTree.Log()->TimeStamp(e);
        return {};
    default:
        return {};
    }
}

QString TLogTreeModel::LogVTGetText(const TOrvoEvent& event, int column) const
{
    const TEventLog& log = *FTree.Log();
    switch (TLogColumn(column)) {
    case lcEvtTime:
        return log.EvtTime(event);
    case lcMethod:
        return log.Method(event);
    case lcClassName:
        return log.ClassName(event);
    case lcEvtType:
        return log.EvtType(event);
    case lcThreadID:
        return log.ThreadID(event);
    case lcEvtNum:
        return log.EvtNum(event);
    case lcSessionID:
        return log.SessionID(event);
    // Empty when no clock is set or the clock gives no duration for the event.
    case lcDuration: {
        const std::optional<qint64> d = Duration(event);
        return d ? DurationText(*d) : QString();
    }
    default:
        return {};
    }
}

// The event's log position is its offset from the log's first event, so the event must lie in that
// log's own storage.
std::optional<qint64> TLogTreeModel::Duration(const TOrvoEvent& event) const
{
    if (!FClock) return std::nullopt;
    return FClock->Duration(&event - FTree.Log()->begin());
}

// The font and the colour are asked for apart, each without the other's
// work: the level's text is read only for the colour.
QVariant TLogTreeModel::LogVTPaintText(const TOrvoEvent& event, quint32 logPos, int column,
                                       int role) const
{
    if (role == Qt::FontRole) return CellFont(event, column);
    const QColor colour = LevelColour(event);
    if (FDimmed) {
        // An ancestor shown only for the hits under it.
        const size_t pos = logPos;
        // Entry 2 marks an ancestor shown only for hits beneath it. Each channel becomes one third
        // of the level colour plus two thirds of 170. Example: black (0,0,0) gives (113,113,113),
        // and (0,0,255) gives (113,113,198). Positions past the table's end keep the level colour.
        if (pos < FDimmed->size() && (*FDimmed)[pos] == 2)
            return QColor((colour.red() + 2 * 170) / 3, (colour.green() + 2 * 170) / 3,
                          (colour.blue() + 2 * 170) / 3);
    }
    return colour;
}

// Compares the level text exactly. Any other level, empty included, gets the light blue.
QColor TLogTreeModel::LevelColour(const TOrvoEvent& event) const
{
    const QString level = FTree.Log()->EvtLevel(event);
    if (level == QLatin1String("INFO")) return QColor(0, 0, 0);
    if (level == QLatin1String("FINE")) return QColor(0, 0, 128);
    if (level == QLatin1String("FINER")) return QColor(0, 0, 255);
    return QColor(0, 170, 255);
}

QFont TLogTreeModel::CellFont(const TOrvoEvent& event, int column) const
{
    if (column == lcMethod) return FMethodFont;
    // A missing duration counts as 0, so only calls of at least LongCallMs are bold.
    if (column == lcDuration && Duration(event).value_or(0) >= LongCallMs) return FBoldFont;
    return FBaseFont;
}

// A mark wins over the long-call colour. A false result leaves the cell's background to the view.
bool TLogTreeModel::LogVTBeforeCellPaint(const TOrvoEvent& event, bool marked, int column,
                                         QColor& background) const
{
    if (marked) {
        background = MarkColour();
        return true;
    }
    if (column == lcDuration && Duration(event).value_or(0) >= LongCallMs) {
        background = LongCallColour();
        return true;
    }
    return false;
}

// Only horizontal display text is given; the captions are UTF-8 literals, hence fromUtf8.
QVariant TLogTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(Captions[section]);
    return {};
}

// Every valid cell is enabled and selectable, and none is editable. The accessible cells read the
// selectable flag for their state.
Qt::ItemFlags TLogTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
