// SPDX-License-Identifier: GPL-3.0-or-later

#include "callclock.h"
#include "timeslices.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Builds the milliseconds since the epoch for a UTC date and time, so expected stamps need no time
// zone. Dates before 1970 come out negative, as in the "before 1970" and year-1 rows.
qint64 Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// One event as it is fed to TCallClock::Add. A missing Time marks an untimed event, and Level is
// signed because rows use 0 and -1.
struct TPoint
{
    std::optional<qint64> Time;
    quint32 Thread;
    qint32 Level;
};

// The duration rule read plainly: for each event, look ahead for the event
// that ends its call, else take its thread's last event; a duration only
// where both have a time and the end is not earlier.
std::vector<std::optional<qint64>> PlainDurations(const std::vector<TPoint>& points)
{
    std::vector<std::optional<qint64>> out(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // If no later event of the same thread is found, end stays i. A timed event then gets a
        // duration of 0, as the last event of each thread does in every row.
        size_t end = i;
        bool ended = false;
        // The scan stops at the first same-thread event whose level is at or below this one. Until
        // then, end tracks the thread's latest event, so open calls end there.
        for (size_t j = i + 1; j < points.size() && !ended; ++j)
            if (points[j].Thread == points[i].Thread) {
                end = j;
                ended = points[j].Level <= points[i].Level;
            }
        const std::optional<qint64> from = points[i].Time, to = points[end].Time;
        // A missing time at either end, or an end earlier than the start, leaves nullopt rather
        // than a negative span.
        if (from && to && *to >= *from) out[i] = *to - *from;
    }
    return out;
}

// Reads one duration per index of the clock, in event order, for direct comparison with
// PlainDurations.
std::vector<std::optional<qint64>> ClockDurations(const TCallClock& clock)
{
    std::vector<std::optional<qint64>> out;
    for (qsizetype i = 0; i < clock.Count(); ++i)
        out.push_back(clock.Duration(i));
    return out;
}

} // namespace

// The metatype declarations let QTest columns and QFETCH carry these std types.
Q_DECLARE_METATYPE(std::optional<qint64>)
using TPoints = std::vector<TPoint>;
using TDurations = std::vector<std::optional<qint64>>;
Q_DECLARE_METATYPE(TPoints)
Q_DECLARE_METATYPE(TDurations)

class TCallClockTest : public QObject
{
    Q_OBJECT

private slots:
    void parseTime_data();
    void parseTime();
    void durations_data();
    void durations();
    void plainTwin();
    void noTimesTakeNoRoom();
    void sumByMethod();
    void durationText_data();
    void durationText();
    void timeSlices_data();
    void timeSlices();
};

