// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "random.h"
#include "textbuilder.h"

#include <string_view>

// Writes "BusinessLog" data blocks (title, "Table header", "_|_" data lines,
// end) as an application server logs a result set into a message.
class TTableGenerator
{
public:
    explicit TTableGenerator(TRandom& random) : FRandom(random) {}

    // One or two blocks; a large one has hundreds of rows.
    void Append(TTextBuilder& msg, bool large);

private:
    enum TValueKind { vkId, vkName, vkMoney, vkDate, vkAccount, vkCode, vkNote };
    struct TColumn
    {
        std::u16string_view Item; // name:type as the header shows it
        TValueKind Kind;
    };

    void AppendBlock(TTextBuilder& msg, int rows);
    void AppendValue(TTextBuilder& msg, TValueKind kind, int row);

    TRandom& FRandom;
};
