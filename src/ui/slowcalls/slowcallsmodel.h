// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "callclock.h"

#include <QAbstractTableModel>
#include <vector>

class TEventLog;

// The calls with a duration, one row each, or the calls summed by method
// (with how many of them have no duration):
// a table over the log that sorts its own rows by any column, as a proxy
// model would take seconds to on millions of rows.
class TSlowCallsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TView { svCalls, svMethods };

    TSlowCallsModel(TView view, const TEventLog& log, const TCallClock& clock,
                    QObject* parent = nullptr);

    // Rows of the events whose type group picked[TypeGroup] holds (all when
    // picked is empty); longest first.
    void SetTypes(const std::vector<bool>& picked);
    TView View() const { return FView; }
    // The event a row stands for: the call, or the method's longest call.
    qsizetype EventAt(int row) const;
    // The rows' cells as tab-separated lines, CR LF after each.
    QString RowsText(const QList<int>& rows) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString Text(int row, int column) const;
    bool Picked(qsizetype event) const;

    TView FView;
    const TEventLog& FLog;
    const TCallClock& FClock;
    std::vector<bool> FPicked;
    std::vector<quint32> FCalls;        // event indexes (svCalls)
    std::vector<TMethodTimes> FMethods; // (svMethods)
};
