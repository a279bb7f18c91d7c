// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <Qsci/qscilexersql.h>

// The Transact-SQL highlighter (SQL Server 2000 dialect) of the detail pane and
// the procedure viewer. It drives Scintilla's MSSQL lexer rather than the
// generic SQL one: that lexer knows @variables, [delimited identifiers] and
// data types by context, so "@date" or "[order]" are not taken for keywords.
// Each editor gets its own instance, since font size and paper differ.
class TSynSQLHL : public QsciLexerSQL
{
    Q_OBJECT

public:
    // Styles of Scintilla's MSSQL lexer.
    enum TSqlStyle {
        ssDefault = 0,
        ssComment = 1,
        ssLineComment = 2,
        ssNumber = 3,
        ssString = 4,
        ssOperator = 5,
        ssIdentifier = 6,
        ssVariable = 7,
        ssQuotedName = 8,
        ssKeyword = 9,
        ssDataType = 10,
        ssSystemTable = 11,
        ssGlobalVariable = 12,
        ssFunction = 13,
        ssStoredProc = 14,
        ssDefaultPrefDataType = 15,
        ssBracketName = 16
    };

    explicit TSynSQLHL(int pointSize, QObject* parent = nullptr);

    const char* language() const override;
    const char* lexer() const override;
    int braceStyle() const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;
    bool defaultEolFill(int style) const override;
    const char* keywords(int set) const override;
    QString description(int style) const override;

private:
    int FPointSize;
};
