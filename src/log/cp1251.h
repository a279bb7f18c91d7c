// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Windows-1251, the code page of trace files without a byte-order mark.
// Every byte is one character, so positions in the bytes are positions in
// the text. 0x98 is undefined there and maps to U+0098: decoding never fails.
namespace Cp1251 {

char16_t ToUnicode(uchar b);
// The byte for a character, or -1 when the code page has none.
int FromUnicode(char16_t c);
// Decodes bytes into UTF-16 units (as many as bytes), 16 at a time where
// they are ASCII or Cyrillic letters.
void Decode(const uchar* p, qint64 n, char16_t* out);
QString Decode(const uchar* p, qint64 n);

} // namespace Cp1251
