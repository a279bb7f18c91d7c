// SPDX-License-Identifier: GPL-3.0-or-later

#include "logtreeview.h"

#include "logtreeaccessible.h"
#include "windowkeys.h"

#include <QAccessible>

#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVarLengthArray>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Grid lines part the columns and tree lines join the branches; TextMargin pads a cell's text on
// both sides, in paint and in sizeHint alike, so a measured width matches a drawn one.
const QColor GridColour(192, 192, 192);
const QColor TreeLineColour(0, 128, 128);
constexpr int TextMargin = 4;

} // namespace

// Font, colour and alignment all come from the model's roles, so the model alone decides a cell's
// look. The text is cut with an ellipsis only when the cheap PlainlyFits test says no.
void TLogTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // Nothing is drawn for an empty cell; its background has already been filled by the view's
    // drawRow.
    if (text.isEmpty()) return;
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    // A cell 100 pixels wide leaves a text rectangle 92 pixels wide, 4 pixels in from each side.
    const QRect r = option.rect.adjusted(TextMargin, 0, -TextMargin, 0);
    // Save and restore keep the font and pen set here from leaking into the next cell, since one
    // painter draws the whole row.
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    // A false "no" from PlainlyFits only costs an exact measurement by elidedText; a "yes" must be
    // true, or the text would be clipped without an ellipsis.
    painter->drawText(r, align | Qt::TextSingleLine,
                      PlainlyFits(text, font, r.width())
                          ? text
                          : QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
    painter->restore();
}

// Gives a conservative quick answer: true only when the cached advance of every letter, plus one
// pixel each, adds up to no more than the width. Control characters, letters at or past
// FirstOtherScript and the two ranges of combining marks always answer false, so such text goes
// through the exact measurement.
bool TLogTreeDelegate::PlainlyFits(const QString& text, const QFont& font, int width) const
{
    // Each letter adds at least one pixel, so text with as many letters as pixels cannot fit: 120
    // letters in 100 pixels return false before any lookup.
    if (text.size() >= width) return false;
    TFontAdvances& advances = Advances(font);
    qint64 sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Marks that combine with the letter before them are measured too.
        if (u < 0x20 || u >= FirstOtherScript || (u >= 0x0300 && u < 0x0370) ||
            (u >= 0x0483 && u < 0x048A))
            return false;
        // The table is indexed by the UTF-16 unit itself; a slot still at Unknown has not been
        // measured with this font.
        quint16& a = advances.Of[u];
        // The advance is clamped into 0..65534, so it fits the quint16 slot.
        if (a == Unknown) a = quint16(qBound(0, advances.Metrics.horizontalAdvance(c), 65534));
        // The extra pixel per letter gives the integer advances slack. For "abc" with advances of
        // 7 each the sum is 24, so it fits a width of 24 or more.
        sum += a + 1;
    }
    return sum <= width;
}

// A letter's advance is asked of the font the first time it is met.
TLogTreeDelegate::TFontAdvances& TLogTreeDelegate::Advances(const QFont& font) const
{
    // Fonts are found by a linear search with QFont equality. When a ninth distinct font is met,
    // every cached table is dropped and filling starts again, so at most 8 are kept.
    for (const std::unique_ptr<TFontAdvances>& a : FAdvances)
        if (a->Font == font) return *a;
    if (FAdvances.size() >= 8) FAdvances.clear();
    // Each table is held by unique_ptr, so its address does not move when the vector grows; the
    // returned reference stays good until the next clear.
    FAdvances.push_back(std::make_unique<TFontAdvances>(font));
    return *FAdvances.back();
}

// The width is the exact fractional advance rounded up, plus both margins; the height is always
// RowHeight, whatever the font. Text 53.2 pixels wide gives 54 + 8 = 62.
QSize TLogTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    // Text is cut against its exact width when drawn: round up, never down.
    const qreal w = QFontMetricsF(font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
    Q_UNUSED(option);
    return {int(std::ceil(w)) + 2 * TextMargin, TLogTreeView::RowHeight};
}

