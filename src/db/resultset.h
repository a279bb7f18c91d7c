#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

// One result set, copied out of the driver: field names and rows of values
// (a NULL is a null QVariant).
struct TResultSet
{
    QStringList Columns;
    QList<QVariantList> Rows;
};
