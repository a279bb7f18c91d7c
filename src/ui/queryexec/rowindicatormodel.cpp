// SPDX-License-Identifier: GPL-3.0-or-later

#include "rowindicatormodel.h"

#include <QItemSelectionModel>

TRowIndicatorModel::TRowIndicatorModel(QObject* parent) : QIdentityProxyModel(parent)
{
    // A reset brings a new table whose rows are not those of the old one, so no row carries the
    // arrow until the selection model reports a current row.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { FCurrentRow = -1; });
}

void TRowIndicatorModel::Follow(const QItemSelectionModel* selection)
{
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                FCurrentRow = current.isValid() ? current.row() : -1;
                // Both the row losing the arrow and the row gaining it are repainted; an invalid
                // index, such as no previous row, is skipped.
                for (const QModelIndex& i : {previous, current})
                    if (i.isValid()) emit headerDataChanged(Qt::Vertical, i.row(), i.row());
            });
}

QVariant TRowIndicatorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the row titles' text is replaced; every other header role passes through.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section == FCurrentRow ? QStringLiteral("\u25B8") : QString();
    return QIdentityProxyModel::headerData(section, orientation, role);
}