// The header is a child of the view itself, and updateGeometries places it above the viewport. A
// resize, move or count change of any section shifts every row's cells, so scroll ranges are
// redone and the whole viewport is repainted.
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
    // A double click on a section's edge sizes that column to the widest of its sampled rows or
    // its header.
    connect(FHeader, &QHeaderView::sectionHandleDoubleClicked, this,
            &TLogTreeView::resizeColumnToContents);
    connect(FHeader, &QHeaderView::geometriesChanged, this, &TLogTreeView::updateGeometries);
    setItemDelegate(new TLogTreeDelegate(this));
    TLogTreeAccessible::Install();
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollMode(ScrollPerPixel); // found rows are centred to the pixel
    setHorizontalScrollMode(ScrollPerPixel);
    // The style never paints a selection: the row highlight is ours.
    QPalette pal = palette();
    // With a transparent highlight, the style's own selection fill shows nothing; drawRow paints
    // the blended highlight instead, and text stays black on it.
    pal.setColor(QPalette::Highlight, Qt::transparent);
    pal.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(pal);
}

TLogTreeView::~TLogTreeView()
{
    // The header goes with the widget, after this part of the view: what it
    // says while it is hidden on the way must not reach here.
    disconnect(FHeader, nullptr, this, nullptr);
}

// The highlight of a selected row while the view has focus; drawRow draws it at alpha 96 as a fill
// and at alpha 192 as a border.
QColor TLogTreeView::FocusedHighlight()
{
    return QColor(0, 255, 255);
}

// A default-constructed QPalette is the application palette, not this view's own, whose Highlight
// the constructor made transparent.
QColor TLogTreeView::UnfocusedHighlight() const
{
    // The active caption colour of Windows; Qt has no such role, so the
    // platform's own highlight colour stands in for it.
    return QPalette().color(QPalette::Active, QPalette::Highlight);
}

// Every connection from the old model to this view is dropped. A model that is no TTreeSource
// leaves FSource null, so nothing is laid out or painted. Layout changes, removals and moves only
// flag the rows as stale; the new layout waits for doItemsLayout.
void TLogTreeView::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
    FSource = dynamic_cast<const TTreeSource*>(model);
    QAbstractItemView::setModel(model);
    // this->model() is used rather than the argument: for a null model Qt's view substitutes its
    // own empty model, and the header gets that model too.
    FHeader->setModel(this->model());
    if (FSource) {
        // Qt's view lays out again after these; so do we.
        const auto stale = [this] { FStale = true; };
        connect(model, &QAbstractItemModel::layoutChanged, this, stale);
        connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(model, &QAbstractItemModel::rowsMoved, this, stale);
    }
    FStale = false;
    FRows.SetSource(FSource);
    RowsChanged();
    LayOutNow();
}

// Gives None for an invalid index, a missing source or an index of another model, so every caller
// that goes through here ignores foreign indexes.
quint32 TLogTreeView::NodeOf(const QModelIndex& index) const
{
    return FSource && index.isValid() && index.model() == model() ? FSource->NodeAt(index)
                                                                  : TTreeSource::None;
}

// Asks the source directly, creating nothing; FSource must be set.
QModelIndex TLogTreeView::IndexOf(quint32 node, int column) const
{
    return FSource->IndexOfNode(node, column);
}

int TLogTreeView::TreeColumn() const
{
    return FSource ? FSource->TreeColumn() : -1;
}

// row counts among the rows shown in FRows, not among a parent's model rows; out of range gives an
// invalid index.
QModelIndex TLogTreeView::ShownRow(int row, int column) const
{
    if (row < 0 || size_t(row) >= FRows.Count()) return {};
    return IndexOf(FRows.Node(size_t(row)), column);
}

// Gives -1 for a foreign index and for a node hidden under a closed ancestor.
int TLogTreeView::ShownPosition(const QModelIndex& index) const
{
    const quint32 node = NodeOf(index);
    return node == TTreeSource::None ? -1 : FRows.Find(node);
}

