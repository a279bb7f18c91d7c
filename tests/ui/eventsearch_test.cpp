// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/eventsearch.h"
#include "traceloader.h"
#include "tracetext.h"

#include <QRandomGenerator>
#include <QtTest>

// The search's pass over the picked events, in one pass and as two halves at
// once, against the rule written out plainly: Latin capitals fold to small
// letters, everything else must match, in the method or the message.
class TEventSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void twin();
    void stopped();
};

namespace {

QString FoldLatin(QString s)
{
    for (QChar& c : s)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return s;
}

// Events with methods and messages of a few letters, Latin of both cases and
// Cyrillic, so that short texts hit some and miss others.
TLoadResult RandomLog(QRandomGenerator& random, int n)
{
    const QString letters = QStringLiteral("abAB\u0436\u0416");
    const auto word = [&](int most) {
        QString w;
        for (int i = random.bounded(1, most + 1); i > 0; --i)
            w += letters[random.bounded(letters.size())];
        return w;
    };
    QList<TTestEvent> events;
    for (int i = 0; i < n; ++i)
        events << TTestEvent{.Level = 1, .Method = word(3), .Msg = word(8)};
    return LoadTraceData(TraceBytes(events));
}

} // namespace

void TEventSearchTest::twin()
{
    QRandomGenerator random(41);
    for (int round = 0; round < 6; ++round) {
        const TLoadResult r = RandomLog(random, 3000 + round * 517);
        const TEventLog& log = r.Log;
        // Every event, or a random choice of them in order.
        std::vector<quint32> picked;
        for (qsizetype i = 0; i < log.Count(); ++i)
            if (round % 2 == 0 || random.bounded(3) > 0) picked.push_back(quint32(i));
        for (int t = 0; t < 12; ++t) {
            QString text;
            for (int k = random.bounded(1, 4); k > 0; --k)
                text += QStringLiteral("abAB\u0436\u0416")[random.bounded(6)];
            std::vector<quint8> plain;
            for (const quint32 i : picked)
                plain.push_back(FoldLatin(log.Method(log[i])).contains(FoldLatin(text)) ||
                                FoldLatin(log.Msg(log[i])).contains(FoldLatin(text)));
            for (const size_t halvesFrom : {size_t(1), size_t(1) << 30}) {
                std::atomic<bool> stop{false};
                std::atomic<int> done{0};
                const std::vector<quint8> hits =
                    TEventSearch::HitsOf(log, picked.data(), picked.size(), text, nullptr, stop,
                                         done, nullptr, halvesFrom);
                if (hits != plain)
                    QFAIL(qPrintable(QString("text \"%1\", %2")
                                         .arg(text, halvesFrom == 1 ? "halves" : "one pass")));
            }
            QVERIFY(std::count(plain.begin(), plain.end(), 1) > 0 || text.size() > 1);
        }
    }
}

// A pass stopped before it starts gives nothing, in either form.
void TEventSearchTest::stopped()
{
    QRandomGenerator random(7);
    const TLoadResult r = RandomLog(random, 9000);
    std::vector<quint32> picked(size_t(r.Log.Count()));
    for (size_t i = 0; i < picked.size(); ++i)
        picked[i] = quint32(i);
    for (const size_t halvesFrom : {size_t(1), size_t(1) << 30}) {
        std::atomic<bool> stop{true};
        std::atomic<int> done{0};
        QVERIFY(TEventSearch::HitsOf(r.Log, picked.data(), picked.size(), QStringLiteral("a"),
                                     nullptr, stop, done, nullptr, halvesFrom)
                    .empty());
    }
}

QTEST_GUILESS_MAIN(TEventSearchTest)
#include "eventsearch_test.moc"
