// SPDX-License-Identifier: GPL-3.0-or-later

// Threads and sessions told apart by their stored values, checked against
// what the generator wrote: every spelling of a value (quoted, with doubled
// quotes, empty) in every encoding.
#include "encodedtrace.h"
#include "eventlog.h"
#include "threadfilter.h"
#include "traceloader.h"

#include <QRandomGenerator>
#include <QStringConverter>
#include <QTest>

namespace {

struct TWritten
{
    QString Thread, Session; // the values as a reader must see them
};

// A value as the server may write it: quoted (quotes doubled) now and then,
// always when it must be.
QString Spell(const QString& value, QRandomGenerator& rnd)
{
    const bool mustQuote = value.contains('"') || value.contains('\t');
    if (!mustQuote && rnd.bounded(3) != 0) return value;
    QString v = value;
    return '"' + v.replace('"', QStringLiteral("\"\"")) + '"';
}

QString Trace(int count, QRandomGenerator& rnd, QList<TWritten>& written)
{
    const QStringList threads = {"7", "8", "12", "1 2", "", "Ж7", "a\"b", "7 ", "a\tb"};
    const QStringList sessions = {"S1", "S2", "", "\"", "сессия"};
    QString text;
    for (int i = 0; i < count; ++i) {
        TWritten w{threads[rnd.bounded(threads.size())], sessions[rnd.bounded(sessions.size())]};
        text += QStringLiteral("2026-03-14 10:00:00.000\tINFO\tT\tC\tm\t") + Spell(w.Thread, rnd) +
                QStringLiteral("\t%1\t").arg(i) + Spell(w.Session, rnd) +
                QStringLiteral("\t0\t0\r\n@nestlevel=1@\r\n");
        written << w;
    }
    return text;
}

} // namespace

class TThreadFilterTest : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
};

void TThreadFilterTest::values_data()
{
    QTest::addColumn<int>("encoding");
    const char* names[] = {"windows-1251", "utf-8", "utf-16 le", "utf-16 be"};
    for (int e = 0; e < 4; ++e)
        QTest::newRow(names[e]) << e;
}

// The distinct values in the order they first appear, and a choice of some
// of them picking exactly the events written with those values.
void TThreadFilterTest::values()
{
    QFETCH(int, encoding);
    QRandomGenerator rnd(uint(encoding) * 7919u + 1u);
    for (int round = 0; round < 40; ++round) {
        QList<TWritten> written;
        const QString text = Trace(int(rnd.bounded(60)), rnd, written);
        const TLoadResult r = LoadTraceData(EncodeTrace(text, encoding));
        QCOMPARE(r.Error, QString());
        const TEventLog& log = r.Log;
        QCOMPARE(log.Count(), written.size());
        TWhoValues values;
        values.ReadOn(log);
        values.ReadOn(log); // nothing new: nothing added
        TThreadFilter filter;
        QList<QSet<QString>> chosen;
        for (int f = 0; f < wfCount; ++f) {
            QStringList expected;
            for (const TWritten& w : written) {
                const QString v = f == wfThread ? w.Thread : w.Session;
                if (!expected.contains(v)) expected << v;
            }
            QStringList got;
            for (const TWhoValues::TValue& v : values.Values(TWhoField(f)))
                got << TWhoValues::Text(log, v, TWhoField(f));
            QCOMPARE(got, expected);
            // Some values chosen by the key of the first event with each.
            QSet<QString> some;
            TKeySet keys;
            for (const TWhoValues::TValue& v : values.Values(TWhoField(f)))
                if (rnd.bounded(2)) {
                    some << TWhoValues::Text(log, v, TWhoField(f));
                    keys.insert(WhoKey(log, log[v.First], TWhoField(f)));
                }
            chosen << some;
            filter.SetKeys(TWhoField(f), std::move(keys));
        }
        for (qsizetype i = 0; i < log.Count(); ++i) {
            const bool expected = chosen[wfThread].contains(written[i].Thread) &&
                                  chosen[wfSession].contains(written[i].Session);
            QVERIFY2(filter.Picks(log, log[i]) == expected,
                     qPrintable(QStringLiteral("round %1, event %2").arg(round).arg(i)));
        }
    }
}

QTEST_GUILESS_MAIN(TThreadFilterTest)
#include "threadfilter_test.moc"