// The scroll range is redone first, and then only the strip from row from's top to the viewport's
// bottom is repainted. When from lies above the viewport, top clamps to 0 and all is repainted;
// when it lies below, nothing is.
void TLogTreeView::RowsChanged(int from)
{
    updateGeometries();
    // Rows are only ever laid out anew from some row on: what lies above it,
    // or below the viewport, is drawn as it was.
    const int top = qMax(0, from * RowHeight - verticalOffset());
    if (top < viewport()->height())
        viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
    // Any change renumbers the accessible cells, so assistive tools are told of a whole reset.
    if (QAccessible::isActive()) {
        // Cells are children by their place among the rows shown.
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
}

// After a reset every row is closed and the rows are laid out at once; the stale flag is cleared
// because this layout already covers any pending removal.
void TLogTreeView::reset()
{
    QAbstractItemView::reset();
    FStale = false;
    FRows.CloseAll();
    FRows.Relayout();
    RowsChanged();
    LayOutNow();
}

// The rows are laid out already. Qt's view posts a layout of its own after a
// reset or a new model and runs it at the next paint, where it asks for the
// whole viewport again: every reset would be painted twice.
void TLogTreeView::LayOutNow()
{
    QAbstractItemView::doItemsLayout();
}

// Qt calls this for its delayed layout. Pending removals or moves are laid out here exactly once,
// and then the flag is cleared.
void TLogTreeView::doItemsLayout()
{
    if (FStale) {
        FStale = false;
        FRows.Relayout();
        RowsChanged();
    }
    QAbstractItemView::doItemsLayout();
}

void TLogTreeView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // While stale, a full layout is coming anyway, so a patch here would be wasted; an insertion
    // under another model's parent is none of this view's business.
    if (!FSource || FStale || (parent.isValid() && parent.model() != model())) return;
    // When FRows cannot patch the insertion in place, the rows are laid out whole.
    if (!FRows.Inserted(NodeOf(parent), quint32(start), quint32(end))) {
        FRows.Relayout();
        RowsChanged();
        return;
    }
    // The rows drawn differently from here on: the previous sibling's (its
    // line now goes on, through its shown subtree), else the parent's (its
    // expander); rows added under a parent not shown change nothing drawn.
    int from = start > 0 ? ShownPosition(model()->index(start - 1, 0, parent)) : -1;
    if (from < 0 && parent.isValid()) from = ShownPosition(parent);
    if (from < 0) from = parent.isValid() ? int(FRows.Count()) : 0;
    RowsChanged(from);
}

// The flag is set before Qt's handling, so that RowsInSight reports nothing while FRows still
// lists the rows being removed.
void TLogTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    FStale = true;
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void TLogTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // The whole viewport is repainted, whatever range changed.
    viewport()->update();
}

// A foreign or already open row is left as it is. A row at MaxOpenDepth or deeper stays closed and
// TooDeepToOpen is sent instead.
void TLogTreeView::expand(const QModelIndex& index)
{
    const quint32 node = NodeOf(index);
    if (node == TTreeSource::None || FRows.IsOpen(node)) return;
    if (FSource->Depth(node) >= MaxOpenDepth) {
        emit TooDeepToOpen();
        return;
    }
    // The open state is kept even for a row hidden under a closed ancestor; it then shows open
    // once that ancestor opens, and only a shown row re-lays the rows below it.
    FRows.SetOpen(node, true);
    const int row = FRows.Find(node);
    if (row >= 0) {
        FRows.Reshow(size_t(row));
        RowsChanged();
    }
    emit expanded(index.siblingAtColumn(0));
}

// The current row may lie inside the closed part, so after the new layout KeepCurrentShown moves
// it up to a shown row.
void TLogTreeView::collapse(const QModelIndex& index)
{
    const quint32 node = NodeOf(index);
    if (!FRows.IsOpen(node)) return;
    const int row = FRows.Find(node);
    FRows.SetOpen(node, false);
    if (row >= 0) {
        FRows.Reshow(size_t(row));
        RowsChanged();
    }
    KeepCurrentShown();
    emit collapsed(index.siblingAtColumn(0));
}

bool TLogTreeView::isExpanded(const QModelIndex& index) const
{
    return FRows.IsOpen(NodeOf(index));
}

// An invalid index means the whole tree: it closes all, opens each root's subtree down to
// MaxOpenDepth and lays out once. The result is false when some subtree was cut at that depth.
bool TLogTreeView::ExpandFully(const QModelIndex& index)
{
    if (!FSource) return true;
    if (!index.isValid()) {
        FRows.CloseAll();
        bool whole = true;
        for (quint32 r = 0, n = FSource->RootCount(); r < n; ++r)
            whole = FRows.OpenSubtree(FSource->Root(r), MaxOpenDepth) && whole;
        FRows.Relayout();
        RowsChanged();
        scrollTo(currentIndex());
        return whole;
    }
    const quint32 node = NodeOf(index);
    if (node == TTreeSource::None) return true;
    // The depth limit counts from the top of the tree, not from this row, so opening a deep row
    // may stop after a few levels.
    const bool whole = FRows.OpenSubtree(node, MaxOpenDepth);
    const int row = FRows.Find(node);
    if (row >= 0) {
        FRows.Reshow(size_t(row));
        RowsChanged();
        scrollTo(currentIndex());
    }
    return whole;
}

