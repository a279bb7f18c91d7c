// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIdentityProxyModel>

class QItemSelectionModel;

// Passes a table through unchanged, but titles its rows as a data grid's
// indicator column does: an arrow at the current row, nothing elsewhere.
class TRowIndicatorModel : public QIdentityProxyModel
{
    Q_OBJECT

public:
    explicit TRowIndicatorModel(QObject* parent = nullptr);

    // The selection model whose current row gets the arrow.
    void Follow(const QItemSelectionModel* selection);

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    int FCurrentRow = -1;
};
