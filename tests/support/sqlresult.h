#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// What one statement produced, in the terms the TDS reply needs: a row set
// with wire column types, a row count, a bare completion or an error.
struct TSqlResult
{
    enum TKind { rkRows, rkCount, rkDone, rkError };
    enum TColumnType { ctInt, ctBigInt, ctFloat, ctNVarChar, ctNVarCharMax, ctNText };

    struct TColumn
    {
        QString Name;
        TColumnType Type = ctNVarChar;
        int Size = 4000; // characters, for ctNVarChar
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
