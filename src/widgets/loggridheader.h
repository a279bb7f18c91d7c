// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHeaderView>

class QTableView;

// The spacer row of the data-table grid, standing in for its one fixed row:
// it stays in place while the rows scroll, paints model row 0 through the
// grid's cell drawing (with that row's selection), and is the only place
// where column boundaries can be dragged.
class TLogGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit TLogGridHeader(QTableView& grid);

    void SetRowHeight(int height);
    int RowHeight() const { return FRowHeight; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTableView& FGrid;
    int FRowHeight = 8;
};
