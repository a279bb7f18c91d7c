// SPDX-License-Identifier: GPL-3.0-or-later

#include "calltimes.h"
#include "encodedtrace.h"
#include "eventlog.h"
#include "streamtrace.h"
#include "traceloader.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString Header(const QString& time, const QString& level, const QString& type, int thread)
{
    return QStringLiteral("%1\t%2\t%3\tC\tm\t%4\t1\tS\t0\t0\r\n")
        .arg(time, level, type)
        .arg(thread);
}

QString Body(int level)
{
    return QStringLiteral("@nestlevel=%1@\r\n").arg(level);
}

// Five events of two threads: a quoted time, a time that is none, a SEVERE
// level and an error type among them.
QString Trace()
{
    return Header("2026-03-14 10:00:00.000", "INFO", "T", 7) + Body(1) +
           Header("2026-03-14 10:00:00.100", "SEVERE", "T", 8) + Body(1) +
           Header("\"2026-03-14 10:00:01.2\"", "INFO", "Trace.Server.Error", 7) + Body(2) +
           Header("not a time at all......", "INFO", "T", 7) + Body(1) +
           Header("2026-03-14 10:00:02.000", "INFO", "T", 7) + Body(1);
}

} // namespace

class TCallTimesTest : public QObject
{
    Q_OBJECT

private slots:
    void readFromHeaders_data();
    void readFromHeaders();
    void readOnAndAnew();
    void headersLostAhead();
    void plainTwin_data();
    void plainTwin();
};

void TCallTimesTest::readFromHeaders_data()
{
    QTest::addColumn<int>("encoding");
    QTest::newRow("windows-1251") << 0;
    QTest::newRow("utf-8") << 1;
    QTest::newRow("utf-16") << 2;
}

void TCallTimesTest::readFromHeaders()
{
    QFETCH(int, encoding);
    const TLoadResult r = LoadTraceData(EncodeTrace(Trace(), encoding));
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Log.Count(), 5);
    TCallTimes times;
    times.ReadOn(r.Log);
    const TCallClock& c = times.Clock();
    const qint64 base = *c.Time(0);
    QCOMPARE(c.Time(1), base + 100);
    QCOMPARE(c.Time(2), base + 1200);
    QCOMPARE(c.Time(3), std::nullopt);
    QCOMPARE(c.Time(4), base + 2000);
    const std::optional<qint64> none;
    // Events 0 and 2 end at event 3, which has no time.
    const std::vector<std::optional<qint64>> durations = {none, 0, none, none, 0};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(c.Duration(i), durations[size_t(i)]);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(c.IsWarning(i), i == 1 || i == 2);
    QCOMPARE(times.ThreadCount(), 2);
}

// Events read on later end the calls left open, and the last event read
// before, whose first body line (its level) came only later, counts at its
// level; a shorter log starts anew.
void TCallTimesTest::readOnAndAnew()
{
    const QString first = Header("2026-03-14 10:00:00.000", "INFO", "T", 7) + Body(1) +
                          Header("2026-03-14 10:00:00.040", "INFO", "T", 7);
    const QString more = Body(2) + Header("2026-03-14 10:00:00.300", "INFO", "T", 7) + Body(1);
    TCallTimes times;
    times.ReadOn(LoadTraceData(EncodeTrace(first, 1)).Log);
    QCOMPARE(times.Clock().Duration(0), 40); // the second, at level 1 so far, ends it
    QCOMPARE(times.Clock().Duration(1), 0);
    const TLoadResult grown = LoadTraceData(EncodeTrace(first + more, 1));
    QCOMPARE(grown.Log[1].Level, 2);
    times.ReadOn(grown.Log);
    QCOMPARE(times.Clock().Count(), 3);
    QCOMPARE(times.Clock().Duration(0), 300);
    QCOMPARE(times.Clock().Duration(1), 260);
    times.ReadOn(grown.Log); // nothing new
    QCOMPARE(times.Clock().Duration(0), 300);
    times.ReadOn(
        LoadTraceData(EncodeTrace(Header("2026-03-14 10:00:00.300", "INFO", "T", 7), 1)).Log);
    QCOMPARE(times.Clock().Count(), 1);
    QCOMPARE(times.Clock().Duration(0), 0);
}

