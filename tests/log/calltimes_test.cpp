#include "calltimes.h"
#include "eventlog.h"
#include "traceloader.h"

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

QByteArray Encode(const QString& text, int encoding)
{
    switch (encoding) {
    case 0:
        return QStringEncoder("windows-1251").encode(text);
    case 1:
        return "\xEF\xBB\xBF" + text.toUtf8();
    default: {
        QByteArray b("\xFF\xFE", 2);
        b.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return b;
    }
    }
}

} // namespace

class TCallTimesTest : public QObject
{
    Q_OBJECT

private slots:
    void readFromHeaders_data();
    void readFromHeaders();
    void readOnAndAnew();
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
    const TLoadResult r = LoadTraceData(Encode(Trace(), encoding));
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
    times.ReadOn(LoadTraceData(Encode(first, 1)).Log);
    QCOMPARE(times.Clock().Duration(0), 40); // the second, at level 1 so far, ends it
    QCOMPARE(times.Clock().Duration(1), 0);
    const TLoadResult grown = LoadTraceData(Encode(first + more, 1));
    QCOMPARE(grown.Log[1].Level, 2);
    times.ReadOn(grown.Log);
    QCOMPARE(times.Clock().Count(), 3);
    QCOMPARE(times.Clock().Duration(0), 300);
    QCOMPARE(times.Clock().Duration(1), 260);
    times.ReadOn(grown.Log); // nothing new
    QCOMPARE(times.Clock().Duration(0), 300);
    times.ReadOn(LoadTraceData(Encode(Header("2026-03-14 10:00:00.300", "INFO", "T", 7), 1)).Log);
    QCOMPARE(times.Clock().Count(), 1);
    QCOMPARE(times.Clock().Duration(0), 0);
}

QTEST_APPLESS_MAIN(TCallTimesTest)
#include "calltimes_test.moc"
