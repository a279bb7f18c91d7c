// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Shared by the tests that read generated traces: writing one, and comparing
// two logs event by event through every accessor.

#include "eventgenerator.h"
#include "textbuilder.h"
#include "textsearch.h"
#include "traceloader.h"
#include "tracewriter.h"

#include <QFile>
#include <QTest>

// Writes n generated events to path and returns the file's bytes.
inline QByteArray WriteGeneratedTrace(const QString& path, TEncoding encoding, bool shortEvents,
                                      int n, quint64 seed = 7)
{
    {
        TTraceWriter out(path, encoding);
        TEventGenerator generator(seed, encoding != enCp1251, shortEvents);
        TTextBuilder batch;
        for (int i = 0; i < n; ++i) {
            batch.Clear();
            generator.Next(batch);
            out.Write(batch.View());
        }
        out.Close();
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Whether two logs hold the same events, compared through every accessor,
// the search of Msg included. Reports the first difference.
inline bool SameEvents(const TEventLog& a, const TEventLog& b)
{
    const auto differ = [](qsizetype i, const char* what) {
        qWarning("event %lld differs in %s", qint64(i), what);
        return false;
    };
    if (a.Count() != b.Count()) {
        qWarning("%lld events against %lld", qint64(a.Count()), qint64(b.Count()));
        return false;
    }
    const TAsciiFoldSearch needles[] = {TAsciiFoldSearch(u"select"), TAsciiFoldSearch(u"Ж"),
                                        TAsciiFoldSearch(u"мс\r\n")};
    for (qsizetype i = 0; i < a.Count(); ++i) {
        const TOrvoEvent& x = a[i];
        const TOrvoEvent& y = b[i];
        for (int f = hfEvtTime; f < hfCount; ++f)
            if (a.Field(x, THeaderField(f)) != b.Field(y, THeaderField(f)))
                return differ(i, "a field");
        if (x.ArgLen != y.ArgLen || x.MsgLen != y.MsgLen || x.Level != y.Level ||
            x.IsTable != y.IsTable)
            return differ(i, "lengths, level or table flag");
        if (a.Text(x) != b.Text(y)) return differ(i, "Text");
        if (a.Arg(x) != b.Arg(y) || a.Msg(x) != b.Msg(y)) return differ(i, "Arg or Msg");
        if (a.TypeList()[a.TypeGroup(x)] != b.TypeList()[b.TypeGroup(y)])
            return differ(i, "type group");
        for (const TAsciiFoldSearch& n : needles)
            if (a.MsgContains(x, n) != n.In(a.Msg(x)) || b.MsgContains(y, n) != n.In(b.Msg(y)))
                return differ(i, "the search of Msg");
    }
    return a.TypeList() == b.TypeList();
}
