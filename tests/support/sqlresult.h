// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// What one statement produced, in the terms the TDS reply needs: a row set
// with wire column types, a row count, a bare completion or an error.
struct TSqlResult
{
    enum TKind { rkRows, rkCount, rkDone, rkError };
    enum TColumnType {
        ctInt,
        ctBigInt,
        ctFloat,
        ctNVarChar,
        ctNVarCharMax,
        ctNText,
        ctTinyInt,
        ctSmallInt,
        ctBit,
        ctReal,
        ctDecimal, // also numeric: Precision and Scale
        ctMoney,
        ctDate,
        ctTime,      // Scale
        ctDateTime,  // to 1/300 second, as SQL Server's datetime
        ctDateTime2, // Scale
        ctGuid,
        ctVarBinary, // Size bytes; ctVarBinaryMax above 8000
        ctVarBinaryMax,
    };

    struct TColumn
    {
        QString Name;
        TColumnType Type = ctNVarChar;
        int Size = 4000; // characters, for ctNVarChar; bytes for ctVarBinary
        int Precision = 18;
        int Scale = 0; // decimal digits, or fraction digits of a time
    };

    TKind Kind = rkDone;
    QList<TColumn> Columns;
    QList<QVariantList> Rows;
    qint64 RowCount = 0;

    qint32 ErrorNumber = 0;
    quint8 ErrorClass = 16;
    QString ErrorText;

    static TSqlResult Error(qint32 number, quint8 errorClass, const QString& text)
    {
        TSqlResult r;
        r.Kind = rkError;
        r.ErrorNumber = number;
        r.ErrorClass = errorClass;
        r.ErrorText = text;
        return r;
    }
};
