// SPDX-License-Identifier: GPL-3.0-or-later

#include "logtreeview.h"

#include "logtreemodel.h"
#include "windowkeys.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QColor GridColour(192, 192, 192);
const QColor TreeLineColour(0, 128, 128);
constexpr int TextMargin = 4;

} // namespace

void TLogTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    const QRect r = option.rect.adjusted(TextMargin, 0, -TextMargin, 0);
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width());
    painter->drawText(r, align | Qt::TextSingleLine, shown);
    painter->restore();
}

QSize TLogTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    // Text is cut against its exact width when drawn: round up, never down.
    const qreal w = QFontMetricsF(font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
    Q_UNUSED(option);
    return {int(std::ceil(w)) + 2 * TextMargin, TLogTreeView::RowHeight};
}

TLogTreeView::TLogTreeView(QWidget* parent)
    : QAbstractItemView(parent), FHeader(new QHeaderView(Qt::Horizontal, this))
{
    FHeader->setSectionsMovable(true);
    FHeader->setStretchLastSection(true);
    FHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(FHeader, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(FHeader, &QHeaderView::sectionMoved, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(FHeader, &QHeaderView::sectionCountChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(FHeader, &QHeaderView::sectionHandleDoubleClicked, this,
            &TLogTreeView::resizeColumnToContents);
    connect(FHeader, &QHeaderView::geometriesChanged, this, &TLogTreeView::updateGeometries);
    setItemDelegate(new TLogTreeDelegate(this));
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollMode(ScrollPerPixel); // found rows are centred to the pixel
    setHorizontalScrollMode(ScrollPerPixel);
    // The style never paints a selection: the row highlight is ours.
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, Qt::transparent);
    pal.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(pal);
}

QColor TLogTreeView::FocusedHighlight()
{
    return QColor(0, 255, 255);
}

QColor TLogTreeView::UnfocusedHighlight() const
{
    // The active caption colour of Windows; Qt has no such role, so the
    // platform's own highlight colour stands in for it.
    return QPalette().color(QPalette::Active, QPalette::Highlight);
}

void TLogTreeView::setModel(QAbstractItemModel* model)
{
    if (FModel) disconnect(FModel, nullptr, this, nullptr);
    FModel = qobject_cast<TLogTreeModel*>(model);
    QAbstractItemView::setModel(model);
    FHeader->setModel(this->model());
    if (FModel) {
        // Qt's view lays out again after these; so do we.
        const auto stale = [this] { FStale = true; };
        connect(FModel, &QAbstractItemModel::layoutChanged, this, stale);
        connect(FModel, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(FModel, &QAbstractItemModel::rowsMoved, this, stale);
    }
    std::vector<bool>().swap(FOpen);
    Relayout();
}

const TEventTree* TLogTreeView::Tree() const
{
    return FModel ? &FModel->Tree() : nullptr;
}

quint32 TLogTreeView::PickOf(const QModelIndex& index) const
{
    return FModel && index.model() == FModel ? FModel->PickAt(index) : TEventTree::None;
}

QModelIndex TLogTreeView::IndexOf(quint32 pick, int column) const
{
    return FModel->IndexOfNode(pick, column);
}

int TLogTreeView::DepthOf(quint32 pick) const
{
    return qMax(0, Tree()->Depth(pick));
}

void TLogTreeView::SetOpen(quint32 pick, bool open)
{
    if (pick >= FOpen.size()) {
        if (!open) return;
        FOpen.resize(std::max<size_t>(Tree()->Picks().size(), pick + 1));
    }
    FOpen[pick] = open;
}

QModelIndex TLogTreeView::ShownRow(int row, int column) const
{
    if (row < 0 || size_t(row) >= FRows.size()) return {};
    return IndexOf(FRows[size_t(row)], column);
}

int TLogTreeView::ShownPosition(const QModelIndex& index) const
{
    const quint32 pick = PickOf(index);
    return pick == TEventTree::None ? -1 : Find(pick);
}

int TLogTreeView::Find(quint32 pick) const
{
    const TEventTree* tree = Tree();
    if (!tree || FRows.empty() || pick >= tree->Picks().size()) return -1;
    // Callers mostly go row by row: try where the last answer was.
    for (size_t h : {FHint, FHint + 1, FHint ? FHint - 1 : FHint})
        if (h < FRows.size() && FRows[h] == pick) {
            FHint = h;
            return int(h);
        }
    // The rows shown are in tree order: siblings by pick position, a row
    // before the rows below it. Compare by the chains of ancestors.
    const auto chain = [tree](quint32 p, std::vector<quint32>& out) {
        out.clear();
        for (; p != TEventTree::None; p = tree->Parent(p))
            out.push_back(p);
        std::reverse(out.begin(), out.end());
    };
    std::vector<quint32> target, probe;
    chain(pick, target);
    for (size_t k = 0; k + 1 < target.size(); ++k)
        if (!Open(target[k])) return -1; // hidden under a closed row
    size_t lo = 0, hi = FRows.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        chain(FRows[mid], probe);
        const size_t n = std::min(probe.size(), target.size());
        size_t k = 0;
        while (k < n && probe[k] == target[k])
            ++k;
        const bool before = k < n ? probe[k] < target[k] : probe.size() < target.size();
        if (before)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < FRows.size() && FRows[lo] == pick) {
        FHint = lo;
        return int(lo);
    }
    return -1;
}

size_t TLogTreeView::SubtreeEnd(size_t row) const
{
    const int depth = DepthOf(FRows[row]);
    size_t end = row + 1;
    while (end < FRows.size() && DepthOf(FRows[end]) > depth)
        ++end;
    return end;
}

template <typename TRows> void TLogTreeView::AppendShown(quint32 pick, TRows& out) const
{
    out.push_back(pick);
    if (!Open(pick)) return;
    const TEventTree& tree = *Tree();
    struct TStep
    {
        quint32 Parent, Next, Count;
    };
    // The walks over existing rows go by the rows a view has shown.
    std::vector<TStep> stack{{pick, 0, tree.ChildCount(pick)}};
    if (stack.back().Count > 0) FModel->MarkCreated(pick);
    while (!stack.empty()) {
        TStep& top = stack.back();
        if (top.Next == top.Count) {
            stack.pop_back();
            continue;
        }
        const quint32 child = tree.Child(top.Parent, top.Next++);
        out.push_back(child);
        if (Open(child)) {
            const quint32 n = tree.ChildCount(child);
            if (n > 0) {
                FModel->MarkCreated(child);
                stack.push_back({child, 0, n});
            }
        }
    }
}

bool TLogTreeView::OpenSubtree(quint32 pick)
{
    const TEventTree& tree = *Tree();
    bool whole = true;
    std::vector<quint32> open{pick};
    while (!open.empty()) {
        const quint32 p = open.back();
        open.pop_back();
        const quint32 n = tree.ChildCount(p);
        if (n == 0) continue;
        if (DepthOf(p) >= MaxOpenDepth) {
            whole = false;
            continue;
        }
        SetOpen(p, true);
        for (quint32 r = 0; r < n; ++r)
            open.push_back(tree.Child(p, r));
    }
    return whole;
}

void TLogTreeView::Reshow(size_t row)
{
    const size_t end = SubtreeEnd(row);
    std::vector<quint32> shown;
    AppendShown(FRows[row], shown);
    // shown[0] is the row itself.
    const size_t kept = std::min(end - row - 1, shown.size() - 1);
    std::copy(shown.begin() + 1, shown.begin() + 1 + qsizetype(kept),
              FRows.begin() + qsizetype(row + 1));
    if (shown.size() - 1 > kept)
        FRows.insert(FRows.begin() + qsizetype(end), shown.begin() + 1 + qsizetype(kept),
                     shown.end());
    else
        FRows.erase(FRows.begin() + qsizetype(row + 1 + kept), FRows.begin() + qsizetype(end));
    RowsChanged();
}

void TLogTreeView::Relayout()
{
    FStale = false;
    FHint = 0;
    FRows.clear();
    if (const TEventTree* tree = Tree()) {
        const quint32 n = tree->RootCount();
        for (quint32 r = 0; r < n; ++r)
            AppendShown(tree->Root(r), FRows);
    }
    RowsChanged();
}

void TLogTreeView::RowsChanged()
{
    updateGeometries();
    viewport()->update();
}

void TLogTreeView::reset()
{
    std::vector<bool>().swap(FOpen);
    QAbstractItemView::reset();
    Relayout();
}

void TLogTreeView::doItemsLayout()
{
    if (FStale) Relayout();
    QAbstractItemView::doItemsLayout();
}

void TLogTreeView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    const TEventTree* tree = Tree();
    if (!tree || FStale || (parent.isValid() && parent.model() != FModel)) return;
    const quint32 p = PickOf(parent);
    size_t at = FRows.size();
    if (p == TEventTree::None) {
        if (quint32(end) + 1 < tree->RootCount()) {
            const int r = Find(tree->Root(quint32(end) + 1));
            if (r < 0) return Relayout();
            at = size_t(r);
        }
    } else {
        if (!Open(p) || Find(p) < 0) {
            viewport()->update(); // its expander may have changed
            return;
        }
        if (quint32(end) + 1 < tree->ChildCount(p)) {
            const int r = Find(tree->Child(p, quint32(end) + 1));
            if (r < 0) return Relayout();
            at = size_t(r);
        } else {
            // After the parent's rows: before the next row that is not below it.
            for (quint32 a = p; a != TEventTree::None; a = tree->Parent(a)) {
                const quint32 next = tree->NextSibling(a, tree->Row(a));
                if (next == TEventTree::None) continue;
                const int r = Find(next);
                if (r < 0) return Relayout();
                at = size_t(r);
                break;
            }
        }
    }
    std::vector<quint32> shown;
    for (int row = start; row <= end; ++row)
        AppendShown(p == TEventTree::None ? tree->Root(quint32(row)) : tree->Child(p, quint32(row)),
                    shown);
    if (at == FRows.size())
        FRows.insert(FRows.end(), shown.begin(), shown.end());
    else
        FRows.insert(FRows.begin() + qsizetype(at), shown.begin(), shown.end());
    RowsChanged();
}

void TLogTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    FStale = true;
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void TLogTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    viewport()->update();
}

