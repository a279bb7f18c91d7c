// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

class TLogTreeView;

// The event tree as assistive technology reads it, the way Qt reads its own
// tree view: a tree whose children are the header's cells, then the cells of
// the rows shown, row by row; each cell with its text, its row among those
// shown, its column and its state (selected, focused, expandable, expanded).
class TLogTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TLogTreeAccessible(TLogTreeView* view);
    ~TLogTreeAccessible() override;

    // Makes every TLogTreeView report through this class.
    static void Install();
    // The child that stands for a cell (the header counts as the first row).
    static int ChildOf(const TLogTreeView* view, const QModelIndex& index);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    TLogTreeView* View() const;
    void Forget();

    mutable QHash<quint64, QAccessible::Id> FChildren; // by node and column
};

// One cell of the event tree, or one of its header's when the index is a
// column alone.
class TLogTreeCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    TLogTreeCellAccessible(TLogTreeView* view, const QModelIndex& index);
    TLogTreeCellAccessible(TLogTreeView* view, int headerColumn);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    bool IsHeader() const { return FHeaderColumn >= 0; }

public:
    TLogTreeView* View() const { return FView; }
    QModelIndex Index() const { return FIndex; }
    // Its place among the tree's children, or -1.
    int ChildIndex() const;

private:
    QPointer<TLogTreeView> FView;
    QPersistentModelIndex FIndex;
    int FHeaderColumn = -1;
};
