// SPDX-License-Identifier: GPL-3.0-or-later

#include "tablegenerator.h"

#include <array>
#include <span>

namespace {

constexpr std::array<std::u16string_view, 8> BlockNames = {
    u"#Result",   u"#Accounts", u"#Docs",  u"#Limits",
    u"#Turnover", u"#Clients",  u"#Rests", u"#Остатки",
};

constexpr std::array<std::u16string_view, 10> Surnames = {
    u"Иванов", u"Петрова",  u"Сидоров", u"Кузнецова", u"Смирнов",
    u"Попов",  u"Лебедева", u"Козлов",  u"Новиков",   u"Морозова",
};

// Indexed by single UTF-16 units, which works because each letter here is one unit.
constexpr std::u16string_view Initials = u"АБВГДЕИКЛМНОПРСТЮЯ";

// The empty note leaves an empty field between two separators.
constexpr std::array<std::u16string_view, 6> Notes = {
    u"Оплата по договору № 15/2026",
    u"Перевод собственных средств",
    u"Возврат ошибочно зачисленных средств",
    u"Комиссия за ведение счёта",
    u"Salary March 2026",
    u"",
};

} // namespace

void TTableGenerator::Append(TTextBuilder& msg, bool large)
{
    // 15% of messages get a second block. Only the first block can be large.
    const int blocks = FRandom.PerMille(150) ? 2 : 1;
    for (int b = 0; b < blocks; ++b) {
        // A large first block has 200..900 rows. Any other block has 0..25, so a block can consist
        // of only its title, header and end lines.
        const int rows =
            large && b == 0 ? int(FRandom.Between(200, 900)) : int(FRandom.Between(0, 25));
        AppendBlock(msg, rows);
    }
}

void TTableGenerator::AppendBlock(TTextBuilder& msg, int rows)
{
    static constexpr TColumn Columns[] = {
        {u"ID:int", vkId},
        {u"NAME:varchar(30)", vkName},
        {u"SUM:money", vkMoney},
        {u"DATE:datetime", vkDate},
        {u"ACCOUNT:varchar(20)", vkAccount},
        {u"STATE:tinyint", vkCode},
        {u"NOTE:varchar(255)", vkNote},
        {u"CLIENTID:int", vkId},
        {u"REST:money", vkMoney},
    };
    // first is 0..2, and width runs from 2 to the columns left after first. With 9 columns and
    // first = 2, width is 2..7, so the span never reaches past the table.
    const int first = int(FRandom.Below(3));
    const int width = int(FRandom.Between(2, int(std::size(Columns)) - first));
    const std::span<const TColumn> columns(Columns + first, size_t(width));

    const std::u16string_view name = FRandom.Pick(BlockNames);
    msg.Add(u"BusinessLog: Data from ").Add(name).Add(u" begin");
    msg.EndLine();
    msg.Add(u"Table header ");
    for (int c = 0; c < width; ++c) {
        if (c > 0) msg.Add(u"_|_");
        msg.Add(columns[size_t(c)].Item);
    }
    msg.EndLine();

    // Most servers log one row per line; some pack several rows into one.
    const int perLine = FRandom.PerMille(100) ? int(FRandom.Between(2, 5)) : 1;
    // The inner loop fills up to perLine rows and stops at rows, and each outer pass ends one
    // line. With 7 rows and perLine 3, the lines hold 3, 3 and 1 rows. With 0 rows, no data line
    // is written.
    for (int row = 0; row < rows;) {
        for (int k = 0; k < perLine && row < rows; ++k, ++row)
            for (const TColumn& column : columns) {
                // Every value, the first included, is preceded by the separator, so data lines
                // start with _|_ while the header line does not.
                msg.Add(u"_|_");
                AppendValue(msg, column.Kind, row);
            }
        msg.EndLine();
    }
    msg.Add(u"BusinessLog: Data from ").Add(name).Add(u" end");
    msg.EndLine();
}

void TTableGenerator::AppendValue(TTextBuilder& msg, TValueKind kind, int row)
{
    switch (kind) {
    case vkId:
        // Ids step by 7 per row plus 0..6, so they rise with the row: row 2 gives 1014..1020.
        msg.AddNumber(1000 + row * 7 + FRandom.Below(7));
        return;
    case vkName:
        if (FRandom.PerMille(20)) {
            // Padded as some procedures return it, with the logger's filler.
            msg.Add(u" ").Add(FRandom.Pick(Surnames)).Add(u"#$# ");
            return;
        }
        // The result is the surname, a space and two initials, each followed by a dot.
        msg.Add(FRandom.Pick(Surnames)).Add(u' ');
        msg.Add(Initials[FRandom.Below(quint32(Initials.size()))]).Add(u'.');
        msg.Add(Initials[FRandom.Below(quint32(Initials.size()))]).Add(u'.');
        return;
    case vkMoney:
        // A whole part below 5,000,000 and two padded digits, as in 1234.05.
        msg.AddNumber(FRandom.Below(5000000)).Add(u'.').AddPadded(FRandom.Below(100), 2);
        return;
    case vkDate:
        // Days stop at 28, so every March date exists. Seconds are always 00.
        msg.Add(u"2026-03-").AddPadded(1 + FRandom.Below(28), 2).Add(u' ');
        msg.AddPadded(FRandom.Below(24), 2).Add(u':').AddPadded(FRandom.Below(60), 2);
        msg.Add(u":00");
        return;
    case vkAccount:
        // 8 fixed digits, 5 random ones and the row padded to 7 make 20 digits, the width the
        // header declares. Rows never exceed 900, so the padding holds.
        msg.Add(u"40817810").AddPadded(FRandom.Below(100000), 5).AddPadded(row, 7);
        return;
    case vkCode:
        // 3% of codes are NULL instead of 0..3.
        if (FRandom.PerMille(30)) {
            msg.Add(u"NULL");
            return;
        }
        msg.AddNumber(FRandom.Below(4));
        return;
    case vkNote:
        // 1.5% of notes are quoted, with a ^ and doubled quotes inside.
        if (FRandom.PerMille(15)) {
            // A quoted value keeps its separators.
            msg.Add(u"\"Счёт ^ ").AddNumber(row).Add(u" \"\"срочно\"\"\"");
            return;
        }
        msg.Add(FRandom.Pick(Notes));
        return;
    }
}
