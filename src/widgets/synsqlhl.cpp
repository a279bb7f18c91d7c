// SPDX-License-Identifier: GPL-3.0-or-later

#include "synsqlhl.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// Scintilla looks words up in lower case.
const char* const KKeywords =
    "absolute add all alter and any as asc authorization backup begin between break "
    "browse bulk by cascade case check checkpoint close clustered collate column commit "
    "committed compute constraint contains continue create cross current cursor database "
    "dbcc deallocate declare default delete deny desc disk distinct distributed double drop "
    "dummy dump dynamic else encryption end errlvl escape except exec execute exists exit "
    "fast_forward fetch file fillfactor first for foreign forward_only freetext from full "
    "function global go goto grant group having holdlock identity identity_insert "
    "identitycol if in index inner insensitive insert intersect into is isolation join key "
    "keyset kill last left level like lineno load local national next nocheck nocount "
    "nolock nonclustered not nowait null of off offsets on open optimistic option or order "
    "outer output over paglock percent plan precision primary print prior proc procedure "
    "public raiserror read read_only readpast readtext readuncommitted recompile "
    "reconfigure references relative repeatable replication restore restrict return returns "
    "revoke right rollback rowcount rowguidcol rowlock rule save schema scroll scroll_locks "
    "select serializable set setuser shutdown some static statistics table tablock tablockx "
    "textsize then to top tran transaction trigger truncate tsequal uncommitted union unique "
    "update updatetext updlock use user values varying view waitfor when where while with "
    "work writetext xact_abort xlock";

// Words of keyword set 2, handed out by keywords(2); the lexer gives them ssDataType, which draws
// bold and teal.
const char* const KDataTypes =
    "bigint binary bit char character cursor datetime dec decimal float image int integer "
    "money nchar ntext numeric nvarchar real smalldatetime smallint smallmoney sql_variant "
    "sysname table text timestamp tinyint uniqueidentifier varbinary varchar";

// Words of keyword set 5, handed out by keywords(5) and styled ssFunction, which draws bold and
// dark blue.
const char* const KFunctions =
    "abs acos app_name ascii asin atan atn2 avg binary_checksum cast ceiling char charindex "
    "checksum checksum_agg coalesce col_length col_name collationproperty columnproperty "
    "containstable convert cos cot count count_big current_timestamp current_user "
    "cursor_status databaseproperty databasepropertyex datalength dateadd datediff datename "
    "datepart day db_id db_name degrees difference exp file_id file_name filegroup_id "
    "filegroup_name filegroupproperty fileproperty floor formatmessage freetexttable "
    "fulltextcatalogproperty fulltextserviceproperty getansinull getdate getutcdate grouping "
    "has_dbaccess host_id host_name ident_current ident_incr ident_seed index_col "
    "indexkey_property indexproperty is_member is_srvrolemember isdate isnull isnumeric len "
    "log log10 lower ltrim max min month nchar newid nullif object_id object_name "
    "objectproperty opendatasource openquery openrowset openxml parsename patindex "
    "permissions pi power quotename radians rand replace replicate reverse round "
    "rowcount_big rtrim scope_identity serverproperty session_user sessionproperty sign sin "
    "soundex space sql_variant_property sqrt square stats_date stdev stdevp str stuff "
    "substring sum suser_sid suser_sname system_user tan textptr textvalid typeproperty "
    "unicode upper user_id user_name var varp year";

// Builds the whole font of one style, so the constructor's default font and defaultFont(style)
// share family and size. Both kinds of comment come out italic; numbers, keywords, data types and
// functions come out bold; strings, operators, identifiers, variables and every other style stay
// regular. For example, StyleFont(10, ssKeyword) is bold Courier New at 10 points.
QFont StyleFont(int pointSize, int style)
{
    QFont f(QStringLiteral("Courier New"), pointSize);
    switch (style) {
    case TSynSQLHL::ssComment:
    case TSynSQLHL::ssLineComment:
        f.setItalic(true);
        break;
    case TSynSQLHL::ssNumber:
    case TSynSQLHL::ssKeyword:
    case TSynSQLHL::ssDataType:
    case TSynSQLHL::ssFunction:
        f.setBold(true);
        break;
    default:
        break;
    }
    return f;
}

} // namespace

