// SPDX-License-Identifier: GPL-3.0-or-later

#include "logtreeaccessible.h"

#include "logtreeview.h"

#include <QHeaderView>
#include <QWindow>

namespace {

// Registered with Qt as an accessibility factory. It answers only for TLogTreeView objects and
// returns null for any other object, leaving those to Qt's other interfaces.
QAccessibleInterface* MakeAccessible(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<TLogTreeView*>(object)) return new TLogTreeAccessible(view);
    return nullptr;
}

// The header takes the first row of children only while it is visible, and every cell below it
// shifts down by one row of children with it.
bool HeaderShown(const TLogTreeView* view)
{
    return !view->header()->isHidden();
}

// Zero when there is no model, which makes childCount zero and makes child() return null.
int Columns(const TLogTreeView* view)
{
    return view->model() ? view->model()->columnCount() : 0;
}

} // namespace

TLogTreeAccessible::TLogTreeAccessible(TLogTreeView* view)
    : QAccessibleWidget(view, QAccessible::Tree)
{
}

// Unregisters every cell this tree handed out, so none outlives the interface that made it.
TLogTreeAccessible::~TLogTreeAccessible()
{
    Forget();
}

// The static local is initialised once per process, so the factory is installed once however often
// this is called.
void TLogTreeAccessible::Install()
{
    static const bool installed = [] {
        QAccessible::installFactory(MakeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// Children run row by row, one per column. Example: with the header shown and 8 columns, shown row
// 2 column 3 gives (2 + 1) * 8 + 3 = 27. A row that is not shown has a negative ShownPosition, so
// it has no child and gives -1.
int TLogTreeAccessible::ChildOf(const TLogTreeView* view, const QModelIndex& index)
{
    const int row = view->ShownPosition(index);
    if (row < 0) return -1;
    return (row + (HeaderShown(view) ? 1 : 0)) * Columns(view) + index.column();
}

TLogTreeView* TLogTreeAccessible::View() const
{
    return static_cast<TLogTreeView*>(widget());
}

// Deletes every cell registered through child() and empties the cache. The next child() call makes
// fresh cells.
void TLogTreeAccessible::Forget()
{
    for (const QAccessible::Id id : std::as_const(FChildren))
        QAccessible::deleteAccessibleInterface(id);
    FChildren.clear();
}

// The tree also answers as a table, which is how assistive tools read rows, columns and selection.
// Any other interface is left to the widget.
void* TLogTreeAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// One child per column for each shown row, plus one header row while the header is visible.
int TLogTreeAccessible::childCount() const
{
    const TLogTreeView* view = View();
    return (view->ShownCount() + (HeaderShown(view) ? 1 : 0)) * Columns(view);
}

QAccessibleInterface* TLogTreeAccessible::child(int index) const
{
    TLogTreeView* view = View();
    const int columns = Columns(view);
    if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
    // A cell is kept by its row's node and its column, so that it stays the
    // same object while rows above it open and close.
    const bool header = HeaderShown(view) && index < columns;
    QModelIndex i;
    quint64 key = quint64(index); // a header cell: its column
    if (!header) {
        const int at = index - (HeaderShown(view) ? columns : 0);
        i = view->ShownRow(at / columns, at % columns);
        if (!i.isValid()) return nullptr;
        // A row cell's key holds the node above the low 16 bits and the column in them. Adding
        // 0x10000 puts even node 0, column 0 above every header key, which is just the column.
        // Example: node 5, column 2 gives (0x50000 | 2) + 0x10000 = 0x60002.
        key = (quint64(view->ShownNode(at / columns)) << 16 | quint64(i.column())) + 0x10000;
    }
    // A cached cell is reused only while it is still valid and, for a row cell, still points at
    // the same model index. Otherwise its registration is deleted and a new cell takes the key.
    if (const auto known = FChildren.constFind(key); known != FChildren.cend()) {
        auto* cell = static_cast<TLogTreeCellAccessible*>(QAccessible::accessibleInterface(*known));
        if (cell && cell->isValid() && (header || cell->Index() == i)) return cell;
        QAccessible::deleteAccessibleInterface(*known);
        FChildren.erase(known);
    }
    QAccessibleInterface* cell =
        header ? new TLogTreeCellAccessible(view, index) : new TLogTreeCellAccessible(view, i);
    // The registry holds the cell; the cache keeps only its id, which Forget deletes later.
    FChildren.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

// Only cells of this same view count as children. Anything else, or a cell that is no longer
// valid, gives -1.
int TLogTreeAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* cell = dynamic_cast<const TLogTreeCellAccessible*>(child);
    return cell && cell->View() == View() ? cell->ChildIndex() : -1;
}

// x and y are global screen coordinates. Inside the visible header, the logical column under the
// point is also that header cell's child index. Elsewhere, the viewport's index under the point is
// mapped to its child through ChildOf.
QAccessibleInterface* TLogTreeAccessible::childAt(int x, int y) const
{
    TLogTreeView* view = View();
    const QPoint global(x, y);
    QHeaderView* header = view->header();
    if (HeaderShown(view) && header->rect().contains(header->mapFromGlobal(global))) {
        const int column = header->logicalIndexAt(header->mapFromGlobal(global));
        return column < 0 ? nullptr : child(column);
    }
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(global));
    return index.isValid() ? child(ChildOf(view, index)) : nullptr;
}

// Rows count only shown rows, not the header, so row 0 is the first child after the header row.
QAccessibleInterface* TLogTreeAccessible::cellAt(int row, int column) const
{
    const TLogTreeView* view = View();
    if (row < 0 || row >= view->ShownCount() || column < 0 || column >= Columns(view))
        return nullptr;
    return child((row + (HeaderShown(view) ? 1 : 0)) * Columns(view) + column);
}

// The selection model's selectedRows() lists only rows whose every column is selected. Each is
// turned into its place among the shown rows, rows not shown are dropped, and the list is sorted
// because the selection keeps no order.
QList<int> TLogTreeAccessible::selectedRows() const
{
    const TLogTreeView* view = View();
    QList<int> rows;
    if (!view->selectionModel()) return rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows()) {
        const int row = view->ShownPosition(i);
        if (row >= 0) rows << row;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TLogTreeAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

// Counts whole rows only, since selection here is made by rows.
int TLogTreeAccessible::selectedCellCount() const
{
    return selectedRowCount() * Columns(View());
}

QList<QAccessibleInterface*> TLogTreeAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows())
        for (int c = 0; c < Columns(View()); ++c)
            cells << cellAt(row, c);
    return cells;
}

QString TLogTreeAccessible::columnDescription(int column) const
{
    const QAbstractItemModel* m = View()->model();
    return m ? m->headerData(column, Qt::Horizontal).toString() : QString();
}

int TLogTreeAccessible::columnCount() const
{
    return Columns(View());
}

int TLogTreeAccessible::rowCount() const
{
    return View()->ShownCount();
}

// A row out of range maps to an invalid index with row -1, which the selection model reports as
// not selected.
bool TLogTreeAccessible::isRowSelected(int row) const
{
    const TLogTreeView* view = View();
    return view->selectionModel() && view->selectionModel()->isRowSelected(
                                         view->ShownRow(row).row(), view->ShownRow(row).parent());
}

// ClearAndSelect means choosing a row this way replaces the whole selection rather than adding to
// it.
bool TLogTreeAccessible::selectRow(int row)
{
    TLogTreeView* view = View();
    const QModelIndex i = view->ShownRow(row);
    if (!i.isValid() || !view->selectionModel()) return false;
    view->selectionModel()->select(i,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// Deselects only that full row and leaves any other selected rows alone.
bool TLogTreeAccessible::unselectRow(int row)
{
    TLogTreeView* view = View();
    const QModelIndex i = view->ShownRow(row);
    if (!i.isValid() || !view->selectionModel()) return false;
    view->selectionModel()->select(i, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

void TLogTreeAccessible::modelChange(QAccessibleTableModelChangeEvent*)
{
    // The model may have changed under the rows: the cells are made again.
    Forget();
}

TLogTreeCellAccessible::TLogTreeCellAccessible(TLogTreeView* view, const QModelIndex& index)
    : FView(view), FIndex(index)
{
}

TLogTreeCellAccessible::TLogTreeCellAccessible(TLogTreeView* view, int headerColumn)
    : FView(view), FHeaderColumn(headerColumn)
{
}

// False once the view is destroyed (the QPointer turns null), once the model is gone, or once the
// row the persistent index tracked was removed. Most methods then answer empty.
bool TLogTreeCellAccessible::isValid() const
{
    return FView && FView->model() && (IsHeader() || FIndex.isValid());
}

QWindow* TLogTreeCellAccessible::window() const
{
    return FView ? FView->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TLogTreeCellAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(FView.data());
}

QString TLogTreeCellAccessible::text(QAccessible::Text t) const
{
    if (!isValid()) return {};
    const QAbstractItemModel* m = FView->model();
    // Asks the accessible role first and falls back to the plain role; a plain role below zero
    // means no fallback. The shown model answers no accessible roles, so Name ends up as the
    // displayed text and Description as empty.
    const auto role = [&](int accessible, int plain) {
        const QVariant v = IsHeader() ? m->headerData(FHeaderColumn, Qt::Horizontal, accessible)
                                      : FIndex.data(accessible);
        if (v.isValid() || plain < 0) return v.toString();
        return (IsHeader() ? m->headerData(FHeaderColumn, Qt::Horizontal, plain)
                           : FIndex.data(plain))
            .toString();
    };
    switch (t) {
    case QAccessible::Name:
        return role(Qt::AccessibleTextRole, Qt::DisplayRole);
    case QAccessible::Description:
        return role(Qt::AccessibleDescriptionRole, -1);
    default:
        return {};
    }
}

// Returns global coordinates. A header cell is placed by its section's position in the header; a
// row cell by visualRect in viewport coordinates. A row that is not laid out gives an empty rect.
QRect TLogTreeCellAccessible::rect() const
{
    if (!isValid()) return {};
    if (IsHeader()) {
        const QHeaderView* h = FView->header();
        return QRect(h->sectionViewportPosition(FHeaderColumn), 0, h->sectionSize(FHeaderColumn),
                     h->height())
            .translated(h->mapToGlobal(QPoint(0, 0)));
    }
    const QRect r = FView->visualRect(FIndex);
    return r.isValid() ? r.translated(FView->viewport()->mapToGlobal(QPoint(0, 0))) : QRect();
}

QAccessible::Role TLogTreeCellAccessible::role() const
{
    return IsHeader() ? QAccessible::ColumnHeader : QAccessible::TreeItem;
}

QAccessible::State TLogTreeCellAccessible::state() const
{
    QAccessible::State s;
    if (!isValid() || IsHeader()) return s;
    const QRect shown(FView->viewport()->mapToGlobal(QPoint(0, 0)), FView->viewport()->size());
    // An empty or scrolled-away rect does not intersect the viewport, so the cell is then reported
    // invisible.
    if (!shown.intersects(rect())) s.invisible = true;
    const QItemSelectionModel* selection = FView->selectionModel();
    if (selection && selection->isSelected(FIndex)) s.selected = true;
    if (selection && selection->currentIndex() == FIndex) s.focused = true;
    if (FIndex.flags() & Qt::ItemIsSelectable) {
        s.selectable = true;
        s.focusable = true;
    }
    // As the model tells children: by the first column's cell.
    if (FView->model()->hasChildren(FIndex)) {
        s.expandable = true;
        if (FView->isExpanded(FIndex)) s.expanded = true;
    }
    return s;
}

// Header cells expose no table-cell interface, and no cell offers any other interface.
void* TLogTreeCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface && !IsHeader())
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool TLogTreeCellAccessible::isSelected() const
{
    return isValid() && FView->selectionModel() && FView->selectionModel()->isSelected(FIndex);
}

// Header cells are the tree's first children, so the child at this cell's column is its header
// cell.
QList<QAccessibleInterface*> TLogTreeCellAccessible::columnHeaderCells() const
{
    QAccessibleInterface* tree = parent();
    if (!tree || !FView || FView->header()->isHidden()) return {};
    return {tree->child(FIndex.column())};
}

int TLogTreeCellAccessible::ChildIndex() const
{
    if (!isValid()) return -1;
    return IsHeader() ? FHeaderColumn : TLogTreeAccessible::ChildOf(FView, FIndex);
}

int TLogTreeCellAccessible::columnIndex() const
{
    return IsHeader() ? FHeaderColumn : FIndex.column();
}

// -1 for header cells and once the view is gone. Otherwise it is the position among shown rows,
// which is -1 when the row is not shown.
int TLogTreeCellAccessible::rowIndex() const
{
    return IsHeader() || !FView ? -1 : FView->ShownPosition(FIndex);
}
