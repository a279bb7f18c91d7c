// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "odbchandle.h"
#include "resultset.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <vector>

// One ODBC statement on an open connection, read forward only. Values are
// read whole with SQLGetData in a loop, however long they are, and exactly:
// integers as qlonglong, float and real as double and float, decimals and
// money as the driver's digits, dates and times as their text with the
// fraction the column carries, binary as bytes, the rest as text.
class TOdbcStatement
{
public:
    enum TFetchKind {
        fkText, // also decimals and money: the driver's text keeps every digit
        fkInteger,
        fkBit,
        fkReal,
        fkDouble,
        fkBinary,
        fkDateTime,
        fkDate,
        fkTime
    };

    explicit TOdbcStatement(const TOdbcHandle& connection);

    // Sends the text as written: the driver does not scan it for escapes.
    void ExecuteDirect(const QString& sql);
    void Prepare(const QString& sql);
    // Binds a text input parameter (1-based); the value is kept until Execute.
    void BindText(SQLUSMALLINT number, const QString& value);
    void Execute();

    // Moves to the next result that has columns, passing over row counts.
    // False when no such result is left.
    bool SeekRowSet();
    bool Fetch();
    // The current row's value of a column (0-based); NULL as a null QVariant.
    QVariant Value(int column);
    // Columns of the current result, each with the kind that keeps its values.
    void AddColumnsTo(TResultSet& set) const;
    // Appends the current row's value of a column to the set's column.
    void AppendValue(int column, TResultSet& set);

    // Binds the columns for fetching rows in blocks, where every column has
    // a bounded size and a kind that a bound buffer holds exactly (numbers,
    // texts of a declared length); false, binding nothing, where one has not.
    bool BindBlocks();
    // Fetches the next block of bound rows into the set; false at the end.
    bool FetchBlock(TResultSet& set);
    // For a cancel from another thread.
    SQLHANDLE Handle() const { return FStmt.Get(); }

private:
    struct TColumn
    {
        QString Name;
        TFetchKind Kind = fkText;
        int Scale = 0; // fraction digits of a time
        SQLSMALLINT SqlType = 0;
        SQLULEN Size = 0; // declared size: characters of a text
    };

    // One bound column of a block of rows.
    struct TBoundColumn
    {
        SQLSMALLINT CType = 0;
        SQLLEN Width = 0; // bytes a row
        std::vector<char> Data;
        std::vector<SQLLEN> Indicators;
    };

    void Describe();
    QVariant Text(SQLUSMALLINT number);
    // Reads a text value into FText (a long value) or FBuffer (a short one);
    // false for NULL.
    bool ReadText(SQLUSMALLINT number, const char16_t*& text, qsizetype& length);
    QVariant Binary(SQLUSMALLINT number);
    QVariant Timestamp(SQLUSMALLINT number, const TColumn& column);
    template <typename T> bool Fixed(SQLUSMALLINT number, SQLSMALLINT cType, T& value);

    TOdbcHandle FStmt;
    QList<TColumn> FColumns;
    std::vector<TBoundColumn> FBlock;
    SQLULEN FBlockRows = 0;
    std::vector<SQLWCHAR> FBuffer; // for reading values, kept between them
    QString FText;                 // a long value's pieces, kept between values
    std::vector<SQLWCHAR> FBound;
    SQLLEN FBoundLength = 0;
    bool FStarted = false; // the first SeekRowSet looks at the current result
};