void TLogTreeView::CollapseFully()
{
    FRows.CloseAll();
    FRows.Relayout();
    RowsChanged();
    KeepCurrentShown();
    scrollTo(currentIndex());
}

// A current row that closing hid gives way to its nearest shown ancestor,
// the row the user was inside of, and is scrolled to.
void TLogTreeView::KeepCurrentShown()
{
    const QModelIndex current = currentIndex();
    quint32 node = NodeOf(current);
    if (node == TTreeSource::None || FRows.Find(node) >= 0) return;
    // The search climbs parents until one is shown; when none is, the current row stays as it was.
    do
        node = FSource->Parent(node);
    while (node != TTreeSource::None && FRows.Find(node) < 0);
    if (node == TTreeSource::None) return;
    // The ancestor becomes current in the same column, and its whole row is selected.
    selectionModel()->setCurrentIndex(IndexOf(node, current.column()),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
    scrollTo(currentIndex());
}

int TLogTreeView::Depth(const QModelIndex& index) const
{
    const quint32 node = NodeOf(index);
    return node == TTreeSource::None ? 0 : FSource->Depth(node);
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

// Depth 2 gives three Indentation steps with root decoration and two without; a root without
// decoration has no indent at all.
int TLogTreeView::Indent(int depth) const
{
    return Indentation * (depth + (FRootDecorated ? 1 : 0));
}

// The sum is taken in 64 bits, since y plus a large scroll offset can pass the int range. A point
// above the first row or below the last gives -1.
int TLogTreeView::RowAt(int y) const
{
    const qint64 at = qint64(y) + verticalOffset();
    if (at < 0 || at / RowHeight >= qint64(FRows.Count())) return -1;
    return int(at / RowHeight);
}

// In the tree column the rectangle starts after the indent, so it covers the text and not the
// branch lines; a row hidden under a closed ancestor, or a hidden column, gives an empty
// rectangle.
QRect TLogTreeView::visualRect(const QModelIndex& index) const
{
    const int row = ShownPosition(index);
    if (row < 0 || isIndexHidden(index)) return {};
    const int c = index.column();
    int x = FHeader->sectionViewportPosition(c);
    int w = FHeader->sectionSize(c);
    if (c == TreeColumn()) {
        const int i = Indent(FRows.At(size_t(row)).Depth);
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
    return IndexOf(FRows.Node(size_t(row)), column);
}

// Closed ancestors are opened first, and only while the view is in NoState. After that the view
// scrolls vertically by the hint, as Qt's own views do, and then horizontally to the cell's
// column.
void TLogTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (NodeOf(index) == TTreeSource::None) return;
    for (QModelIndex p = index.parent(); p.isValid() && state() == NoState; p = p.parent())
        if (!isExpanded(p)) expand(p);
    const int row = ShownPosition(index);
    if (row < 0) return;
    const QRect area = viewport()->rect();
    const QRect rect(FHeader->sectionViewportPosition(index.column()),
                     row * RowHeight - verticalOffset(), FHeader->sectionSize(index.column()),
                     RowHeight);
    // A zero-width column gives an empty rectangle and no vertical scroll, but the horizontal
    // scroll below still runs.
    if (rect.isEmpty()) {
        // nothing to do
    } else if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
    } else {
        // A row taller than the viewport is aligned by its top, so its start stays in view.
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
    // A column left of the view, or wider than it, is aligned by its left edge; a column sticking
    // out on the right is aligned by its right edge.
    if (hint == PositionAtCenter) {
        horizontalScrollBar()->setValue(position - ((width - cell) / 2));
    } else if (position - offset < 0 || cell > width) {
        horizontalScrollBar()->setValue(position);
    } else if (position - offset + cell > width) {
        horizontalScrollBar()->setValue(position - width + cell);
    }
}

// With no current row, the first visible column in header order of the first shown row is taken.
// Otherwise the move starts from the current row's shown position, or that of its nearest shown
// ancestor, or 0.
QModelIndex TLogTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (FRows.IsEmpty()) return {};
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
    const int last = int(FRows.Count()) - 1;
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
        // Page moves go by the viewport's height in pixels. With RowHeight 20 and a page of 200,
        // PageUp from row 50 gives y = 800, which is row 40.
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
    // An open row with the bar fully left is closed and stays current. Otherwise, when the style
    // allows, Left goes to the model parent; failing that, the view scrolls left one step.
    case MoveLeft: {
        QScrollBar* bar = horizontalScrollBar();
        const quint32 node = FRows.Node(size_t(vi));
        if (FRows.IsOpen(node) && bar->value() == bar->minimum()) {
            collapse(IndexOf(node));
        } else if (style()->styleHint(QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, nullptr,
                                      this) &&
                   current.parent().isValid()) {
            return current.parent();
        } else {
            bar->setValue(bar->value() - bar->singleStep());
        }
        break;
    }
    // A closed row with children is opened. An open or childless row moves to the row below when
    // the style allows and that row is its child; otherwise the view scrolls right one step.
    case MoveRight: {
        const TShownRow& row = FRows.At(size_t(vi));
        if (!FRows.IsOpen(row.Node) && FSource->HasChildren(row.Node)) {
            expand(IndexOf(row.Node));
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
    // An arrow key that opened, closed or scrolled keeps the current row, and the view refreshes
    // its ranges and picture.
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

// Whole rows are selected from the row at the rectangle's top to the one at its bottom, each from
// its row index to the model's last column. A corner that hits no cell, off the rows or off the
// columns, stretches the range to the first or last shown row.
void TLogTreeView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || FRows.IsEmpty()) return;
    const QRect r = rect.normalized();
    const QModelIndex topLeft = indexAt(r.topLeft());
    const QModelIndex bottomRight = indexAt(r.bottomRight());
    if (!topLeft.isValid() && !bottomRight.isValid()) {
        // When neither corner hits a cell, the selection is only cleared, and only if the command
        // asks for it.
        if (command & QItemSelectionModel::Clear) selectionModel()->clear();
        return;
    }
    const int first = topLeft.isValid() ? RowAt(r.top()) : 0;
    const int last = bottomRight.isValid() ? RowAt(r.bottom()) : int(FRows.Count()) - 1;
    QItemSelection selection;
    for (int row = first; row <= last; ++row) {
        const QModelIndex i = ShownRow(row);
        selection.append(QItemSelectionRange(i, i.siblingAtColumn(model()->columnCount() - 1)));
    }
    selectionModel()->select(selection, command);
}

// Each selected model row becomes a full-width strip at its shown position. Rows hidden under a
// closed ancestor, or scrolled out of sight, add nothing.
QRegion TLogTreeView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int top = verticalOffset() / RowHeight;
    const int bottom = (verticalOffset() + viewport()->height()) / RowHeight;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid()) continue;
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const int row =
                ShownPosition(model() ? model()->index(r, 0, range.parent()) : QModelIndex());
            if (row >= top && row <= bottom)
                region +=
                    QRect(0, row * RowHeight - verticalOffset(), viewport()->width(), RowHeight);
        }
    }
    return region;
}

