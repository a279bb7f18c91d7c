#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

// Row-kind marker of a grid cell, with the values of the data-block reader's
// markers (a row's kind is its column-0 marker).
enum TGridMarker : quint8 { gmNone = 0xFF, gmTitle = 0, gmHeader = 1 };

struct TGridCell
{
    QString Text;
    TGridMarker Marker = gmNone;
};

using TGridRows = std::vector<std::vector<TGridCell>>;

// The cells of the data-table grid: at least 1 column and 2 rows, row 0 being
// the spacer row. Read-only to views. A row holds cells only up to its last
// written one (a wide header above many narrow rows must not cost rows x
// columns); the cells beyond are empty.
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

    // Replaces everything at once; rows longer than colCount are cut.
    void SetRows(int colCount, TGridRows rows);
    void SetRowCount(int count);
    void SetColCount(int count);
    void SetCell(int col, int row, const QString& text, TGridMarker marker);

    const QString& Text(int col, int row) const { return Cell(col, row).Text; }
    TGridMarker Marker(int col, int row) const { return Cell(col, row).Marker; }
    int RowCount() const { return static_cast<int>(FRows.size()); }
    int ColCount() const { return FColCount; }

private:
    const TGridCell& Cell(int col, int row) const
    {
        static const TGridCell Empty;
        const auto& cells = FRows[size_t(row)];
        return size_t(col) < cells.size() ? cells[size_t(col)] : Empty;
    }

    int FColCount = 1;
    TGridRows FRows;
};
