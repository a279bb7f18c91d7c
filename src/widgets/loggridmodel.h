// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tabledata.h"

#include <QAbstractTableModel>

// The cells of the data-table grid: at least 1 column and 2 rows, row 0 being
// the spacer row. Read-only to views.
class TLogGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int MarkerRole = Qt::UserRole;

    explicit TLogGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces everything at once, taking the table over.
    void SetTable(TTableData table);

    QString Text(int col, int row) const { return FTable.Text(col, row).toString(); }
    TCellMarker Marker(int col, int row) const { return FTable.Marker(col, row); }
    int RowCount() const { return int(FTable.RowCount()); }
    int ColCount() const { return FTable.ColCount; }

private:
    TTableData FTable;
};