// Headers read ahead from bytes a file cut short took away (zeros) name no
// thread and no time: the clock takes them as untimed events of thread 0.
void TCallTimesTest::headersLostAhead()
{
    const TLoadResult r = LoadTraceData(EncodeTrace(
        "2026-03-14 10:00:00.000\tINFO\tT\tC\tm\t7\t1\tS\t0\t0\r\n@nestlevel=1@\r\n", 0));
    QCOMPARE(r.Log.Count(), 1);
    TCallTimes::TReadAhead lost;
    lost.Headers.resize(1); // as read from zeros: no thread key was met
    TCallTimes times;
    times.ReadOn(r.Log, lost);
    QCOMPARE(times.Clock().Count(), qsizetype(1));
    QVERIFY(!times.Clock().Time(0));
}

void TCallTimesTest::plainTwin_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<qsizetype>("parallelFrom");
    QTest::addColumn<qsizetype>("round");
    const qsizetype never = std::numeric_limits<qsizetype>::max();
    const char* names[] = {"windows-1251", "utf-8", "utf-16 le", "utf-16 be"};
    for (int e = teCp1251; e <= teUtf16Be; ++e) {
        QTest::addRow("%s, one core", names[e]) << e << never << qsizetype(1);
        QTest::addRow("%s, rounds of 1", names[e]) << e << qsizetype(1) << qsizetype(1);
        QTest::addRow("%s, rounds of 7", names[e]) << e << qsizetype(1) << qsizetype(7);
        QTest::addRow("%s, rounds of 100", names[e]) << e << qsizetype(50) << qsizetype(100);
    }
}

namespace {

// One generated event as it was written.
struct TWritten
{
    std::optional<qint64> Time;
    QString Thread; // the field's value
    int Level = 1;
    bool Warning = false;
};

// Field 0 and the level field of a header, written so that the line's 24th
// character is a TAB whatever the time's form (fields 0 and 1 take 23
// characters and a TAB between them). time is what the stamp reads as.
QString TimeAndLevel(QRandomGenerator& random, const QDateTime& at, std::optional<qint64>& time,
                     bool& warning)
{
    const QString date = random.bounded(3) ? at.date().toString(QStringLiteral("yyyy-MM-dd"))
                                           : at.date().toString(QStringLiteral("dd.MM.yyyy"));
    QString stamp = date + at.time().toString(QStringLiteral(" HH:mm:ss"));
    time = at.toMSecsSinceEpoch() - at.time().msec();
    warning = false;
    const bool quoted = random.bounded(4) == 0;
    // A quoted stamp has two characters less for its fraction.
    const int digits = random.bounded(quoted ? 2 : 4);
    if (digits > 0) {
        const QString ms = QStringLiteral("%1").arg(at.time().msec(), 3, 10, QChar('0'));
        stamp += (random.bounded(2) ? QChar('.') : QChar(',')) + ms.left(digits);
        *time += ms.left(digits).toInt() * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
    }
    switch (random.bounded(12)) {
    case 0: // then a space: no form of time
        if (stamp.size() < (quoted ? 21 : 23)) {
            stamp += ' ';
            time.reset();
        }
        break;
    case 1:
        stamp.replace(5, 2, QStringLiteral("13")); // month 13 (or a dotted date's garbage)
        time.reset();
        break;
    case 2:
        stamp = QStringLiteral("время не указано");
        time.reset();
        break;
    }
    if (quoted) stamp = '"' + stamp + '"';
    QString level;
    if (stamp.size() == 23) {
        const int kind = random.bounded(6);
        level = kind == 0 ? "SEVERE" : kind == 1 ? "WARNING" : "INFO";
        warning = kind < 2;
    } else {
        level = QString(22 - stamp.size(), 'I');
    }
    return stamp + '\t' + level;
}

// An event type of 1 to 40 characters, Cyrillic or not.
QString TypeName(QRandomGenerator& random, bool& error)
{
    QString type;
    const int n = random.bounded(1, 41);
    for (int i = 0; i < n; ++i)
        type +=
            random.bounded(3) ? QChar(u'a' + random.bounded(26)) : QChar(u'а' + random.bounded(32));
    error = random.bounded(8) == 0;
    if (error) type = QStringLiteral("Error") + type.left(n > 5 ? n - 5 : 0);
    return type;
}

// The rule read plainly: for each event, the next event of its thread at the
// same or a smaller level, else its thread's last event; a duration where
// both have a time and the end is not earlier.
std::vector<std::optional<qint64>> Durations(const std::vector<TWritten>& events)
{
    std::vector<std::optional<qint64>> out(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        size_t end = i;
        for (size_t j = i + 1; j < events.size(); ++j) {
            if (events[j].Thread != events[i].Thread) continue;
            end = j;
            if (events[j].Level <= events[i].Level) break;
        }
        const std::optional<qint64> from = events[i].Time, to = events[end].Time;
        if (from && to && *to >= *from) out[i] = *to - *from;
    }
    return out;
}

} // namespace

