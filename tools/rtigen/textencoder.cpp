// SPDX-License-Identifier: GPL-3.0-or-later

#include "textencoder.h"

namespace {

// Unicode of the bytes 0x80..0xFF in Windows-1251; 0x98 has no character.
constexpr char16_t Cp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c < 0xDC00;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c < 0xE000;
}

} // namespace

TTextEncoder::TTextEncoder(TEncoding encoding) : FEncoding(encoding)
{
    // Every unit not set below, surrogates included, maps to '?'. EncodeCp1251 can then index the
    // table with any char16_t without a check.
    FCp1251.fill('?');
    for (int c = 0; c < 0x80; ++c)
        FCp1251[size_t(c)] = char(c);
    // Zero entries mark a byte with no character and are skipped, so nothing encodes to that byte.
    for (int i = 0; i < 64; ++i)
        if (Cp1251High[i] != 0) FCp1251[Cp1251High[i]] = char(0x80 + i);
    // Bytes 0xC0..0xFF follow the 64 code points from U+0410 in order, so they are filled by
    // offset.
    for (int i = 0; i < 64; ++i)
        FCp1251[0x0410 + size_t(i)] = char(0xC0 + i);
}

QByteArray TTextEncoder::Bom() const
{
    switch (FEncoding) {
    case enUtf8Bom:
        return QByteArray("\xEF\xBB\xBF", 3);
    case enUtf16Le:
        return QByteArray("\xFF\xFE", 2);
    case enCp1251:
        break;
    }
    // Windows-1251 has no byte-order mark, so nothing goes in front.
    return {};
}

qsizetype TTextEncoder::MaxBytes(qsizetype n) const
{
    switch (FEncoding) {
    case enUtf8Bom:
        // One unit takes at most 3 UTF-8 bytes, and a pair takes 4 for 2 units, so 3 per unit
        // bounds both.
        return 3 * n;
    case enUtf16Le:
        return 2 * n;
    case enCp1251:
        break;
    }
    return n;
}

qsizetype TTextEncoder::Encode(std::u16string_view text, char* out) const
{
    switch (FEncoding) {
    case enUtf8Bom:
        return EncodeUtf8(text, out);
    case enUtf16Le:
        return EncodeUtf16Le(text, out);
    case enCp1251:
        break;
    }
    return EncodeCp1251(text, out);
}

qsizetype TTextEncoder::EncodeCp1251(std::u16string_view text, char* out) const
{
    // Exactly one byte per unit, so the text size is the byte count.
    for (const char16_t c : text)
        *out++ = FCp1251[c];
    return qsizetype(text.size());
}

qsizetype TTextEncoder::EncodeUtf8(std::u16string_view text, char* out)
{
    char* const start = out;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        // Units below 0x80 take 1 byte, below 0x800 take 2, a valid surrogate pair takes 4, and
        // anything else takes 3.
        char32_t c = text[i];
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
            continue;
        }
        // A high half followed by a low half is one code point, and ++i consumes the low half.
        // D83D DE00 gives 0x1F600, written as F0 9F 98 80.
        if (IsHighSurrogate(char16_t(c)) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
            continue;
        }
        // A high half at the end or before a non-low unit, or a low half alone, is written as
        // U+FFFD in three bytes.
        if (IsHighSurrogate(char16_t(c)) || IsLowSurrogate(char16_t(c)))
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    // Bytes written, between 1 and 3 per input unit.
    return out - start;
}

qsizetype TTextEncoder::EncodeUtf16Le(std::u16string_view text, char* out)
{
    // Low byte first: 0x044F becomes 4F 04.
    for (const char16_t c : text) {
        *out++ = char(c & 0xFF);
        *out++ = char(c >> 8);
    }
    return 2 * qsizetype(text.size());
}
