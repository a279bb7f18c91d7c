// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <vector>

// One result set, copied out of the driver: field names and the rows'
// values, held column by column in compact form (a number in 8 bytes, a text
// in one shared character buffer, NULL as one bit), so that a million rows
// of a few short columns take a few tens of megabytes. Values are appended a
// row at a time, each cell in column order. Rows are kept in pieces as they
// arrived: appending a set takes its pieces over without copying them.
class TResultSet
{
public:
    // How a column keeps its values.
    enum TKind {
        rkText,    // texts, also decimals, dates and times as the layer reads them
        rkInteger, // qlonglong
        rkReal,    // float
        rkDouble,  // double
        rkBinary,  // QByteArray
        rkVariant, // anything, one QVariant a cell (for sets built by hand)
    };

    TResultSet() = default;
    // A set built from rows of values; each column's kind follows its values.
    static TResultSet FromRows(const QStringList& columns, const QList<QVariantList>& rows);

    QStringList Columns;

    void AddColumn(const QString& name, TKind kind);
    // A set with the same columns and no rows.
    TResultSet ColumnsOnly() const;
    TKind Kind(int column) const { return FKinds[size_t(column)]; }
    int ColumnCount() const { return int(Columns.size()); }
    qsizetype RowCount() const { return FRows; }

    // Appending: every cell of a row, in column order, then EndRow.
    void AppendNull(int column);
    void AppendInteger(int column, qint64 value);
    void AppendReal(int column, float value);
    void AppendDouble(int column, double value);
    void AppendText(int column, const char16_t* text, qsizetype length);
    void AppendBytes(int column, const char* bytes, qsizetype length);
    void AppendVariant(int column, const QVariant& value);
    void EndRow();
    // Moves the other set's rows (same columns) to the end of this one.
    void Append(TResultSet&& other);
    // Gives back the room kept for more rows.
    void Squeeze();

    bool IsNull(qsizetype row, int column) const;
    // The value as the layer read it; a NULL as a null QVariant of its type.
    QVariant Value(qsizetype row, int column) const;
    // The text a grid shows (DbValueText of the value); a NULL a null string.
    QString Text(qsizetype row, int column) const;
    // The length of Text without building it, for sizing columns.
    qsizetype TextLength(qsizetype row, int column) const;
    // Every row as values, for tests and small sets.
    QList<QVariantList> Rows() const;

private:
    struct TColumnData
    {
        TKind Kind = rkText;
        std::vector<bool> Null;
        std::vector<qint64> Numbers; // integers, and doubles and floats by their bits
        std::vector<char16_t> Chars; // texts, and bytes two to a unit
        std::vector<qsizetype> Ends; // where each row's text or bytes end
        std::vector<QVariant> Variants;
    };
    // Marks the end of a byte value of odd length.
    static constexpr qsizetype OddFlag = qsizetype(1) << 62;

    struct TPiece
    {
        std::vector<TColumnData> Data;
        qsizetype First = 0; // the set's row number of the piece's first row
        qsizetype Rows = 0;
    };
    // The piece that holds a row, and the row's place in it.
    std::pair<const TColumnData*, size_t> Locate(qsizetype row, int column) const;
    // The column of the piece that rows are appended to.
    TColumnData& Last(int column);

    std::vector<TKind> FKinds;
    std::vector<TPiece> FPieces;
    qsizetype FRows = 0;
};
