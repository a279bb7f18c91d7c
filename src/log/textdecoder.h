#pragma once

#include "textstore.h"

#include <QString>
#include <stdexcept>

// A file that cannot be decoded (invalid UTF-8 after a UTF-8 mark).
class TDecodeError : public std::runtime_error
{
public:
    explicit TDecodeError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message)
    {
    }
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Turns a file's bytes, fed in chunks, into text. The byte-order mark picks
// UTF-8 (strict), UTF-16 LE or BE, kept as UTF-16; without one the bytes are
// Windows-1251 and kept as they are. Every line end (CR, LF, CR LF) is
// written as CR LF and the last line always gets one, so each line of the
// result ends in CR LF. A NUL ends the text; the rest of a UTF-8 file is
// still validated.
class TTextDecoder
{
public:
    explicit TTextDecoder(TTextStore& out) : FOut(out) {}

    // Room for the text of a file of this size, reserved at once.
    void Reserve(qint64 fileSize);

    void Feed(const char* data, qint64 size);  // throws TDecodeError
    void Finish();                             // throws TDecodeError
    // Nothing more will be taken from further bytes (a NUL ended the text,
    // and the encoding needs no validation of the rest).
    bool Done() const { return FStopped && FEncoding != enUtf8; }

    // Windows-1251 bytes are kept as they are, so a reader can put them
    // straight where the text goes: Direct gives room for n bytes there (or
    // nullptr when the bytes need decoding: before the encoding is known, or
    // after a NUL), and CommitDirect takes n bytes written to it, passing
    // through the decoder only what needs care (lone line ends, a NUL).
    char* Direct(qint64 n);
    void CommitDirect(qint64 n);

private:
    enum TEncoding { enUnknown, enAnsi, enUtf8, enUtf16LE, enUtf16BE };

    void Detect();
    void Decode(const uchar* p, const uchar* end);
    template <typename T>
    void DecodeInto(TPodBuffer<T>& out, const uchar* p, const uchar* end);
    const uchar* DecodeAnsi(const uchar* p, const uchar* end, uchar*& o);
    const uchar* DecodeUtf8(const uchar* p, const uchar* end, char16_t*& o);
    const uchar* DecodeUtf16(const uchar* p, const uchar* end, char16_t*& o);
    [[noreturn]] void Utf8Error(qint64 offset, uchar byte) const;

    TTextStore& FOut;
    qint64 FReserve = 0;
    TEncoding FEncoding = enUnknown;
    QByteArray FPending;     // bytes held back: the head before detection, a split sequence
    qint64 FConsumed = 0;    // file offset of the first byte not yet decoded
    bool FPendingCR = false; // the last unit written was a CR (its LF is already out)
    bool FStopped = false;   // a NUL was met
};
