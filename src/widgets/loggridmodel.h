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

// The grid's cells, held compactly (the data-block reader's table has the
// same members, so a table moves in without a copy): every cell's text back
// to back in Texts, each cell's end in CellEnds, and the rows as runs of rows
// of one width whose cells follow each other, four numbers a run in RowRuns
// (its first row, its first cell, its width, the marker its rows' cells
// carry). Cells beyond a row's last are empty.
struct TGridTable
{
    int ColCount = 1;
    qsizetype Rows = 0;
    QString Texts;
    std::vector<quint32> CellEnds;
    std::vector<quint32> RowRuns;

    // Rows of cells as a table: a row keeps its cells up to the last one with
    // a text or a marker, and none past colCount.
    static TGridTable FromRows(int colCount, const TGridRows& rows);
    // Appends an empty row.
    void AddEmptyRow();

    qsizetype RowCount() const { return Rows; }
    qsizetype CellCount(qsizetype row) const;
    QStringView Text(qsizetype col, qsizetype row) const;
    TGridMarker Marker(qsizetype col, qsizetype row) const;
};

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
    void SetTable(TGridTable table);

    QString Text(int col, int row) const { return FTable.Text(col, row).toString(); }
    TGridMarker Marker(int col, int row) const { return FTable.Marker(col, row); }
    int RowCount() const { return int(FTable.RowCount()); }
    int ColCount() const { return FTable.ColCount; }

private:
    TGridTable FTable;
};
