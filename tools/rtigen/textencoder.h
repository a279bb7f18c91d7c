// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <array>
#include <string_view>

enum TEncoding { enCp1251, enUtf8Bom, enUtf16Le };

// Turns UTF-16 text into the bytes of one of the encodings the reader
// accepts. Windows-1251 goes through a full table, so characters outside it
// become '?' instead of failing.
class TTextEncoder
{
public:
    explicit TTextEncoder(TEncoding encoding);

    TEncoding Encoding() const { return FEncoding; }
    QByteArray Bom() const;
    // Bytes that n UTF-16 code units can take at most.
    qsizetype MaxBytes(qsizetype n) const;
    // Writes the bytes of text to out (room for MaxBytes(text.size())) and
    // returns their count.
    qsizetype Encode(std::u16string_view text, char* out) const;

private:
    qsizetype EncodeCp1251(std::u16string_view text, char* out) const;
    static qsizetype EncodeUtf8(std::u16string_view text, char* out);
    static qsizetype EncodeUtf16Le(std::u16string_view text, char* out);

    TEncoding FEncoding;
    std::array<char, 0x10000> FCp1251{};
};