void TLogTreeView::expand(const QModelIndex& index)
{
    const quint32 pick = PickOf(index);
    if (pick == TEventTree::None || Open(pick)) return;
    if (DepthOf(pick) >= MaxOpenDepth) {
        emit TooDeepToOpen();
        return;
    }
    SetOpen(pick, true);
    const int row = Find(pick);
    if (row >= 0) Reshow(size_t(row));
    emit expanded(index);
}

void TLogTreeView::collapse(const QModelIndex& index)
{
    const quint32 pick = PickOf(index);
    if (!Open(pick)) return;
    const int row = Find(pick);
    SetOpen(pick, false);
    if (row >= 0) Reshow(size_t(row));
    emit collapsed(index);
}

bool TLogTreeView::isExpanded(const QModelIndex& index) const
{
    return Open(PickOf(index));
}

bool TLogTreeView::ExpandFully(const QModelIndex& index)
{
    const TEventTree* tree = Tree();
    if (!tree) return true;
    if (!index.isValid()) {
        FOpen.assign(tree->Picks().size(), false);
        bool whole = true;
        for (quint32 r = 0, n = tree->RootCount(); r < n; ++r)
            whole = OpenSubtree(tree->Root(r)) && whole;
        Relayout();
        return whole;
    }
    const quint32 pick = PickOf(index);
    if (pick == TEventTree::None) return true;
    const bool whole = OpenSubtree(pick);
    const int row = Find(pick);
    if (row >= 0) Reshow(size_t(row));
    return whole;
}

