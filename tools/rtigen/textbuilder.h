// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>

// Collects the UTF-16 text of trace lines. Every line ends in CR LF, as the
// reader stores it, so Size() is what ArgLen and MsgLen count.
class TTextBuilder
{
public:
    TTextBuilder& Add(std::u16string_view text)
    {
        FText.append(text);
        return *this;
    }
    TTextBuilder& Add(char16_t c)
    {
        FText.push_back(c);
        return *this;
    }
    TTextBuilder& AddNumber(qint64 value);
    // Zero-padded to width digits (value >= 0).
    TTextBuilder& AddPadded(qint64 value, int width);

    // Ends a body line. A body line whose 24th character is a TAB would be
    // read as a header, so such a TAB becomes a space.
    void EndLine();
    // Ends a header line, whose 24th character is the TAB on purpose.
    void EndHeader();

    qsizetype Size() const { return qsizetype(FText.size()); }
    bool IsEmpty() const { return FText.empty(); }
    std::u16string_view View() const { return FText; }
    // Empties the text but keeps its memory for the next event.
    void Clear();

private:
    void AddLineEnd();

    std::u16string FText;
    size_t FLineStart = 0;
};
