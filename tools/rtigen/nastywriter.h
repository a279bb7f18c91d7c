// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tracewriter.h"

#include <QString>
#include <QStringList>

// Writes files meant to break a reader: huge lines, NULs, millions of empty
// lines, absurd headers and numbers, invalid UTF-8. Each kind is small in
// code and large (or odd) in the file.
class TNastyWriter
{
public:
    // size: the bulk to write, in bytes, where the kind has one (0: default).
    TNastyWriter(TTraceWriter& out, qint64 size) : FOut(out), FSize(size) {}

    static QStringList Kinds();
    // Returns false for an unknown kind.
    bool Write(const QString& kind);

private:
    struct TKind
    {
        const char* Name;
        void (TNastyWriter::*Write)();
    };
    // One table, so that a kind and its writer cannot drift apart.
    static const TKind KindTable[];

    void LongLine();
    void Nuls();
    void EmptyLines();
    void Tabs();
    void Lengths();
    void Levels();
    void Quotes();
    void Tiny();
    void BadBytes();
    void WideGrid();
    void Types();
    void WideField();

    void WriteEvent(std::u16string_view argLen, std::u16string_view msgLen,
                    std::u16string_view body);

    qint64 SizeOr(qint64 fallback) const { return FSize > 0 ? FSize : fallback; }

    TTraceWriter& FOut;
    qint64 FSize;
};
