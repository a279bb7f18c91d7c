// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>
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

// Decoding a trace's stored text: checking a UTF-8 file as a whole, and
// turning an event's lines into text with every line end as CR LF.
namespace TextDecoder {

// The UTF-8 sequence rule: a byte that continues a sequence (10xxxxxx), and
// the bytes and UTF-16 units of the sequence a lead byte starts. Callers that
// may meet a continuation byte where a lead should be test for it first.
inline bool IsUtf8Continuation(uchar b)
{
    return (b & 0xC0) == 0x80;
}
inline int Utf8SequenceBytes(uchar lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
inline int Utf8SequenceUnits(uchar lead)
{
    return lead >= 0xF0 ? 2 : 1;
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF, no sequence cut by the end. Throws TDecodeError naming the first
// bad byte and its offset in the file (offset is the file offset of p).
void CheckUtf8(const uchar* p, qint64 n, qint64 offset);

// UTF-8 bytes as text, invalid ones as U+FFFD. A U+FEFF at the start stays:
// only a file's first bytes are a byte-order mark, and a piece of the text
// (a field, an event's lines) starts anywhere but there.
QString FromUtf8(const uchar* p, qint64 n);

// Every line end (CR, LF, CR LF) written as CR LF, and one added after a
// last line that has none.
QString WithCrLf(QString text);
// Every line end (CR, LF, CR LF) written as CR LF, nothing added.
QString LineEndsAsCrLf(QString text);

} // namespace TextDecoder
