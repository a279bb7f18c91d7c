// SPDX-License-Identifier: GPL-3.0-or-later

#include "connectionstring.h"

#include "dberror.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>

#ifdef _WIN32
#include "odbc.h"
#include <odbcinst.h>
#include <vector>
#endif

namespace {

enum TOdbcKey { okNone, okServer, okDatabase, okUser, okPassword };

TOdbcKey KeyOf(const QString& key)
{
    static const QList<QPair<QString, TOdbcKey>> Keys = {
        {QStringLiteral("data source"), okServer}, {QStringLiteral("server"), okServer},
        {QStringLiteral("address"), okServer},     {QStringLiteral("initial catalog"), okDatabase},
        {QStringLiteral("database"), okDatabase},  {QStringLiteral("user id"), okUser},
        {QStringLiteral("uid"), okUser},           {QStringLiteral("password"), okPassword},
        {QStringLiteral("pwd"), okPassword},
    };
    for (const auto& [name, id] : Keys)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return id;
    return okNone;
}

// Reads one value at pos, quoted ("…" or '…', the quote doubled inside) or
// running to the next ";". Leaves pos after the ";".
QString ReadValue(const QString& s, qsizetype& pos)
{
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
    if (pos < s.size() && (s[pos] == u'"' || s[pos] == u'\'')) {
        const QChar quote = s[pos++];
        QString value;
        while (pos < s.size()) {
            if (s[pos] == quote) {
                if (pos + 1 < s.size() && s[pos + 1] == quote) {
                    value += quote;
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            value += s[pos++];
        }
        const qsizetype end = s.indexOf(u';', pos);
        pos = end < 0 ? s.size() : end + 1;
        return value;
    }
    const qsizetype end = s.indexOf(u';', pos);
    const QString value = s.mid(pos, (end < 0 ? s.size() : end) - pos).trimmed();
    pos = end < 0 ? s.size() : end + 1;
    return value;
}

// FreeTDS ends a braced value at the first "}" that a ";" follows, and
// takes "}}" literally rather than as an escaped brace. So braces alone
// carry any value without that pair, and a value with it could end early
// and smuggle in keys: it is refused.
QString Braced(const QString& value)
{
    if (value.contains(QStringLiteral("};")))
        throw TDbError(QStringLiteral("A connection value must not contain \"};\"."));
    return u'{' + value + u'}';
}

bool IsPort(QStringView text)
{
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (!c.isDigit()) return false;
    return true;
}

// The four values an OLE DB connection string gives, by TOdbcKey.
struct TOdbcValues
{
    QString Value[okPassword + 1];
};

TOdbcValues ReadOdbcValues(const QString& connectionString)
{
    // A key given twice takes its last value.
    TOdbcValues values;
    qsizetype pos = 0;
    while (pos < connectionString.size()) {
        const qsizetype eq = connectionString.indexOf(u'=', pos);
        const qsizetype semicolon = connectionString.indexOf(u';', pos);
        if (eq < 0) break;
        if (semicolon >= 0 && semicolon < eq) { // a part without "=": skip it
            pos = semicolon + 1;
            continue;
        }
        const TOdbcKey key = KeyOf(connectionString.mid(pos, eq - pos).trimmed());
        pos = eq + 1;
        const QString value = ReadValue(connectionString, pos);
        if (key != okNone) values.Value[key] = value;
    }
    return values;
}

// The Windows driver manager ends a braced value at a "}" that is not
// doubled: doubling every "}" carries any value.
QString WindowsBraced(QString value)
{
    return u'{' + value.replace(u'}', QStringLiteral("}}")) + u'}';
}

} // namespace

QString BuildConnectionString(const QString& server, const QString& database, const QString& user,
                              const QString& password)
{
    return QStringLiteral("Provider=sqloledb;Data source=") + server +
           QStringLiteral(";Initial Catalog=") + database + QStringLiteral(";User Id=") + user +
           QStringLiteral(";Password=") + password;
}

QString ToFreeTdsConnectionString(const QString& connectionString)
{
    const TOdbcValues v = ReadOdbcValues(connectionString);
    QString server = v.Value[okServer];
    QString port;
    const qsizetype comma = server.lastIndexOf(u',');
    if (comma >= 0 && IsPort(QStringView(server).mid(comma + 1).trimmed())) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }

    QString odbc = QStringLiteral("DRIVER={FreeTDS};SERVER=") + Braced(server);
    if (!port.isEmpty()) odbc += QStringLiteral(";PORT=") + port;
    odbc += QStringLiteral(";DATABASE=") + Braced(v.Value[okDatabase]) + QStringLiteral(";UID=") +
            Braced(v.Value[okUser]) + QStringLiteral(";PWD=") + Braced(v.Value[okPassword]) +
            QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    return odbc;
}

QString ToWindowsConnectionString(const QString& connectionString, const QString& driver)
{
    const TOdbcValues v = ReadOdbcValues(connectionString);
    return QStringLiteral("DRIVER=") + WindowsBraced(driver) + QStringLiteral(";SERVER=") +
           WindowsBraced(v.Value[okServer]) + QStringLiteral(";DATABASE=") +
           WindowsBraced(v.Value[okDatabase]) + QStringLiteral(";UID=") +
           WindowsBraced(v.Value[okUser]) + QStringLiteral(";PWD=") +
           WindowsBraced(v.Value[okPassword]) + u';';
}

QString PickSqlServerDriver(const QStringList& installed)
{
    static const QRegularExpression Numbered(QStringLiteral("^ODBC Driver (\\d+) for SQL Server$"));
    QString best = QStringLiteral("SQL Server");
    int newest = -1;
    for (const QString& name : installed) {
        const QRegularExpressionMatch m = Numbered.match(name);
        if (!m.hasMatch()) continue;
        const int version = m.captured(1).toInt();
        if (version > newest) {
            newest = version;
            best = name;
        }
    }
    return best;
}

QString ToOdbcConnectionString(const QString& connectionString)
{
#ifdef _WIN32
    // The driver names the driver manager lists, each ended by a NUL, the
    // list by another.
    QStringList installed;
    std::vector<WCHAR> names(16384);
    WORD length = 0;
    if (SQLGetInstalledDriversW(names.data(), WORD(names.size()), &length)) {
        const WCHAR* p = names.data();
        while (*p) {
            const QString name = QString::fromWCharArray(p);
            installed << name;
            p += name.size() + 1;
        }
    }
    return ToWindowsConnectionString(connectionString, PickSqlServerDriver(installed));
#else
    return ToFreeTdsConnectionString(connectionString);
#endif
}
