// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Trace text for tests: events written as the application server writes
// them, to keep in memory or to put in a file.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

struct TTestEvent
{
    int Level = 1;
    QString Type = QStringLiteral("T");
    QString Method = {}; // "m<i>" when empty
    QString Msg = {};    // "select <i>" when empty
    QString Arg = {};    // after the nesting level's marker
    QString EvtLevel = QStringLiteral("INFO");
    QString ClassName = QStringLiteral("C");
    // Header fields 5 and 7 as written (quotes included, if any).
    QString Thread = QStringLiteral("12");
    QString Session = QStringLiteral("S");
    // Arg and Msg are the body's two parts exactly, counted as given: no
    // level marker, no line breaks added (but one after a body that lacks
    // it, outside both lengths).
    bool Exact = false;
};

// The event as a body's two parts, exactly.
inline TTestEvent ExactEvent(const QString& arg, const QString& msg)
{
    return TTestEvent{.Msg = msg, .Arg = arg, .Exact = true};
}

// Event i has EvtNum i. The body is the level's marker line (with the
// argument text), then the message line; ArgLen and MsgLen count them.
inline QString TraceText(const QList<TTestEvent>& events)
{
    QString text;
    for (int i = 0; i < events.size(); ++i) {
        const TTestEvent& e = events[i];
        const QString arg =
            e.Exact ? e.Arg : QStringLiteral("@nestlevel=%1@ %2\r\n").arg(e.Level).arg(e.Arg);
        const QString msg = e.Exact
                                ? e.Msg
                                : (e.Msg.isNull() ? QStringLiteral("select %1").arg(i) : e.Msg) +
                                      QStringLiteral("\r\n");
        const QString method = e.Method.isNull() ? QStringLiteral("m%1").arg(i) : e.Method;
        text += QStringLiteral("2026-03-14 10:22:31.123\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\r\n")
                    .arg(e.EvtLevel, e.Type, e.ClassName, method, e.Thread)
                    .arg(i)
                    .arg(e.Session)
                    .arg(arg.size())
                    .arg(msg.size());
        text += arg + msg;
        if (e.Exact && !(arg + msg).endsWith(QStringLiteral("\r\n")))
            text += QStringLiteral("\r\n");
    }
    return text;
}

// UTF-8 with a byte-order mark.
inline QByteArray TraceBytes(const QList<TTestEvent>& events)
{
    return "\xEF\xBB\xBF" + TraceText(events).toUtf8();
}

// The bytes of TraceBytes(events) as a writer leaves them part way: cut
// "N" ends after the first N events, "N+K" K characters further on.
inline QByteArray TraceBytesCut(const QList<TTestEvent>& events, const QString& cut)
{
    const QString text = TraceText(events);
    const QStringList parts = cut.split('+');
    qsizetype end = text.size();
    const int n = parts[0].toInt();
    if (n < events.size()) end = TraceText(events.mid(0, n)).size();
    if (parts.size() > 1) end += parts[1].toInt();
    return "\xEF\xBB\xBF" + text.left(end).toUtf8();
}

inline QList<TTestEvent> EventsAtLevels(const QList<int>& levels)
{
    QList<TTestEvent> out;
    for (int l : levels)
        out << TTestEvent{l};
    return out;
}

// Writes the bytes to a file in the folder; returns its path.
inline QString WriteTraceBytes(const QTemporaryDir& dir, const QByteArray& bytes,
                               const QString& name = QStringLiteral("t.rti"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    f.write(bytes);
    return path;
}

inline QString WriteTraceFile(const QTemporaryDir& dir, const QList<TTestEvent>& events,
                              const QString& name = QStringLiteral("t.rti"))
{
    return WriteTraceBytes(dir, TraceBytes(events), name);
}