// Both the ISO form and the dotted dd.MM.yyyy form are accepted, with a fraction of 1 to 7 digits
// after a dot or comma. Digits past the third are dropped (9999999 gives 999), and shorter
// fractions are scaled (12 gives 120, 5 gives 500). Calendar errors, 8 digits, a bare dot, a
// trailing space, a 'T', a missing seconds field, letters and the empty string all give nullopt.
void TCallClockTest::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("expected");
    const std::optional<qint64> none;
    QTest::newRow("iso, ms") << "2026-03-14 08:00:00.123"
                             << std::optional<qint64>(Utc(2026, 3, 14, 8, 0, 0, 123));
    QTest::newRow("iso, seconds") << "2026-03-14 08:00:00"
                                  << std::optional<qint64>(Utc(2026, 3, 14, 8, 0, 0));
    QTest::newRow("iso, comma") << "2026-03-14 08:00:00,5"
                                << std::optional<qint64>(Utc(2026, 3, 14, 8, 0, 0, 500));
    QTest::newRow("iso, 7 digits") << "2026-03-14 23:59:59.9999999"
                                   << std::optional<qint64>(Utc(2026, 3, 14, 23, 59, 59, 999));
    QTest::newRow("iso, 2 digits")
        << "2026-03-14 08:00:00.12" << std::optional<qint64>(Utc(2026, 3, 14, 8, 0, 0, 120));
    QTest::newRow("dotted") << "14.03.2026 08:00:01"
                            << std::optional<qint64>(Utc(2026, 3, 14, 8, 0, 1));
    QTest::newRow("dotted, ms") << "14.03.2026 08:00:01.007"
                                << std::optional<qint64>(Utc(2026, 3, 14, 8, 0, 1, 7));
    QTest::newRow("leap day") << "2024-02-29 00:00:00"
                              << std::optional<qint64>(Utc(2024, 2, 29, 0, 0, 0));
    QTest::newRow("before 1970") << "1969-12-31 23:59:59.999"
                                 << std::optional<qint64>(Utc(1969, 12, 31, 23, 59, 59, 999));
    QTest::newRow("no leap day") << "2026-02-29 00:00:00" << none;
    QTest::newRow("month 13") << "2026-13-01 00:00:00" << none;
    QTest::newRow("hour 24") << "2026-03-14 24:00:00" << none;
    QTest::newRow("second 60") << "2026-03-14 08:00:60" << none;
    QTest::newRow("8 digits") << "2026-03-14 08:00:00.12345678" << none;
    QTest::newRow("dot only") << "2026-03-14 08:00:00." << none;
    QTest::newRow("trailing space") << "2026-03-14 08:00:00 " << none;
    QTest::newRow("T separator") << "2026-03-14T08:00:00" << none;
    QTest::newRow("short") << "2026-03-14 08:00" << none;
    QTest::newRow("letters") << "2026-03-1x 08:00:00" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("fraction letter") << "2026-03-14 08:00:00.1a" << none;
}

void TCallClockTest::parseTime()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, expected);
    const std::optional<qint64> got = ParseEventTime(QStringView(text));
    QCOMPARE(got, expected);
    // Windows-1251 and UTF-8 bytes read the same way.
    const QByteArray bytes = text.toLatin1();
    QCOMPARE(ParseEventTime(reinterpret_cast<const uchar*>(bytes.data()), bytes.size()), got);
}