// With RowHeight 20, an offset of 45 and a viewport 100 high, the rows in sight are 2 through 7.
std::pair<int, int> TLogTreeView::RowsInSight() const
{
    // {0, -1} is an empty span, so a loop over it does nothing.
    if (FStale || !FSource) return {0, -1}; // rows removed, not laid out again yet
    const int offset = verticalOffset();
    return {offset / RowHeight,
            qMin(int(FRows.Count()) - 1, (offset + viewport()->height() - 1) / RowHeight)};
}

void TLogTreeView::UpdateRow(const QModelIndex& index)
{
    UpdateShownRow(ShownPosition(index));
}

void TLogTreeView::UpdateShownRow(int row)
{
    // -1, a row not shown, repaints nothing.
    if (row >= 0)
        viewport()->update(
            QRect(0, row * RowHeight - verticalOffset(), viewport()->width(), RowHeight));
}

// Both the old and the new current row are repainted. The accessible focus event goes out only
// while the view has focus, for a valid row.
void TLogTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    UpdateRow(previous);
    QAbstractItemView::currentChanged(current, previous);
    UpdateRow(current);
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(TLogTreeAccessible::ChildOf(this, current));
        QAccessible::updateAccessibility(&event);
    }
}

void TLogTreeView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive()) return;
    // As Qt's tree view: the first cell of each change.
    for (const auto& [cells, type] : {std::pair{&selected, QAccessible::SelectionAdd},
                                      std::pair{&deselected, QAccessible::SelectionRemove}}) {
        const QModelIndex first = cells->indexes().value(0);
        const int child = first.isValid() ? TLogTreeAccessible::ChildOf(this, first) : -1;
        if (child < 0) continue;
        QAccessibleEvent event(this, type);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    }
}

