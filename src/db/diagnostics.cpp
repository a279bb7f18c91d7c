// SPDX-License-Identifier: GPL-3.0-or-later

#include "diagnostics.h"

namespace {

// Lines a driver adds after the real cause, or says when it has none.
bool IsGeneric(const QString& text)
{
    // Whole lines are compared, ignoring case, so a specific message that merely contains one of
    // these words is kept.
    static const QStringList Generic{
        QStringLiteral("Unable to connect to data source"),
        QStringLiteral("Unknown error"),
        QStringLiteral("General error"),
    };
    return Generic.contains(text, Qt::CaseInsensitive);
}

} // namespace

const QString TDiagnostics::LostText = QStringLiteral("Соединение с сервером потеряно.");

QString TDiagnostics::StripPrefixes(const QString& text)
{
    // Skips back-to-back bracket groups at the start: "[FreeTDS][SQL Server]Login failed" gives
    // "Login failed". A '[' without a closing ']' stops the skipping and is kept.
    qsizetype at = 0;
    while (at < text.size() && text[at] == u'[') {
        const qsizetype close = text.indexOf(u']', at);
        if (close < 0) break;
        at = close + 1;
    }
    return text.mid(at).trimmed();
}

QString TDiagnostics::LostMessage(const QString& message)
{
    // A message already marked as lost comes back unchanged, so marking it twice does not repeat
    // the line.
    if (message.startsWith(LostText)) return message;
    QStringList lines{LostText};
    // Generic lines and the driver's "The ODBC call failed" lines are dropped; if nothing is left,
    // the result is LostText alone.
    for (const QString& line : message.split(u'\n'))
        if (!IsGeneric(line) && !line.startsWith(QStringLiteral("The ODBC call failed")))
            lines << line;
    return lines.join(u'\n');
}

bool TDiagnostics::IsLinkFailure(const QString& state)
{
    // Every SQLSTATE of class 08, such as 08001 or 08S01, counts.
    return state.startsWith(QStringLiteral("08"));
}

QString TDiagnostics::ConnectMessage(const QString& message, const QString& state)
{
    // The checks run in order and the first match wins: a database refusal arrives together with a
    // "Login failed" line, so it is tested first.
    const auto has = [&message](const char* text) {
        return message.contains(QLatin1String(text), Qt::CaseInsensitive);
    };
    QString first;
    // The database's refusal comes with a login failure after it: it goes first.
    if (has("Cannot open database"))
        first = QStringLiteral("База данных не найдена или недоступна пользователю.");
    else if (has("Login failed"))
        first = QStringLiteral("Неверное имя пользователя или пароль.");
    else if (state == QLatin1String("HYT00") || has("Timeout expired"))
        first = QStringLiteral("Сервер не ответил за отведённое время.");
    else if (has("unavailable or does not exist") || state == QLatin1String("08001"))
        first = QStringLiteral("Сервер не найден или недоступен.");
    // A message with no known cause, or one that already starts with its Russian line, is returned
    // unchanged.
    if (first.isEmpty() || message.startsWith(first)) return message;
    return first + u'\n' + message;
}

void TDiagnostics::Add(const QString& state, const QString& text)
{
    // Only the first record's state is kept, even when that record's text turns out empty.
    if (FFirstState.isEmpty()) FFirstState = state;
    const QString message = StripPrefixes(text);
    // Empty texts and repeats are dropped; the rest keep the driver's order.
    if (!message.isEmpty() && !FMessages.contains(message)) FMessages << message;
}

QString TDiagnostics::Message() const
{
    QStringList lines;
    for (const QString& m : FMessages)
        if (!IsGeneric(m)) lines << m;
    // When every line is generic, the first is still shown rather than nothing.
    if (lines.isEmpty() && !FMessages.isEmpty()) lines << FMessages.first();
    if (!lines.isEmpty()) return lines.join(u'\n');
    // Some driver errors come without a text; the state still tells what happened.
    return FFirstState.isEmpty()
               ? QStringLiteral("The ODBC call failed.")
               : QStringLiteral("The ODBC call failed (SQLSTATE %1).").arg(FFirstState);
}
