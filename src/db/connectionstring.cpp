// SPDX-License-Identifier: GPL-3.0-or-later

#include "connectionstring.h"

#include "dberror.h"

#include <QList>
#include <QPair>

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

} // namespace

QString BuildConnectionString(const QString& server, const QString& database, const QString& user,
                              const QString& password)
{
    return QStringLiteral("Provider=sqloledb;Data source=") + server +
           QStringLiteral(";Initial Catalog=") + database + QStringLiteral(";User Id=") + user +
           QStringLiteral(";Password=") + password;
}

QString ToOdbcConnectionString(const QString& connectionString)
{
    // A key given twice takes its last value.
    QString values[okPassword + 1];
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
        if (key != okNone) values[key] = value;
    }

    QString server = values[okServer];
    QString port;
    const qsizetype comma = server.lastIndexOf(u',');
    if (comma >= 0 && IsPort(QStringView(server).mid(comma + 1).trimmed())) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }

    QString odbc = QStringLiteral("DRIVER={FreeTDS};SERVER=") + Braced(server);
    if (!port.isEmpty()) odbc += QStringLiteral(";PORT=") + port;
    odbc += QStringLiteral(";DATABASE=") + Braced(values[okDatabase]) + QStringLiteral(";UID=") +
            Braced(values[okUser]) + QStringLiteral(";PWD=") + Braced(values[okPassword]) +
            QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    return odbc;
}
