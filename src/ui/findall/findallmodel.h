// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "findall.h"

#include <QAbstractTableModel>
#include <memory>
#include <vector>

// The hits of find all as a table: number, time, thread, type, method and
// the line of the field that holds the hit. A hit keeps only its event and
// field (8 bytes); the cells are read from the log when they are shown.
class TFindAllModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn { fcEvtNum, fcTime, fcThread, fcType, fcMethod, fcLine, fcCount };
    // Where the hit lies in the line that DisplayRole gives: a QPoint of
    // start and length.
    static constexpr int HitRole = Qt::UserRole + 1;
    // Text shown on each side of a hit at most, so a line of megabytes is
    // never laid out whole.
    static constexpr int LineContext = 120;

    explicit TFindAllModel(QObject* parent = nullptr);

    // A new find: no hits, over this log with this matcher.
    void Reset(const TEventLog* log, std::shared_ptr<const TEventMatcher> matcher);
    // Hits found since, added at the end.
    void Append(const std::vector<TFindHit>& hits);
    const std::vector<TFindHit>& Hits() const { return FHits; }
    const TEventMatcher* Matcher() const { return FMatcher.get(); }
    // The log position of a row's event, or -1.
    qsizetype EventAt(int row) const;
    // The rows as tab-separated text, the shared rule for copied cells.
    QString RowsText(const QList<int>& rows) const;
    // The line of a hit's field that holds it, cut around it: the text and
    // where the hit lies in it.
    std::pair<QString, std::pair<int, int>> HitLine(const TFindHit& hit) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    QString Text(int row, int column) const;

    const TEventLog* FLog = nullptr;
    std::shared_ptr<const TEventMatcher> FMatcher;
    std::unique_ptr<TEventMatcher::TScratch> FScratch;
    std::vector<TFindHit> FHits; // in the order shown
};