// Generated traces read on one core and on two, against the values they
// were written with and the rule read plainly: times of every form the
// "Время" column shows, quoted or not, untimed events anywhere, types of
// every length, spans of months and a stray early stamp, threads plain,
// quoted and with doubled quotes.
void TCallTimesTest::plainTwin()
{
    QFETCH(int, encoding);
    QFETCH(qsizetype, parallelFrom);
    QFETCH(qsizetype, round);
    const QStringList threads = {"7", "12345678", "123456789", "Ж", "pool-1-thread-3", "8", "1\"2"};
    QRandomGenerator random(uint(encoding) + 5u);
    for (int trace = 0; trace < 20; ++trace) {
        QString text;
        std::vector<TWritten> written;
        QDateTime at(QDate(2026, 2, 27), QTime(23, 59, 0), Qt::UTC);
        const int n = random.bounded(1, 400);
        for (int i = 0; i < n; ++i) {
            at = at.addMSecs(random.bounded(3) ? random.bounded(40) : random.bounded(3000));
            if (random.bounded(30) == 0) at = at.addDays(random.bounded(1, 20));
            const bool stray = random.bounded(50) == 0;
            TWritten w;
            const QString head = TimeAndLevel(
                random, stray ? QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC) : at, w.Time,
                w.Warning);
            bool error = false;
            const QString type = TypeName(random, error);
            w.Thread = threads[random.bounded(threads.size())];
            QString threadField = w.Thread;
            if (random.bounded(4) == 0)
                threadField = '"' + QString(w.Thread).replace("\"", "\"\"") + '"';
            w.Level = random.bounded(-1, 5);
            w.Warning = w.Warning || error;
            text += QStringLiteral("%1\t%2\tC\tm\t%3\t%4\tS\t0\t0\r\n@nestlevel=%5@\r\n")
                        .arg(head, type, threadField)
                        .arg(i)
                        .arg(w.Level);
            written.push_back(w);
        }
        const TLoadResult r = LoadTraceData(EncodeTrace(text, encoding));
        QCOMPARE(r.Error, QString());
        QCOMPARE(r.Log.Count(), n);
        TCallTimes times;
        times.SetRounds(parallelFrom, round);
        times.ReadOn(r.Log);
        // Streamed as the window reads a file: each piece's headers read
        // ahead on the loading thread, the clock fed piece by piece.
        QTemporaryDir dir;
        const QString path = dir.filePath("t.rti");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(EncodeTrace(text, encoding));
        }
        TCallTimes streamed;
        TLoadResult pieces;
        Stream(path, 512, 0, pieces, [&](const TLoadResult& joined, const TLoadPiece& piece) {
            streamed.ReadOn(joined.Log, piece.Times);
        });
        const std::vector<std::optional<qint64>> durations = Durations(written);
        for (const TCallTimes* read : {&times, &streamed}) {
            const TCallClock& c = read->Clock();
            QCOMPARE(c.Count(), qsizetype(n));
            // Events before the first time are on no timeline: no warning is kept for them.
            bool timed = false;
            QSet<QString> names;
            for (qsizetype i = 0; i < n; ++i) {
                const TWritten& w = written[size_t(i)];
                timed = timed || w.Time;
                names.insert(w.Thread);
                QCOMPARE(c.Time(i), w.Time);
                QCOMPARE(c.Duration(i), durations[size_t(i)]);
                QCOMPARE(c.IsWarning(i), timed && w.Warning);
            }
            QCOMPARE(read->ThreadCount(), names.size());
        }
    }
}

QTEST_APPLESS_MAIN(TCallTimesTest)
#include "calltimes_test.moc"