// The guard stops re-entry, since the margin and header geometry calls below can ask for
// geometries again. The header height is clamped between its minimum and maximum, and the margin
// reserves that strip above the viewport for it.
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
    const qint64 contents = qint64(FRows.Count()) * RowHeight;
    // When all rows fit, the maximum goes negative, and QScrollBar then keeps only 0 as its value;
    // very long contents are capped at INT_MAX.
    v->setRange(0, int(qMin<qint64>(contents - size.height(), INT_MAX)));
    v->setPageStep(size.height());
    // About one row per step: a viewport 200 high with RowHeight 20 gives 200 / 11 = 18.
    v->setSingleStep(qMax(size.height() / (size.height() / RowHeight + 1), 2));
    int columns = 0;
    // Counts how many trailing columns in header order fit in the viewport, so a step scrolls
    // about one column; width 600 with three fitting gives a step of 150.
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

// The header follows the horizontal bar, and the viewport moves its pixels by the scroll amount.
void TLogTreeView::scrollContentsBy(int dx, int dy)
{
    if (dx) FHeader->setOffset(horizontalScrollBar()->value());
    viewport()->scroll(dx, dy);
}

// Samples the rows in view first, then rows above and below them by turns, until
// resizeContentsPrecision rows are measured; a negative precision measures all. Cells of the tree
// column add their row's indent.
int TLogTreeView::sizeHintForColumn(int column) const
{
    if (FRows.IsEmpty()) return -1;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int limit = FHeader->resizeContentsPrecision();
    const auto width = [&](int row) {
        const QModelIndex i = ShownRow(row, column);
        const int w = itemDelegateForIndex(i)->sizeHint(option, i).width();
        return w + (column == TreeColumn() ? Indent(FRows.At(size_t(row)).Depth) : 0);
    };
    const int last = int(FRows.Count()) - 1;
    // The rows in view first, then alternately above and below them.
    int start = verticalOffset() / RowHeight;
    int end = qMin(last, (verticalOffset() + viewport()->height() - 1) / RowHeight);
    // When the view reaches the last row, the sample is moved back to end there, so it still spans
    // about the limit's count of rows.
    if (end == last) start = limit < 0 ? 0 : qMax(0, end - qMax(limit, 1));
    int hint = 0, done = 0;
    for (int row = start; row <= end && done != limit; ++row, ++done)
        hint = qMax(hint, width(row));
    for (int up = start - 1, down = end + 1; done != limit && (up >= 0 || down <= last); ++done) {
        // Once one side runs out, the other side goes on alone.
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
    // The wider of the sampled contents and the header's own hint wins; the -1 given for no rows
    // loses to either.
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
        // A row opens and closes from any of its cells.
        case Qt::Key_Asterisk:
            // A false result means the depth limit stopped part of the subtree, and the user is
            // told.
            if (!ExpandFully(current.siblingAtColumn(0))) emit TooDeepToOpen();
            break;
        case Qt::Key_Plus:
            expand(current.siblingAtColumn(0));
            break;
        case Qt::Key_Minus:
            collapse(current.siblingAtColumn(0));
            break;
        default:
            break;
        }
    }
    // The key still goes on to Qt's own handling after these.
    QAbstractItemView::keyPressEvent(event);
}

// Gives the shown row when the point lies on its expander, the last Indentation-wide step of its
// indent, clipped to the tree column. With the column at x 100, depth 1 and root decoration, the
// expander spans 100 + Indentation to 100 + 2 * Indentation.
int TLogTreeView::DecorationAt(const QPoint& point) const
{
    const int column = TreeColumn();
    if (column < 0 || FHeader->logicalIndexAt(point.x()) != column) return -1;
    const int row = RowAt(point.y());
    if (row < 0) return -1;
    const int depth = FRows.At(size_t(row)).Depth;
    if (!FRootDecorated && depth == 0) return -1;
    const int left = FHeader->sectionViewportPosition(column);
    const int right = left + Indent(depth);
    // Only the part of the expander inside its column answers a click.
    return point.x() >= right - Indentation && point.x() < right &&
                   point.x() < left + FHeader->sectionSize(column)
               ? row
               : -1;
}

