#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the database layer, carrying the message the user sees: the
// driver's or the server's own diagnostic text where there is one.
class TDbError : public std::exception
{
public:
    explicit TDbError(QString message);

    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
};
