#include "calltimes.h"
#include "encodedtrace.h"
#include "eventlog.h"
#include "traceloader.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringConverter>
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
    const std::vector<std::optional<qint64>> durations = {2000, 0, 800, none, 0};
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

void TCallTimesTest::plainTwin_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<qsizetype>("parallelFrom");
    QTest::addColumn<qsizetype>("round");
    const qsizetype never = std::numeric_limits<qsizetype>::max();
    for (int e = 0; e < 3; ++e) {
        const char* name = e == 0 ? "windows-1251" : e == 1 ? "utf-8" : "utf-16";
        QTest::addRow("%s, one core", name) << e << never << qsizetype(1);
        QTest::addRow("%s, rounds of 1", name) << e << qsizetype(1) << qsizetype(1);
        QTest::addRow("%s, rounds of 7", name) << e << qsizetype(1) << qsizetype(7);
        QTest::addRow("%s, rounds of 100", name) << e << qsizetype(50) << qsizetype(100);
    }
}

// Generated headers read on one core and on two, against the values they
// were written with: the times worked out plainly from their parts, the
// threads told apart by name, the warnings by level and type.
void TCallTimesTest::plainTwin()
{
    QFETCH(int, encoding);
    QFETCH(qsizetype, parallelFrom);
    QFETCH(qsizetype, round);
    const QStringList threads = {"7", "12345678", "123456789", "Ж", "pool-1-thread-3", "8"};
    QRandomGenerator random(uint(encoding) + 5u);
    for (int trace = 0; trace < 20; ++trace) {
        QString text;
        TCallClock expected;
        QStringList names;
        QDateTime at(QDate(2026, 3, 14), QTime(23, 59, 0), Qt::UTC);
        const int n = random.bounded(1, 400);
        for (int i = 0; i < n; ++i) {
            at = at.addMSecs(random.bounded(3) ? random.bounded(40) : random.bounded(3000));
            const QDate d = at.date();
            const QTime t = at.time();
            const QString date =
                random.bounded(4) ? d.toString("yyyy-MM-dd") : d.toString("dd.MM.yyyy");
            QString stamp = date + t.toString(" HH:mm:ss");
            std::optional<qint64> time = at.toMSecsSinceEpoch() - t.msec();
            // Field 0 is 23 characters, whatever form it takes.
            switch (random.bounded(6)) {
            case 0: // to the second, then spaces: no form of time
                stamp = stamp.leftJustified(23, ' ');
                time.reset();
                break;
            case 1: // a comma
                stamp += QStringLiteral(",%1").arg(t.msec(), 3, 10, QChar('0'));
                *time += t.msec();
                break;
            case 2: // no date
                stamp = QStringLiteral("2026-13-14 00:00:00.000");
                time.reset();
                break;
            case 3: // quoted, one digit
                stamp = '"' + stamp + QStringLiteral(".%1\"").arg(t.msec() / 100);
                *time += t.msec() / 100 * 100;
                break;
            default:
                stamp += QStringLiteral(".%1").arg(t.msec(), 3, 10, QChar('0'));
                *time += t.msec();
            }
            const QString thread = threads[random.bounded(threads.size())];
            if (!names.contains(thread)) names << thread;
            const int level = random.bounded(-1, 5);
            const QString evtLevel = random.bounded(5)   ? "INFO"
                                     : random.bounded(2) ? "SEVERE"
                                                         : "WARNING";
            const QString type = random.bounded(8) ? "T" : "Trace.Server.Error";
            const QString threadField = random.bounded(5) ? thread : '"' + thread + '"';
            text += QStringLiteral("%1\t%2\t%3\tC\tm\t%4\t%5\tS\t0\t0\r\n@nestlevel=%6@\r\n")
                        .arg(stamp, evtLevel, type, threadField)
                        .arg(i)
                        .arg(level);
            expected.Add(time, quint32(names.indexOf(thread)), level,
                         evtLevel != "INFO" || type.contains("Error"));
        }
        expected.Settle();
        const TLoadResult r = LoadTraceData(EncodeTrace(text, encoding));
        QCOMPARE(r.Error, QString());
        QCOMPARE(r.Log.Count(), n);
        TCallTimes times;
        times.SetRounds(parallelFrom, round);
        times.ReadOn(r.Log);
        const TCallClock& c = times.Clock();
        QCOMPARE(c.Count(), expected.Count());
        for (qsizetype i = 0; i < n; ++i) {
            QCOMPARE(c.Time(i), expected.Time(i));
            QCOMPARE(c.Duration(i), expected.Duration(i));
            QCOMPARE(c.IsWarning(i), expected.IsWarning(i));
        }
        QCOMPARE(times.ThreadCount(), names.size());
    }
}

QTEST_APPLESS_MAIN(TCallTimesTest)
#include "calltimes_test.moc"