// The point size is kept because QScintilla asks defaultFont(style) for each style separately, and
// each answer needs it.
TSynSQLHL::TSynSQLHL(int pointSize, QObject* parent) : QsciLexerSQL(parent), FPointSize(pointSize)
{
    // ssDefault falls to the switch's default branch, which gives regular Courier New at the given
    // size.
    setDefaultFont(StyleFont(pointSize, ssDefault));
    // Styles that defaultColor(style) does not list get this colour through
    // QsciLexer::defaultColor(), so identifiers, operators, variables and bracketed names follow
    // the application palette's text colour.
    setDefaultColor(QGuiApplication::palette().color(QPalette::Text));
}

const char* TSynSQLHL::language() const
{
    return "Transact-SQL";
}

const char* TSynSQLHL::lexer() const
{
    // The name picks Scintilla's MSSQL lexer in place of the generic "sql" one that QsciLexerSQL
    // names; the TSqlStyle numbers are that lexer's.
    return "mssql";
}

int TSynSQLHL::braceStyle() const
{
    // QScintilla matches braces only where they carry this style; here that is the operator style,
    // 5.
    return ssOperator;
}

QColor TSynSQLHL::defaultColor(int style) const
{
    switch (style) {
    case ssComment:
    case ssLineComment:
        return QColor(128, 128, 128);
    case ssDataType:
        return QColor(0, 128, 128);
    case ssFunction:
        return QColor(0, 0, 128);
    case ssKeyword:
        return QColor(0, 0, 255);
    case ssNumber:
        return QColor(0, 128, 0);
    case ssString:
        return QColor(128, 0, 0);
    default:
        // This covers, for example, ssIdentifier (6) and ssVariable (7), which get the palette
        // text colour set in the constructor.
        return QsciLexer::defaultColor();
    }
}

// Every style carries its own complete font: a font set for all styles at
// once would drop the bold and italic ones.
QFont TSynSQLHL::defaultFont(int style) const
{
    return StyleFont(FPointSize, style);
}

QColor TSynSQLHL::defaultPaper(int) const
{
    // Every style keeps the lexer's common paper, so no token paints a background of its own.
    return QsciLexer::defaultPaper();
}

bool TSynSQLHL::defaultEolFill(int) const
{
    // There is nothing to extend past the line end, since no style has a paper of its own.
    return false;
}

const char* TSynSQLHL::keywords(int set) const
{
    // The MSSQL lexer's sets: statements, data types, system tables, global
    // variables, functions, system procedures, word operators. Word operators
    // (and, or, like...) are keywords here; the others stay plain text.
    switch (set) {
    // QScintilla numbers keyword sets from 1, so case 1 is the lexer's first set, statements.
    case 1:
        return KKeywords;
    case 2:
        return KDataTypes;
    case 5:
        return KFunctions;
    default:
        // A null list leaves that set empty, so no word is looked up in it.
        return nullptr;
    }
}

// These are the names shown for each style, translated through tr().
QString TSynSQLHL::description(int style) const
{
    switch (style) {
    case ssDefault:
        return tr("Default");
    case ssComment:
        return tr("Comment");
    case ssLineComment:
        return tr("Line comment");
    case ssNumber:
        return tr("Number");
    case ssString:
        return tr("String");
    case ssOperator:
        return tr("Operator");
    case ssIdentifier:
        return tr("Identifier");
    case ssVariable:
        return tr("Variable");
    case ssQuotedName:
        return tr("Quoted identifier");
    case ssKeyword:
        return tr("Keyword");
    case ssDataType:
        return tr("Data type");
    case ssSystemTable:
        return tr("System table");
    case ssGlobalVariable:
        return tr("Global variable");
    case ssFunction:
        return tr("Function");
    case ssStoredProc:
        return tr("System procedure");
    case ssDefaultPrefDataType:
        return tr("Default after a name");
    case ssBracketName:
        return tr("Bracketed identifier");
    default:
        // An empty name tells QScintilla the number is no style of this lexer; that holds above 16
        // and below 0.
        return QString();
    }
}