void TLogTreeView::CollapseFully()
{
    std::vector<bool>().swap(FOpen);
    Relayout();
}

int TLogTreeView::Depth(const QModelIndex& index) const
{
    const quint32 pick = PickOf(index);
    return pick == TEventTree::None ? 0 : DepthOf(pick);
}

void TLogTreeView::setRootIsDecorated(bool show)
{
    FRootDecorated = show;
    viewport()->update();
}

int TLogTreeView::columnWidth(int column) const
{
    return FHeader->sectionSize(column);
}

void TLogTreeView::setColumnWidth(int column, int width)
{
    FHeader->resizeSection(column, width);
}

int TLogTreeView::Indent(quint32 pick) const
{
    return Indentation * (DepthOf(pick) + (FRootDecorated ? 1 : 0));
}

int TLogTreeView::RowAt(int y) const
{
    const qint64 at = qint64(y) + verticalOffset();
    if (at < 0 || at / RowHeight >= qint64(FRows.size())) return -1;
    return int(at / RowHeight);
}

QRect TLogTreeView::visualRect(const QModelIndex& index) const
{
    const int row = ShownPosition(index);
    if (row < 0 || isIndexHidden(index)) return {};
    const int c = index.column();
    int x = FHeader->sectionViewportPosition(c);
    int w = FHeader->sectionSize(c);
    if (c == lcMethod) {
        const int i = Indent(FRows[size_t(row)]);
        x += i;
        w -= i;
    }
    return {x, row * RowHeight - verticalOffset(), w, RowHeight};
}