void TCallClockTest::durations_data()
{
    QTest::addColumn<TPoints>("points");
    QTest::addColumn<TDurations>("expected");
    // Wraps a millisecond count as an optional so rows stay short.
    const auto t = [](qint64 ms) { return std::optional<qint64>(ms); };
    const std::optional<qint64> none;
    // Trace of row 1: event 1 (level 2) ends at event 2 (level 2), giving 30-10=20. Event 2 ends
    // at event 4 (level 1), giving 50-30=20, and event 3 gives 50-35=15.
    QTest::newRow("nested calls")
        << TPoints{{t(0), 1, 1}, {t(10), 1, 2}, {t(30), 1, 2}, {t(35), 1, 3}, {t(50), 1, 1}}
        << TDurations{t(50), t(20), t(20), t(15), t(0)};
    // Other threads' events are skipped. Event 0 of thread 1 passes its level-2 event 2 and ends
    // at event 4 (60). Thread 2 pairs 5 with 40 (35), and event 2 gives 60-7=53.
    QTest::newRow("threads interleaved")
        << TPoints{{t(0), 1, 1}, {t(5), 2, 1}, {t(7), 1, 2}, {t(40), 2, 1}, {t(60), 1, 1}}
        << TDurations{t(60), t(35), t(53), t(0), t(0)};
    QTest::newRow("thread's last event ends the open calls")
        << TPoints{{t(0), 1, 1}, {t(10), 1, 2}, {t(25), 1, 3}, {t(99), 2, 1}}
        << TDurations{t(25), t(15), t(0), t(0)};
    QTest::newRow("an end without a time gives no duration")
        << TPoints{{t(0), 1, 1}, {none, 1, 1}, {t(10), 1, 2}, {t(20), 1, 1}}
        << TDurations{none, none, t(10), t(0)};
    // Events 0 and 1 both stop at the untimed event 2. The timed event 3 at 600000 is never
    // reached, so neither gets a duration.
    QTest::newRow("both calls end at the untimed event")
        << TPoints{{t(0), 1, 1}, {t(100), 1, 2}, {none, 1, 1}, {t(600000), 1, 1}}
        << TDurations{none, none, none, t(0)};
    QTest::newRow("thread's last event without a time")
        << TPoints{{t(0), 1, 1}, {t(5), 1, 2}, {none, 1, 3}, {t(9), 2, 1}}
        << TDurations{none, none, none, t(0)};
    // March has 31 days, so month is 31 days in milliseconds. The level-2 pair then spans exactly
    // 22 days, and the second level-2 event ends at the level-1 event, giving month-22d-3.
    const qint64 month = Utc(2026, 4, 14, 10, 0, 0) - Utc(2026, 3, 14, 10, 0, 0);
    QTest::newRow("a month, and 22 days")
        << TPoints{{t(0), 1, 1}, {t(3), 1, 2}, {t(22 * 86400000LL + 3), 1, 2}, {t(month), 1, 1}}
        << TDurations{t(month), t(22 * 86400000LL), t(month - 22 * 86400000LL - 3), t(0)};
    const qint64 now = Utc(2026, 3, 14, 10, 0, 0);
    // The year-2000 stamp is alone in thread 2, so it gets 0 and does not disturb thread 1's 7 ms
    // span.
    QTest::newRow("a stray early stamp first")
        << TPoints{{Utc(2000, 1, 1, 0, 0, 0), 2, 1}, {t(now), 1, 1}, {t(now + 7), 1, 1}}
        << TDurations{t(0), t(7), t(0)};
    // Stamps from year 1 and year 9999 check that spans of millennia stay exact. The year-1 event
    // at 0:00:01 ends at the level-1 event at now, not at the year-9999 event of thread 2.
    QTest::newRow("stamps far from 2000")
        << TPoints{{Utc(1, 1, 1, 0, 0, 0), 1, 1},
                   {Utc(1, 1, 1, 0, 0, 1), 1, 1},
                   {Utc(9999, 12, 31, 23, 59, 59, 999), 2, 1},
                   {t(now), 1, 1}}
        << TDurations{t(1000), t(now - Utc(1, 1, 1, 0, 0, 1)), t(0), t(0)};
    QTest::newRow("equal times") << TPoints{{t(5), 1, 1}, {t(5), 1, 1}} << TDurations{t(0), t(0)};
    QTest::newRow("day boundary") << TPoints{{Utc(2026, 3, 14, 23, 59, 59, 900), 1, 1},
                                             {Utc(2026, 3, 15, 0, 0, 0, 100), 1, 1}}
                                  << TDurations{t(200), t(0)};
    // A lower level also ends a call. -1 <= 0 ends event 0 at 3. Event 1's only later event has
    // level 0, which is not <= -1, so it takes the thread's last event: 9-3=6.
    QTest::newRow("levels zero and below")
        << TPoints{{t(0), 1, 0}, {t(3), 1, -1}, {t(9), 1, 0}} << TDurations{t(3), t(9 - 3), t(0)};
    // The end runs back in time, which gives nullopt for event 0, while the last event still gets
    // 0.
    QTest::newRow("clock going back")
        << TPoints{{t(100), 1, 1}, {t(50), 1, 1}} << TDurations{none, t(0)};
}

void TCallClockTest::durations()
{
    QFETCH(TPoints, points);
    QFETCH(TDurations, expected);
    TCallClock clock;
    for (const TPoint& p : points)
        clock.Add(p.Time, p.Thread, p.Level);
    // In every test here, durations are read only after Settle.
    clock.Settle();
    QCOMPARE(ClockDurations(clock), expected);
    // The plain rule must meet the same rows, so each row also checks the reference used by the
    // random tests.
    QCOMPARE(PlainDurations(points), expected);
    for (size_t i = 0; i < points.size(); ++i)
        QCOMPARE(clock.Time(qsizetype(i)), points[i].Time);
}

