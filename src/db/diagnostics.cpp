#include "diagnostics.h"

namespace {

// Lines a driver adds after the real cause, or says when it has none.
bool IsGeneric(const QString& text)
{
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
    if (message.startsWith(LostText)) return message;
    QStringList lines{LostText};
    for (const QString& line : message.split(u'\n'))
        if (!IsGeneric(line) && !line.startsWith(QStringLiteral("The ODBC call failed")))
            lines << line;
    return lines.join(u'\n');
}

void TDiagnostics::Add(const QString& state, const QString& text)
{
    if (FFirstState.isEmpty()) FFirstState = state;
    const QString message = StripPrefixes(text);
    if (!message.isEmpty() && !FMessages.contains(message)) FMessages << message;
}

QString TDiagnostics::Message() const
{
    QStringList lines;
    for (const QString& m : FMessages)
        if (!IsGeneric(m)) lines << m;
    if (lines.isEmpty() && !FMessages.isEmpty()) lines << FMessages.first();
    if (!lines.isEmpty()) return lines.join(u'\n');
    // Some driver errors come without a text; the state still tells what happened.
    return FFirstState.isEmpty()
               ? QStringLiteral("The ODBC call failed.")
               : QStringLiteral("The ODBC call failed (SQLSTATE %1).").arg(FFirstState);
}