QModelIndex TLogTreeView::indexAt(const QPoint& point) const
{
    const int row = RowAt(point.y());
    if (row < 0) return {};
    const int column = FHeader->logicalIndexAt(point.x());
    if (column < 0) return {};
    return IndexOf(FRows[size_t(row)], column);
}

void TLogTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (PickOf(index) == TEventTree::None) return;
    for (QModelIndex p = index.parent(); p.isValid() && state() == NoState; p = p.parent())
        if (!isExpanded(p)) expand(p);
    const int row = ShownPosition(index);
    if (row < 0) return;
    const QRect area = viewport()->rect();
    const QRect rect(FHeader->sectionViewportPosition(index.column()),
                     row * RowHeight - verticalOffset(), FHeader->sectionSize(index.column()),
                     RowHeight);
    if (rect.isEmpty()) {
        // nothing to do
    } else if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
    } else {
        const bool above =
            hint == EnsureVisible && (rect.top() < area.top() || area.height() < rect.height());
        const bool below =
            hint == EnsureVisible && rect.bottom() > area.bottom() && rect.height() < area.height();
        int value = verticalScrollBar()->value();
        if (hint == PositionAtTop || above)
            value += rect.top();
        else if (hint == PositionAtBottom || below)
            value += rect.bottom() - area.height(); // as Qt's own views do
        else if (hint == PositionAtCenter)
            value += rect.top() - ((area.height() - rect.height()) / 2);
        verticalScrollBar()->setValue(value);
    }
    const int width = viewport()->width();
    const int offset = FHeader->offset();
    const int position = FHeader->sectionPosition(index.column());
    const int cell = FHeader->sectionSize(index.column());
    if (hint == PositionAtCenter) {
        horizontalScrollBar()->setValue(position - ((width - cell) / 2));
    } else if (position - offset < 0 || cell > width) {
        horizontalScrollBar()->setValue(position);
    } else if (position - offset + cell > width) {
        horizontalScrollBar()->setValue(position - width + cell);
    }
}

QModelIndex TLogTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (FRows.empty()) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        for (int v = 0; v < FHeader->count(); ++v)
            if (!FHeader->isSectionHidden(FHeader->logicalIndex(v)))
                return ShownRow(0, FHeader->logicalIndex(v));
        return {};
    }
    // A row hidden under a closed one moves from its nearest shown ancestor.
    int vi = ShownPosition(current);
    for (QModelIndex p = current.parent(); vi < 0 && p.isValid(); p = p.parent())
        vi = ShownPosition(p);
    vi = qMax(vi, 0);
    const int last = int(FRows.size()) - 1;
    const int column = current.column();
    const int page = viewport()->height();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return ShownRow(qMax(0, vi - 1), column);
    case MoveDown:
    case MoveNext:
        return ShownRow(qMin(last, vi + 1), column);
    case MovePageUp: {
        const int y = vi * RowHeight - page;
        return ShownRow(y < 0 ? 0 : y / RowHeight, column);
    }
    case MovePageDown: {
        const qint64 r = (qint64(vi) * RowHeight + page) / RowHeight;
        return ShownRow(r > last ? last : int(r), column);
    }
    case MoveHome:
        return ShownRow(0, column);
    case MoveEnd:
        return ShownRow(last, column);
    case MoveLeft: {
        QScrollBar* bar = horizontalScrollBar();
        const quint32 pick = FRows[size_t(vi)];
        if (Open(pick) && bar->value() == bar->minimum()) {
            collapse(IndexOf(pick));
        } else if (style()->styleHint(QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, nullptr,
                                      this) &&
                   current.parent().isValid()) {
            return current.parent();
        } else {
            bar->setValue(bar->value() - bar->singleStep());
        }
        break;
    }
    case MoveRight: {
        const quint32 pick = FRows[size_t(vi)];
        if (!Open(pick) && Tree()->HasChildren(pick)) {
            expand(IndexOf(pick));
        } else {
            const QModelIndex below = ShownRow(qMin(last, vi + 1));
            if (style()->styleHint(QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, nullptr,
                                   this) &&
                vi < last && below.parent() == current)
                return below;
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() + bar->singleStep());
        }
        break;
    }
    }
    updateGeometries();
    viewport()->update();
    return current;
}