// Random traces, added in pieces with a settle after each (as a live trace
// is read on), against the rule read plainly on the whole.
void TCallClockTest::plainTwin()
{
    // A fixed seed makes the 300 random traces the same on every run.
    QRandomGenerator random(17);
    for (int round = 0; round < 300; ++round) {
        TPoints points;
        const int n = random.bounded(1, 60);
        // Times start near 1.7e12 ms; steps of -2..49 ms and rare jumps of days follow.
        qint64 now = 1'700'000'000'000;
        for (int i = 0; i < n; ++i) {
            now += random.bounded(-2, 50); // now and then a clock that goes back
            if (random.bounded(20) == 0) now += qint64(random.bounded(1, 60)) * 86400000; // days
            std::optional<qint64> time = now;
            if (random.bounded(10) == 0) time.reset();
            if (random.bounded(40) == 0) time = Utc(2000, 1, 1, 0, 0, 0); // a stray stamp
            // Threads are 0 to 2 and levels -1 to 5, so both interleaving and levels at or below
            // zero occur.
            points.push_back({time, quint32(random.bounded(3)), random.bounded(-1, 6)});
        }
        TCallClock clock;
        for (size_t i = 0; i < points.size(); ++i) {
            clock.Add(points[i].Time, points[i].Thread, points[i].Level);
            if (random.bounded(4) == 0) clock.Settle();
            if (random.bounded(3) == 0) {
                // Read again after it grew: its level may have changed.
                clock.DropLast();
                if (random.bounded(2) == 0) clock.Settle();
                points[i].Level = random.bounded(-1, 6);
                clock.Add(points[i].Time, points[i].Thread, points[i].Level);
            }
        }
        clock.Settle();
        QCOMPARE(ClockDurations(clock), PlainDurations(points));
        for (size_t i = 0; i < points.size(); ++i)
            QCOMPARE(clock.Time(qsizetype(i)), points[i].Time);
    }
}

// A thousand untimed events in one thread still count as events, yet HasTimes stays false and the
// last one has no duration.
void TCallClockTest::noTimesTakeNoRoom()
{
    TCallClock clock;
    for (int i = 0; i < 1000; ++i)
        clock.Add(std::nullopt, 0, 1);
    clock.Settle();
    QCOMPARE(clock.Count(), 1000);
    QVERIFY(!clock.HasTimes());
    QCOMPARE(clock.Duration(999), std::nullopt);
}

void TCallClockTest::sumByMethod()
{
    // Methods 0, 2, 0, 3 (no time), 2, 4 in one thread, levels 1, 2, 1, 1, 1,
    // 1: the third call ends at the untimed fourth.
    TCallClock clock;
    // Durations traced: event 0 ends at event 2 (10), and event 1 ends at event 2 (6). Events 2
    // and 4 end at the untimed events 3 and 5, and events 3 and 5 are untimed themselves.
    clock.Add(0, 0, 1);
    clock.Add(4, 0, 2);
    clock.Add(10, 0, 1);
    clock.Add(std::nullopt, 0, 1);
    clock.Add(40, 0, 1);
    clock.Add(std::nullopt, 0, 1);
    clock.Settle();
    const std::vector<quint32> methods = {0, 2, 0, 3, 2, 4};
    const std::vector<TMethodTimes> sums =
        SumByMethod(clock, [&](qsizetype i) { return methods[size_t(i)]; });
    QCOMPARE(sums.size(), size_t(4));
    QCOMPARE(sums[0].Method, 0u);
    // Count holds only timed durations and Untimed holds the rest. Method 0 thus has one of each,
    // with Total, Longest and Mean all 10.
    QCOMPARE(sums[0].Count, 1);
    QCOMPARE(sums[0].Untimed, 1);
    QCOMPARE(sums[0].Total, 10);
    QCOMPARE(sums[0].Longest, 10);
    QCOMPARE(sums[0].Mean(), 10.0);
    QCOMPARE(sums[1].Method, 2u);
    QCOMPARE(sums[1].Count, 1);
    QCOMPARE(sums[1].Untimed, 1); // ends at the untimed last event
    QCOMPARE(sums[1].Total, 6);
    QCOMPARE(sums[1].Longest, 6);
    QCOMPARE(sums[2].Method, 3u);
    // Method 3's only event is untimed, so it has a row with Count 0.
    QCOMPARE(sums[2].Count, 0);
    QCOMPARE(sums[2].Untimed, 1);
    QCOMPARE(sums[3].Method, 4u);
    QCOMPARE(sums[3].Untimed, 1);
}