// true means the click is used up: a busy state, or a point outside the viewport, also answers
// true, so the caller does nothing more. false means no expander of a row with children was hit.
bool TLogTreeView::ToggleAt(const QPoint& point)
{
    if (state() != NoState || !viewport()->rect().contains(point)) return true;
    const int row = DecorationAt(point);
    if (row < 0 || !FSource->HasChildren(FRows.Node(size_t(row)))) return false;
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
    // The style decides whether expanders toggle on press or on release. Either way, a press on an
    // expander area never reaches Qt's selection.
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
    // Any drag that the press might have begun ends here, before an expander toggles.
    if (state() == DragSelectingState || state() == DraggingState) setState(NoState);
    if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) ==
        QEvent::MouseButtonRelease)
        ToggleAt(pos);
}

// Double clicks on expanders, outside any row or while busy are ignored; the others emit
// doubleClicked, may edit, and emit activated when the style does not activate on a single click.
void TLogTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (state() != NoState || !viewport()->rect().contains(pos) || DecorationAt(pos) >= 0) return;
    if (RowAt(pos.y()) < 0) return;
    // The index is persistent, so it follows the model, or turns invalid, if a slot of the signals
    // below changes the model.
    const QPersistentModelIndex index = indexAt(pos);
    emit doubleClicked(index);
    if (!index.isValid()) return;
    if (edit(index, DoubleClicked, event) || state() != NoState) return;
    if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
        emit activated(index);
    // Any cell of a row opens or closes it, not only the first column's.
    const QModelIndex row = QModelIndex(index).siblingAtColumn(0);
    const quint32 node = NodeOf(row);
    if (node == TTreeSource::None || !FSource->HasChildren(node)) return;
    if (FRows.IsOpen(node))
        collapse(row);
    else
        expand(row);
}

void TLogTreeView::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    // The selection colour depends on focus, so every row is repainted.
    viewport()->update();
}