int TLogTreeView::horizontalOffset() const
{
    return FHeader->offset();
}

int TLogTreeView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool TLogTreeView::isIndexHidden(const QModelIndex& index) const
{
    return FHeader->isSectionHidden(index.column());
}

void TLogTreeView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || FRows.empty()) return;
    const QRect r = rect.normalized();
    const QModelIndex topLeft = indexAt(r.topLeft());
    const QModelIndex bottomRight = indexAt(r.bottomRight());
    if (!topLeft.isValid() && !bottomRight.isValid()) {
        if (command & QItemSelectionModel::Clear) selectionModel()->clear();
        return;
    }
    const int first = topLeft.isValid() ? RowAt(r.top()) : 0;
    const int last = bottomRight.isValid() ? RowAt(r.bottom()) : int(FRows.size()) - 1;
    QItemSelection selection;
    for (int row = first; row <= last; ++row) {
        const QModelIndex i = ShownRow(row);
        selection.append(QItemSelectionRange(i, i.siblingAtColumn(TLogTreeModel::ColumnCount - 1)));
    }
    selectionModel()->select(selection, command);
}

QRegion TLogTreeView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int top = verticalOffset() / RowHeight;
    const int bottom = (verticalOffset() + viewport()->height()) / RowHeight;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid()) continue;
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const int row =
                ShownPosition(FModel ? FModel->index(r, 0, range.parent()) : QModelIndex());
            if (row >= top && row <= bottom)
                region +=
                    QRect(0, row * RowHeight - verticalOffset(), viewport()->width(), RowHeight);
        }
    }
    return region;
}

void TLogTreeView::UpdateRow(const QModelIndex& index)
{
    const int row = ShownPosition(index);
    if (row >= 0)
        viewport()->update(
            QRect(0, row * RowHeight - verticalOffset(), viewport()->width(), RowHeight));
}

void TLogTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    UpdateRow(previous);
    QAbstractItemView::currentChanged(current, previous);
    UpdateRow(current);
}

void TLogTreeView::updateGeometries()
{
    if (FInGeometries) return;
    FInGeometries = true;
    int height = 0;
    if (!FHeader->isHidden())
        height = qMin(qMax(FHeader->minimumHeight(), FHeader->sizeHint().height()),
                      FHeader->maximumHeight());
    setViewportMargins(0, height, 0, 0);
    const QRect vg = viewport()->geometry();
    FHeader->setGeometry(vg.left(), vg.top() - height, vg.width(), height);
    QMetaObject::invokeMethod(FHeader, "updateGeometries");
    const QSize size = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    const qint64 contents = qint64(FRows.size()) * RowHeight;
    v->setRange(0, int(qMin<qint64>(contents - size.height(), INT_MAX)));
    v->setPageStep(size.height());
    v->setSingleStep(qMax(size.height() / (size.height() / RowHeight + 1), 2));
    int columns = 0;
    for (int width = 0, c = FHeader->count() - 1; c >= 0; --c) {
        width += FHeader->sectionSize(FHeader->logicalIndex(c));
        if (width > size.width()) break;
        ++columns;
    }
    if (FHeader->count() > 0) columns = qMax(1, columns);
    QScrollBar* h = horizontalScrollBar();
    h->setPageStep(size.width());
    h->setRange(0, qMax(FHeader->length() - size.width(), 0));
    h->setSingleStep(qMax(size.width() / (columns + 1), 2));
    FInGeometries = false;
    QAbstractItemView::updateGeometries();
}

void TLogTreeView::scrollContentsBy(int dx, int dy)
{
    if (dx) FHeader->setOffset(horizontalScrollBar()->value());
    viewport()->scroll(dx, dy);
}

