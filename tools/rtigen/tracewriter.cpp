// SPDX-License-Identifier: GPL-3.0-or-later

#include "tracewriter.h"

#include <stdexcept>

namespace {

constexpr qsizetype BufferSize = 16 * 1024 * 1024;
// Text is encoded in pieces of this many code units, so that even the widest
// encoding fits a piece into the buffer.
constexpr size_t PieceSize = BufferSize / 4;

} // namespace

TTraceWriter::TTraceWriter(const QString& path, TEncoding encoding)
    : FEncoder(encoding), FFile(path), FBuffer(BufferSize, Qt::Uninitialized)
{
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw std::runtime_error(
            QStringLiteral("cannot create %1: %2").arg(path, FFile.errorString()).toStdString());
    WriteRaw(FEncoder.Bom());
}

TTraceWriter::~TTraceWriter()
{
    try {
        Close();
    } catch (...) {
        // Reported by an explicit Close(); a destructor must not throw.
    }
}

void TTraceWriter::Write(std::u16string_view text)
{
    while (!text.empty()) {
        size_t n = std::min(text.size(), PieceSize);
        // Keep a surrogate pair in one piece so UTF-8 sees both halves.
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
        const std::u16string_view piece = text.substr(0, n);
        Reserve(FEncoder.MaxBytes(qsizetype(n)));
        FUsed += FEncoder.Encode(piece, FBuffer.data() + FUsed);
        text.remove_prefix(n);
    }
}

void TTraceWriter::WriteRaw(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype n = std::min(bytes.size(), BufferSize);
        Reserve(n);
        memcpy(FBuffer.data() + FUsed, bytes.data(), size_t(n));
        FUsed += n;
        bytes = bytes.sliced(n);
    }
}

void TTraceWriter::Close()
{
    if (!FFile.isOpen()) return;
    Flush();
    FFile.close();
}

void TTraceWriter::Flush()
{
    if (FUsed == 0) return;
    if (FFile.write(FBuffer.constData(), FUsed) != FUsed)
        throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                     .arg(FFile.fileName(), FFile.errorString())
                                     .toStdString());
    FFlushed += FUsed;
    FUsed = 0;
}

void TTraceWriter::Reserve(qsizetype n)
{
    if (FUsed + n > FBuffer.size()) Flush();
}