void TLogTreeView::focusOutEvent(QFocusEvent* event)
{
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

// Only the rows crossing the update rectangle are drawn. lines[k] tells whether the ancestor at
// depth k has a later sibling, and so whether a through line is drawn at that level.
void TLogTreeView::paintEvent(QPaintEvent* event)
{
    if (FRows.IsEmpty() || !FSource) return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int offset = verticalOffset();
    const int first = qMax(0, (area.top() + offset) / RowHeight);
    const int last = qMin(int(FRows.Count()) - 1, (area.bottom() + offset) / RowHeight);
    if (first > last) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The first row's ancestors come from the tree; every later row takes
    // them from the row above: the same, or that row itself one level up.
    std::vector<bool> lines;
    FRows.AncestorLines(FRows.Node(size_t(first)), FRows.At(size_t(first)).Depth, lines);
    for (int row = first; row <= last; ++row) {
        option.rect = QRect(0, row * RowHeight - offset, viewport()->width(), RowHeight);
        drawRow(&painter, option, size_t(row), lines);
        if (row == last) break;
        const TShownRow& above = FRows.At(size_t(row));
        const size_t depth = FRows.At(size_t(row) + 1).Depth;
        // A row one level deeper adds the above row's own MoreSiblings as its last entry; a row at
        // the same depth or shallower just keeps or cuts the list. A depth 2 row with a later
        // sibling, followed by its child, sets lines[2] to true.
        lines.resize(depth);
        if (depth == size_t(above.Depth) + 1) lines[depth - 1] = above.MoreSiblings;
    }
}

// The line starts at minus the header offset and spans every column, so it covers the scrolled-off
// parts too. It is painted in layers: base, each cell's background, the selection blend, branches
// and text, then grid lines.
void TLogTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, size_t row,
                           const std::vector<bool>& lines) const
{
    const TShownRow& shown = FRows.At(row);
    const QModelIndex index = IndexOf(shown.Node);
    const QRect line(-FHeader->offset(), option.rect.y(), FHeader->length(), option.rect.height());
    painter->fillRect(line, palette().color(QPalette::Base));
    // The cells shown, left to right, each with its own rectangle: whatever
    // a cell draws is clipped to it.
    struct TCell
    {
        QModelIndex Index;
        QRect Rect;
    };
    QVarLengthArray<TCell, 16> cells;
    const int width = viewport()->width();
    for (int v = 0; v < FHeader->count(); ++v) {
        const int logical = FHeader->logicalIndex(v);
        if (FHeader->isSectionHidden(logical)) continue;
        const QRect rect(FHeader->sectionViewportPosition(logical), line.y(),
                         FHeader->sectionSize(logical), line.height());
        // Cells wholly outside the viewport are skipped.
        if (rect.right() < 0 || rect.left() >= width) continue;
        cells.append({index.siblingAtColumn(logical), rect});
    }
    // Each cell's own background: the mark across the row, a long call's
    // duration on its own.
    for (const TCell& c : cells) {
        const QVariant background = c.Index.data(Qt::BackgroundRole);
        if (background.isValid()) painter->fillRect(c.Rect, background.value<QColor>());
    }
    if (selectionModel() && selectionModel()->isSelected(index)) {
        // Blended: the mark stays visible under the highlight.
        QColor c = hasFocus() ? FocusedHighlight() : UnfocusedHighlight();
        QColor fill = c;
        fill.setAlpha(96);
        // The highlight comes after the cell backgrounds, so a marked row shows through its 96
        // alpha, and before the text, so the text is not tinted.
        painter->fillRect(line, fill);
        c.setAlpha(192);
        painter->setPen(c);
        painter->drawRect(line.adjusted(0, 0, -1, -1));
    }
    for (const TCell& c : cells) {
        QRect content = c.Rect;
        if (c.Index.column() == TreeColumn()) {
            // Lines and boxes stop at the column's edges, however deep the row.
            const int indent = Indent(shown.Depth);
            painter->save();
            painter->setClipRect(c.Rect, Qt::IntersectClip);
            drawBranches(painter, QRect(content.x(), content.y(), indent, content.height()), shown,
                         lines);
            painter->restore();
            content.setLeft(content.left() + indent);
        }
        // The delegate keeps its text inside the rectangle it is given.
        if (content.width() > 0) {
            QStyleOptionViewItem opt = option;
            opt.rect = content;
            // The focus flag is cleared so that no delegate draws a focus frame on a cell.
            opt.state &= ~QStyle::State_HasFocus;
            itemDelegateForIndex(c.Index)->paint(painter, opt, c.Index);
        }
    }
    // Vertical lines between the columns.
    painter->setPen(GridColour);
    for (const TCell& c : cells)
        painter->drawLine(c.Rect.right(), line.top(), c.Rect.right(), line.bottom());
}

// rect is the indent area. Its rightmost step is the row's own: a vertical line at its middle,
// running from the top (mid-height for the first root) to the bottom (mid-height for a last
// sibling), and a stub to the right. To the left, each ancestor level with a later sibling gets a
// through line.
void TLogTreeView::drawBranches(QPainter* painter, const QRect& rect, const TShownRow& row,
                                const std::vector<bool>& lines) const
{
    const int step = Indentation;
    const int depth = row.Depth;
    if (depth + (FRootDecorated ? 1 : 0) == 0) return;
    painter->save();
    painter->setPen(QPen(TreeLineColour, 1, Qt::SolidLine));
    const int top = rect.top(), bottom = rect.bottom();
    const int midY = rect.top() + rect.height() / 2;
    // The row's own level: the rightmost step of the branch area.
    const int x = rect.right() - step + 1;
    const int midX = x + step / 2;
    // Only the very first root has nothing above it to connect to.
    const bool lineUp = !(depth == 0 && FSource->Root(0) == row.Node);
    painter->drawLine(midX, lineUp ? top : midY, midX, row.MoreSiblings ? bottom : midY);
    painter->drawLine(midX, midY, x + step - 1, midY);
    // Ancestors: a through line where the ancestor has a later sibling.
    for (int k = depth - 1, lx = x - step; k >= (FRootDecorated ? 0 : 1); --k, lx -= step)
        if (size_t(k) < lines.size() && lines[size_t(k)])
            painter->drawLine(lx + step / 2, top, lx + step / 2, bottom);
    if (FSource->HasChildren(row.Node)) {
        // A classic square box with plus or minus.
        const QRect box(midX - 4, midY - 4, 8, 8);
        painter->fillRect(box, Qt::white);
        painter->setPen(QColor(128, 128, 128));
        painter->drawRect(box);
        painter->setPen(Qt::black);
        painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (!FRows.IsOpen(row.Node)) painter->drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    }
    painter->restore();
}