int TLogTreeView::sizeHintForColumn(int column) const
{
    if (FRows.empty()) return -1;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int limit = FHeader->resizeContentsPrecision();
    const auto width = [&](int row) {
        const QModelIndex i = ShownRow(row, column);
        const int w = itemDelegateForIndex(i)->sizeHint(option, i).width();
        return w + (column == lcMethod ? Indent(FRows[size_t(row)]) : 0);
    };
    const int last = int(FRows.size()) - 1;
    // The rows in view first, then alternately above and below them.
    int start = verticalOffset() / RowHeight;
    int end = qMin(last, (verticalOffset() + viewport()->height() - 1) / RowHeight);
    if (end == last) start = limit < 0 ? 0 : qMax(0, end - qMax(limit, 1));
    int hint = 0, done = 0;
    for (int row = start; row <= end && done != limit; ++row, ++done)
        hint = qMax(hint, width(row));
    for (int up = start - 1, down = end + 1; done != limit && (up >= 0 || down <= last); ++done) {
        if ((done % 2 && up >= 0) || down > last)
            hint = qMax(hint, width(up--));
        else
            hint = qMax(hint, width(down++));
    }
    return hint;
}

void TLogTreeView::resizeColumnToContents(int column)
{
    if (column < 0 || column >= FHeader->count()) return;
    const int contents = sizeHintForColumn(column);
    const int header = FHeader->isHidden() ? 0 : FHeader->sectionSizeHint(column);
    FHeader->resizeSection(column, qMax(contents, header));
}

void TLogTreeView::keyPressEvent(QKeyEvent* event)
{
    // Alt+arrows jump between marks and Space marks: the tree itself must
    // not also move or select on them.
    const bool altArrow = (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
                          Exactly(*event, Qt::AltModifier);
    if (altArrow || event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        switch (event->key()) {
        case Qt::Key_Asterisk:
            // As Qt's tree view: the subtree opens from a cell of the first
            // column only (the other cells have no children).
            if (current.column() == 0 && !ExpandFully(current)) emit TooDeepToOpen();
            break;
        case Qt::Key_Plus:
            expand(current);
            break;
        case Qt::Key_Minus:
            collapse(current);
            break;
        default:
            break;
        }
    }
    QAbstractItemView::keyPressEvent(event);
}

int TLogTreeView::DecorationAt(const QPoint& point) const
{
    if (FHeader->logicalIndexAt(point.x()) != lcMethod) return -1;
    const int row = RowAt(point.y());
    if (row < 0) return -1;
    const quint32 pick = FRows[size_t(row)];
    if (!FRootDecorated && DepthOf(pick) == 0) return -1;
    const int right = FHeader->sectionViewportPosition(lcMethod) + Indent(pick);
    return point.x() >= right - Indentation && point.x() < right ? row : -1;
}

bool TLogTreeView::ToggleAt(const QPoint& point)
{
    if (state() != NoState || !viewport()->rect().contains(point)) return true;
    const int row = DecorationAt(point);
    if (row < 0 || !Tree()->HasChildren(FRows[size_t(row)])) return false;
    const QModelIndex index = ShownRow(row);
    if (isExpanded(index))
        collapse(index);
    else
        expand(index);
    return true;
}

void TLogTreeView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    bool handled = false;
    if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) ==
        QEvent::MouseButtonPress)
        handled = ToggleAt(pos);
    // A click on an expander never selects.
    if (!handled && DecorationAt(pos) < 0) QAbstractItemView::mousePressEvent(event);
}

void TLogTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (DecorationAt(pos) < 0) {
        QAbstractItemView::mouseReleaseEvent(event);
        return;
    }
    if (state() == DragSelectingState || state() == DraggingState) setState(NoState);
    if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) ==
        QEvent::MouseButtonRelease)
        ToggleAt(pos);
}

void TLogTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (state() != NoState || !viewport()->rect().contains(pos) || DecorationAt(pos) >= 0) return;
    if (RowAt(pos.y()) < 0) return;
    const QPersistentModelIndex index = indexAt(pos);
    emit doubleClicked(index);
    if (!index.isValid()) return;
    if (edit(index, DoubleClicked, event) || state() != NoState) return;
    if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
        emit activated(index);
    // As Qt's tree view: only a cell that has children opens (the first column's).
    const quint32 pick = PickOf(index);
    if (pick == TEventTree::None || !FModel->hasChildren(index)) return;
    if (Open(pick))
        collapse(index);
    else
        expand(index);
}

void TLogTreeView::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    viewport()->update();
}

void TLogTreeView::focusOutEvent(QFocusEvent* event)
{
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void TLogTreeView::paintEvent(QPaintEvent* event)
{
    if (FRows.empty() || !FModel) return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int offset = verticalOffset();
    const int first = qMax(0, (area.top() + offset) / RowHeight);
    const int last = qMin(int(FRows.size()) - 1, (area.bottom() + offset) / RowHeight);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row <= last; ++row) {
        option.rect = QRect(0, row * RowHeight - offset, viewport()->width(), RowHeight);
        drawRow(&painter, option, size_t(row));
    }
}

void TLogTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, size_t row) const
{
    const quint32 pick = FRows[row];
    const QModelIndex index = IndexOf(pick);
    const QRect line(-FHeader->offset(), option.rect.y(), FHeader->length(), option.rect.height());
    painter->fillRect(line, palette().color(QPalette::Base));
    // The cell background the main window gives (the mark), across the row.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid()) painter->fillRect(line, background.value<QColor>());
    if (selectionModel() && selectionModel()->isSelected(index)) {
        // Blended: the mark stays visible under the highlight.
        QColor c = hasFocus() ? FocusedHighlight() : UnfocusedHighlight();
        QColor fill = c;
        fill.setAlpha(96);
        painter->fillRect(line, fill);
        c.setAlpha(192);
        painter->setPen(c);
        painter->drawRect(line.adjusted(0, 0, -1, -1));
    }
    const int width = viewport()->width();
    for (int v = 0; v < FHeader->count(); ++v) {
        const int logical = FHeader->logicalIndex(v);
        if (FHeader->isSectionHidden(logical)) continue;
        int x = FHeader->sectionViewportPosition(logical);
        int w = FHeader->sectionSize(logical);
        if (x + w <= 0 || x >= width) continue;
        const QModelIndex cell = index.siblingAtColumn(logical);
        if (logical == lcMethod) {
            const int indent = Indent(pick);
            drawBranches(painter, QRect(x, line.y(), indent, line.height()), cell);
            x += indent;
            w -= indent;
        }
        QStyleOptionViewItem opt = option;
        opt.rect = QRect(x, line.y(), w, line.height());
        opt.state &= ~QStyle::State_HasFocus;
        itemDelegateForIndex(cell)->paint(painter, opt, cell);
    }
    // Vertical lines between the columns.
    painter->setPen(GridColour);
    for (int i = 0; i < FHeader->count(); ++i) {
        const int logical = FHeader->logicalIndex(i);
        if (FHeader->isSectionHidden(logical)) continue;
        const int x = FHeader->sectionViewportPosition(logical) + FHeader->sectionSize(logical) - 1;
        painter->drawLine(x, line.top(), x, line.bottom());
    }
}

bool TLogTreeView::HasNextSibling(const QModelIndex& index) const
{
    return index.row() + 1 < model()->rowCount(index.parent());
}

void TLogTreeView::drawBranches(QPainter* painter, const QRect& rect,
                                const QModelIndex& index) const
{
    const int step = Indentation;
    const int levels = Depth(index) + (FRootDecorated ? 1 : 0);
    if (levels == 0) return;
    painter->save();
    painter->setPen(QPen(TreeLineColour, 1, Qt::SolidLine));
    const int top = rect.top(), bottom = rect.bottom();
    const int midY = rect.top() + rect.height() / 2;
    // The row's own level: the rightmost step of the branch area.
    const int x = rect.right() - step + 1;
    const int midX = x + step / 2;
    const QModelIndex idx = index.siblingAtColumn(0);
    const bool isRoot = !idx.parent().isValid();
    const bool lineUp = !(isRoot && idx.row() == 0);
    painter->drawLine(midX, lineUp ? top : midY, midX, HasNextSibling(idx) ? bottom : midY);
    painter->drawLine(midX, midY, x + step - 1, midY);
    // Ancestors: a through line where the ancestor has a later sibling.
    QModelIndex a = idx.parent();
    for (int lx = x - step; a.isValid() && lx >= rect.left() - 1; lx -= step, a = a.parent()) {
        if (!FRootDecorated && !a.parent().isValid()) break;
        if (HasNextSibling(a)) painter->drawLine(lx + step / 2, top, lx + step / 2, bottom);
    }
    if (FModel->hasChildren(idx)) {
        // A classic square box with plus or minus.
        const QRect box(midX - 4, midY - 4, 8, 8);
        painter->fillRect(box, Qt::white);
        painter->setPen(QColor(128, 128, 128));
        painter->drawRect(box);
        painter->setPen(Qt::black);
        painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (!isExpanded(idx)) painter->drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    }
    painter->restore();
}