void TCallClockTest::durationText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // Units are Russian with non-breaking spaces. 1234 ms keeps milliseconds with a grouped
    // thousand. 12549 ms shows seconds to one decimal with a comma. 185000 ms is 3 min 05 s and
    // 7620000 ms is 2 h 07 min, the smaller unit padded to two digits.
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0\u00A0мс");
    QTest::newRow("ms") << qint64(840) << QStringLiteral("840\u00A0мс");
    QTest::newRow("thousands") << qint64(1234) << QStringLiteral("1\u00A0234\u00A0мс");
    QTest::newRow("seconds") << qint64(12549) << QStringLiteral("12,5\u00A0с");
    QTest::newRow("minutes") << qint64(185000) << QStringLiteral("3\u00A0мин 05\u00A0с");
    QTest::newRow("hours") << qint64(7620000) << QStringLiteral("2\u00A0ч 07\u00A0мин");
}

void TCallClockTest::durationText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(DurationText(ms), text);
}

void TCallClockTest::timeSlices_data()
{
    QTest::addColumn<int>("events");
    // Spread -1 makes times grow as 3*i*i; -2 makes a walk that mostly rises.
    QTest::addColumn<int>("spread"); // ms the times spread over
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("pieces"); // counted on in so many pieces after the first
    for (int pieces : {0, 5}) {
        const char* on = pieces ? ", counted on" : "";
        QTest::addRow("one event%s", on) << 1 << 1 << 100 << pieces;
        QTest::addRow("all at one time%s", on) << 50 << 1 << 7 << pieces;
        QTest::addRow("short span, many slices%s", on) << 300 << 40 << 8192 << pieces;
        QTest::addRow("long span, odd slices%s", on) << 5000 << 3'000'000 << 733 << pieces;
        QTest::addRow("one slice%s", on) << 200 << 100'000 << 1 << pieces;
    }
    // Times that grow as a followed trace's do: the span doubles many times.
    QTest::newRow("growing, counted on") << 3000 << -1 << 1600 << 40;
    // In file order, mostly rising by a few ms, now and then back a little.
    QTest::newRow("rising in steps") << 20000 << -2 << 8192 << 0;
    QTest::newRow("rising in steps, counted on") << 20000 << -2 << 977 << 9;
}

