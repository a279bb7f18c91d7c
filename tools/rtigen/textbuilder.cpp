// SPDX-License-Identifier: GPL-3.0-or-later

#include "textbuilder.h"

TTextBuilder& TTextBuilder::AddNumber(qint64 value)
{
    char16_t digits[24];
    int n = 0;
    // Negating in unsigned arithmetic keeps the lowest qint64 representable. Digits are gathered
    // lowest first, then pushed in reverse.
    quint64 v = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0) FText.push_back(u'-');
    while (n > 0)
        FText.push_back(digits[--n]);
    return *this;
}

TTextBuilder& TTextBuilder::AddPadded(qint64 value, int width)
{
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 24);
    // Zeros are only added up to width, and a longer value keeps all its digits. AddPadded(5, 2)
    // writes 05, and AddPadded(123, 2) writes 123.
    for (int i = n; i < width; ++i)
        FText.push_back(u'0');
    while (n > 0)
        FText.push_back(digits[--n]);
    return *this;
}

void TTextBuilder::EndLine()
{
    // The TAB is replaced only when at least one more unit follows it on the line. A TAB that is
    // the line's last character stays.
    const size_t tabPos = FLineStart + 23;
    if (FText.size() > tabPos + 1 && FText[tabPos] == u'\t') FText[tabPos] = u' ';
    AddLineEnd();
}

void TTextBuilder::EndHeader()
{
    AddLineEnd();
}

void TTextBuilder::Clear()
{
    FText.clear();
    FLineStart = 0;
}

void TTextBuilder::AddLineEnd()
{
    FText.append(u"\r\n");
    // Marks where the next line begins, which EndLine counts its 24 units from.
    FLineStart = FText.size();
}
