// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "resultset.h"

#include <QAbstractTableModel>

// A read-only table over one result set, for the query window's grid: one
// column per field, titled with the field's name.
class TResultTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TResultTableModel(QObject* parent = nullptr);

    void SetResultSet(TResultSet resultSet);
    // Adds rows of the same columns at the end.
    void AppendRows(TResultSet rows);
    // Gives back the room kept for more rows, once the last have come.
    void Squeeze() { FResultSet.Squeeze(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TResultSet FResultSet;
};
