// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "textencoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <string_view>

// Encodes text and writes it to a file through one large buffer. The first
// write puts the encoding's byte-order mark in front. Throws
// std::runtime_error when the file cannot be created or written.
class TTraceWriter
{
public:
    TTraceWriter(const QString& path, TEncoding encoding);
    ~TTraceWriter();
    TTraceWriter(const TTraceWriter&) = delete;
    TTraceWriter& operator=(const TTraceWriter&) = delete;

    void Write(std::u16string_view text);
    // Bytes as they are, past the encoder (for files that no encoder makes).
    void WriteRaw(QByteArrayView bytes);
    // Bytes written so far, buffered ones and the mark included.
    qint64 BytesWritten() const { return FFlushed + FUsed; }
    // Flushes and closes; the destructor does it too but cannot report.
    void Close();

private:
    void Flush();
    void Reserve(qsizetype n);

    TTextEncoder FEncoder;
    QFile FFile;
    QByteArray FBuffer;
    qsizetype FUsed = 0;
    qint64 FFlushed = 0;
};
