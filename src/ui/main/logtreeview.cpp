#include "logtreeview.h"

#include "logtreemodel.h"
#include "windowkeys.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cmath>
#include <vector>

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

TLogTreeView::TLogTreeView(QWidget* parent) : QTreeView(parent)
{
    setItemDelegate(new TLogTreeDelegate(this));
    setUniformRowHeights(true);
    setIndentation(18);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    // No focus frame: the style's would tint the focused row, text included.
    setAllColumnsShowFocus(false);
    setSortingEnabled(false);
    setExpandsOnDoubleClick(true);
    setAnimated(false);
    // Whatever opens a row (a click, a key, a search showing its hit), a row
    // too deep for the layout closes again at once.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        auto* m = qobject_cast<TLogTreeModel*>(model());
        if (!m || m->Depth(index) < MaxOpenDepth) return;
        collapse(index);
        emit TooDeepToOpen();
    });
    setTreePosition(lcMethod);             // the tree is drawn in "Метод"
    setVerticalScrollMode(ScrollPerPixel); // found rows are centred to the pixel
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

bool TLogTreeView::ExpandFully(const QModelIndex& index)
{
    auto* m = qobject_cast<TLogTreeModel*>(model());
    if (!m) return true;
    if (!index.isValid()) {
        // One layout of everything: the model marks where to stop, and
        // keeps leaves out of the view's set of expanded rows.
        m->SetOpenLimit(MaxOpenDepth);
        {
            // Nothing opened here is too deep: no need to hear of each row.
            const QSignalBlocker quiet(this);
            expandAll();
        }
        const bool met = m->LimitMet();
        m->SetOpenLimit(-1);
        return !met;
    }
    // With a layout pending, expand() only records the row: walk the
    // subtree with a stack (never recursion: a chain may be any depth) and
    // lay out once.
    bool whole = true;
    scheduleDelayedItemsLayout();
    std::vector<QModelIndex> open{index.siblingAtColumn(0)};
    while (!open.empty()) {
        const QModelIndex i = open.back();
        open.pop_back();
        if (!m->hasChildren(i)) continue;
        if (m->Depth(i) >= MaxOpenDepth) {
            whole = false;
            continue;
        }
        expand(i);
        const int n = m->rowCount(i);
        for (int r = n - 1; r >= 0; --r)
            open.push_back(m->index(r, 0, i));
    }
    executeDelayedItemsLayout();
    return whole;
}

void TLogTreeView::CollapseFully()
{
    auto* m = qobject_cast<TLogTreeModel*>(model());
    if (!m || !selectionModel()) {
        collapseAll();
        return;
    }
    // collapseAll() lets go of the open rows' persistent indexes one by one,
    // each looked up in the model's hash; after a reset they are invalid and
    // only freed. The reset drops the focus and the selection: they come back
    // quietly (the window shows the same event already).
    const QModelIndex was = currentIndex();
    const quint32 pick = m->PickAt(was);
    const bool selected = selectionModel()->isSelected(was);
    const int column = was.column();
    const int x = horizontalScrollBar()->value();
    m->Forget();
    if (pick != TEventTree::None) {
        const QModelIndex back = m->IndexOfPick(pick, true).siblingAtColumn(qMax(0, column));
        const QSignalBlocker quiet(selectionModel());
        selectionModel()->setCurrentIndex(back, selected ? QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows
                                                         : QItemSelectionModel::NoUpdate);
    }
    horizontalScrollBar()->setValue(x);
    viewport()->update();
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
    QTreeView::keyPressEvent(event);
}

void TLogTreeView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void TLogTreeView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void TLogTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    const int left = -header()->offset();
    const QRect row(left, option.rect.y(), header()->length(), option.rect.height());
    painter->fillRect(row, palette().color(QPalette::Base));
    // The cell background the main window gives (the mark), across the row.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid()) painter->fillRect(row, background.value<QColor>());
    if (selectionModel() && selectionModel()->isSelected(index)) {
        // Blended: the mark stays visible under the highlight.
        QColor c = hasFocus() ? FocusedHighlight() : UnfocusedHighlight();
        QColor fill = c;
        fill.setAlpha(96);
        painter->fillRect(row, fill);
        c.setAlpha(192);
        painter->setPen(c);
        painter->drawRect(row.adjusted(0, 0, -1, -1));
    }
    QStyleOptionViewItem opt = option;
    opt.state &= ~QStyle::State_HasFocus;
    QTreeView::drawRow(painter, opt, index);
    // Vertical lines between the columns.
    painter->setPen(GridColour);
    for (int i = 0; i < header()->count(); ++i) {
        const int logical = header()->logicalIndex(i);
        if (header()->isSectionHidden(logical)) continue;
        const int x =
            header()->sectionViewportPosition(logical) + header()->sectionSize(logical) - 1;
        painter->drawLine(x, row.top(), x, row.bottom());
    }
}

int TLogTreeView::Depth(const QModelIndex& index) const
{
    if (auto* m = qobject_cast<const TLogTreeModel*>(model())) return qMax(0, m->Depth(index));
    int d = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++d;
    return d;
}

bool TLogTreeView::HasNextSibling(const QModelIndex& index) const
{
    return index.row() + 1 < model()->rowCount(index.parent());
}

void TLogTreeView::drawBranches(QPainter* painter, const QRect& rect,
                                const QModelIndex& index) const
{
    const int step = indentation();
    const int levels = Depth(index) + (rootIsDecorated() ? 1 : 0);
    if (levels == 0) return;
    painter->save();
    painter->setPen(QPen(TreeLineColour, 1, Qt::SolidLine));
    const int top = rect.top(), bottom = rect.bottom();
    const int midY = rect.top() + rect.height() / 2;
    // The row's own level: the rightmost step of the branch area.
    int x = rect.right() - step + 1;
    const int midX = x + step / 2;
    const QModelIndex idx = index.siblingAtColumn(0);
    const bool isRoot = !idx.parent().isValid();
    const bool lineUp = !(isRoot && idx.row() == 0);
    painter->drawLine(midX, lineUp ? top : midY, midX, HasNextSibling(idx) ? bottom : midY);
    painter->drawLine(midX, midY, x + step - 1, midY);
    // Ancestors: a through line where the ancestor has a later sibling.
    QModelIndex a = idx.parent();
    for (int lx = x - step; a.isValid() && lx >= rect.left() - 1; lx -= step, a = a.parent()) {
        if (!rootIsDecorated() && !a.parent().isValid()) break;
        if (HasNextSibling(a)) painter->drawLine(lx + step / 2, top, lx + step / 2, bottom);
    }
    if (model()->hasChildren(idx)) {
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
