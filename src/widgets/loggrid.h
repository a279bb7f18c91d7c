// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "loggridmodel.h"

#include <QPoint>
#include <QRect>
#include <QTableView>
#include <optional>

class TLogGridHeader;

// The data-table grid: a read-only string grid whose row 0 is a fixed spacer
// row (8 pixels, drawn by TLogGridHeader, never reached by clicks or keys),
// with one rectangular selection, cells drawn by their row kind, Ctrl+C to
// copy the selection as tab-separated text and Ctrl+A to select all.
// Cells are addressed (column, row) with row 0 the spacer row.
class TLogGrid : public QTableView
{
    Q_OBJECT

public:
    static constexpr int KDefaultColWidth = 100;
    static constexpr int KDefaultRowHeight = 18;

    explicit TLogGrid(QWidget* parent = nullptr);

    // Fills the grid in one go (rows[0] being the spacer row), as
    // ClearTableGrid followed by writing every cell would: column widths back
    // to default, cursor at (0, 1). The table is taken over, not copied.
    void SetTable(TTableData table);
    // Back to 1 column of default width and 2 empty rows; the spacer height,
    // visibility and height of the grid stay.
    void ClearTableGrid();

    QString CellText(int col, int row) const;
    TCellMarker CellMarker(int col, int row) const;
    int RowCount() const;
    int ColCount() const;
    int DefaultRowHeight() const { return KDefaultRowHeight; }
    void SetSpacerHeight(int height);
    int SpacerHeight() const;

    // The selected rectangle in cells: x is the column, y the row.
    QRect Selection() const;
    // The selected cells as TTabText makes them.
    QString SelectionText() const;
    void CopyGridSelection() const;
    // Selects from (0, 0), the anchor, to the last cell, the current one,
    // without scrolling.
    void SelectAllGrid();

    void keyboardSearch(const QString& search) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static std::optional<CursorAction> NavigationAction(int key);
    bool LogGridKeyDown(const QKeyEvent& event);
    bool MoveByKey(QKeyEvent& event);
    QModelIndex TabTarget(bool back) const;
    void MoveCursorTo(const QModelIndex& index, bool extend);
    void ApplySelection();
    void AfterReset();
    void ClampCursor();
    void WidenTitleColumn(const QRect& area);

    TLogGridModel* FModel;
    TLogGridHeader* FHeader;
    QPoint FAnchor{0, 1};
    bool FDragging = false;
};