// Each slice against the events counted plainly by their times, a filter
// hiding every third.
void TCallClockTest::timeSlices()
{
    QFETCH(int, events);
    QFETCH(int, spread);
    QFETCH(int, slices);
    QFETCH(int, pieces);
    // The seed comes from the row's numbers, so each row is the same on every run.
    QRandomGenerator random(uint(events + slices));
    TCallClock clock;
    std::vector<qint64> times;
    qint64 step = 1'700'000'000'000;
    for (int i = 0; i < events; ++i) {
        if (spread == -2) {
            // One step in ten goes back 0 to 49 ms; the others go forward 0 to 19 ms.
            step += random.bounded(10) == 0 ? -random.bounded(50) : random.bounded(20);
            times.push_back(step);
        } else {
            times.push_back(1'700'000'000'000 + (spread < 0 ? qint64(i) * i * 3 + random.bounded(5)
                                                            : random.bounded(spread)));
        }
        // Every fifth event carries the flag that the check below counts as a warning.
        clock.Add(times.back(), quint32(random.bounded(4)), random.bounded(1, 4), i % 5 == 0);
    }
    // A final untimed event at index events is shown, since events%3 is not always 1. It must fall
    // in no slice.
    clock.Add(std::nullopt, 0, 1);
    const auto shown = [](qsizetype i) { return i % 3 != 1; };
    TTimeSlices cut;
    if (pieces == 0) {
        // Over an earlier count of the first event alone, as a rebuild counts
        // anew: the slice that event fell in means nothing to the new count.
        cut.Compute(clock, [](qsizetype i) { return i == 0; });
        cut.Compute(clock, shown);
    } else {
        // The first tenth counted whole, the rest on in pieces, as a follow does.
        const int first = std::max(1, events / 10);
        cut.Compute(clock, [&](qsizetype i) { return i < first && shown(i); });
        std::vector<quint32> rest;
        for (int i = first; i <= events; ++i)
            if (shown(i)) rest.push_back(quint32(i));
        size_t done = 0;
        for (int p = 1; p <= pieces; ++p) {
            // Piece ends split rest evenly. For example, 10 events in 5 pieces end at 2, 4, 6, 8
            // and 10, and the last piece always reaches rest.size().
            const size_t to = rest.size() * size_t(p) / size_t(pieces);
            // An event before the span, or none counted yet: counted anew.
            if (!cut.CountOn(clock, rest.data() + done, to - done))
                cut.Compute(clock, [&](qsizetype i) {
                    // The rebuild counts every shown event up to the end of this piece. When to is
                    // 0 no rest event has been reached, and the guard keeps rest[to - 1] from
                    // being read.
                    return shown(i) && (i < first || (to > 0 && i <= qsizetype(rest[to - 1])));
                });
            done = to;
        }
    }
    const std::vector<TTimeSlices::TSlice> got = cut.Slices(slices);
    QVERIFY(cut.Used() >= 1 && cut.Used() <= TTimeSlices::Fine);
    // Fewer slices come back than asked when fewer fine slices are in use, as with one event or
    // all events at one time.
    QCOMPARE(int(got.size()), std::min(slices, cut.Used()));
    // The last event shown lies in the last slice.
    QVERIFY(got.back().Events > 0);
    // The slices together run from From to To.
    QCOMPARE(got.front().From, cut.From());
    QCOMPARE(got.back().To, cut.To());
    for (size_t k = 0; k < got.size(); ++k) {
        const TTimeSlices::TSlice& s = got[k];
        quint32 n = 0, warnings = 0;
        qint64 first = -1;
        for (int i = 0; i < events; ++i)
            if (shown(i) && times[size_t(i)] >= s.From && times[size_t(i)] < s.To) {
                ++n;
                warnings += i % 5 == 0;
                if (first < 0) first = i;
            }
        QCOMPARE(s.Events, n);
        QCOMPARE(s.Warnings, warnings);
        // FirstEvent is the smallest shown index in the slice, or -1 when the slice is empty.
        QCOMPARE(s.FirstEvent, first);
        QCOMPARE(cut.SliceAt(s.From, slices), int(k));
        // Each slice starts where the one before ended, leaving no gap or overlap.
        if (k > 0) QCOMPARE(s.From, got[k - 1].To);
    }
    QCOMPARE(cut.SliceAt(cut.From() - 1, slices), -1);
    QCOMPARE(cut.SliceAt(cut.To(), slices), -1);
}

// The tests use no widgets or event loop, so no application object is made.
QTEST_APPLESS_MAIN(TCallClockTest)
#include "callclock_test.moc"
