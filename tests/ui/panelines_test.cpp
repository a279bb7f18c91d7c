// SPDX-License-Identifier: GPL-3.0-or-later

// The detail pane's text read in pieces from where the log stores it, against
// the slow, obvious way: the whole file decoded by the plain twin of the
// format, the event's text cut from it, the pane's line rule written out
// unit by unit, then cut. Generated events in every encoding, with cut
// points inside multi-byte sequences, surrogate pairs and line ends.

#include "../log/plaintrace.h"
#include "main/panelines.h"
#include "traceloader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum TEncoding { enAnsi, enUtf8, enUtf16Le, enUtf16Be };

QByteArray Encode(const QString& text, TEncoding encoding)
{
    QByteArray out;
    switch (encoding) {
    case enAnsi:
        for (const QChar c : text) {
            int b = c.unicode() < 0x80 ? c.unicode() : -1;
            for (int k = 0x80; k < 0x100 && b < 0; ++k)
                if (PlainTrace::AnsiChar(uchar(k)) == c.unicode()) b = k;
            out.append(char(b < 0 ? '?' : b));
        }
        return out;
    case enUtf8:
        return "\xEF\xBB\xBF" + text.toUtf8(); // the generator makes no lone halves
    case enUtf16Le:
    case enUtf16Be: {
        const bool le = encoding == enUtf16Le;
        out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(le ? lo : hi).append(le ? hi : lo);
        }
        return out;
    }
    }
    return out;
}

// The editor's rule: CR LF, CR, LF and U+2028 each end a line, U+2028 with
// CR, LF or CR LF right after it one; every break written CR LF.
QString PlainBreaks(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const auto next = [&](qsizetype k, char16_t u) {
            return k < text.size() && text[k].unicode() == u;
        };
        if (c == u'\r') {
            if (next(i + 1, u'\n')) ++i;
        } else if (c == QChar(0x2028)) {
            if (next(i + 1, u'\r')) {
                ++i;
                if (next(i + 1, u'\n')) ++i;
            } else if (next(i + 1, u'\n')) {
                ++i;
            }
        } else if (c != u'\n') {
            out.append(c);
            continue;
        }
        out.append(QStringLiteral("\r\n"));
    }
    return out;
}

QStringList PlainLines(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

class TMaker
{
public:
    explicit TMaker(quint64 seed) : FRandom(seed) {}
    int Below(int n) { return int(FRandom.bounded(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

    // A body: words, Cyrillic, pairs, U+2028, every line end, now and then
    // a run long enough to pass vectors and anchors.
    QString Body(int pieces)
    {
        static const QString Pool[] = {QStringLiteral("select "),
                                       QStringLiteral("Жук "),
                                       QString::fromUcs4(U"\U0001F600"),
                                       QString(QChar(0x2028)),
                                       QStringLiteral("\r\n"),
                                       QStringLiteral("\r"),
                                       QStringLiteral("\n"),
                                       QStringLiteral("\n\r"),
                                       QStringLiteral("\uFEFF"),
                                       QStringLiteral("€"),
                                       QStringLiteral("a"),
                                       QString(QChar(0x2028)) + QStringLiteral("\r\n")};
        QString s;
        for (int k = 0; k < pieces; ++k) {
            if (Chance(3)) {
                const QString unit = Pool[Below(3)];
                s += unit.repeated(Below(12000) / unit.size() + 1);
            } else {
                s += Pool[Below(int(std::size(Pool)))];
            }
        }
        return s;
    }

    // Events whose lengths are their parts' or anything near them; the last
    // without a line end now and then; a NUL, which ends the text, rarely.
    QString Trace(int events)
    {
        QString text;
        for (int i = 0; i < events; ++i) {
            const QString arg = Chance(30) ? QString() : Body(Below(6));
            const QString msg = Body(Below(12));
            const auto length = [&](qsizetype exact) {
                if (Chance(70)) return exact;
                return qMax<qsizetype>(-1, exact + Below(9) - 4);
            };
            text += QStringLiteral("2026-03-14 10:22:31.123\tINFO\tT\tC\tm\t12\t%1\tS\t%2\t%3")
                        .arg(i)
                        .arg(length(arg.size()))
                        .arg(length(msg.size()));
            text += Chance(80) ? QStringLiteral("\r\n") : QStringLiteral("\n");
            text += arg + msg;
            if (i + 1 < events || Chance(70)) text += QStringLiteral("\r\n");
        }
        if (Chance(5)) text.insert(Below(int(text.size()) + 1), QChar(0));
        return text;
    }

private:
    QRandomGenerator FRandom;
};

} // namespace

class TPaneLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void generated_data();
    void generated();

private:
    QTemporaryDir FDir;
};

void TPaneLinesTest::generated_data()
{
    QTest::addColumn<quint64>("seed");
    for (quint64 seed = 1; seed <= 120; ++seed)
        QTest::addRow("%llu", seed) << seed;
}

void TPaneLinesTest::generated()
{
    QFETCH(quint64, seed);
    TMaker maker(seed);
    const auto encoding = TEncoding(seed % 4);
    const QByteArray bytes = Encode(maker.Trace(1 + maker.Below(6)), encoding);
    const PlainTrace::TPlainLog twin = PlainTrace::ReadTrace(bytes);
    QVERIFY(!twin.Undecodable);
    const QString path = FDir.filePath(QStringLiteral("p%1.rti").arg(seed));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // In memory and mapped; the text read on once the log is gone.
    std::vector<TEventText> texts;
    for (const bool mapped : {false, true}) {
        const TLoadResult r = mapped ? LoadTraceFile(path) : LoadTraceData(bytes);
        QCOMPARE(r.Log.Count(), twin.Events.size());
        for (const TOrvoEvent& e : r.Log)
            texts.push_back(r.Log.TextOf(e));
    }
    QRandomGenerator random(seed);
    for (size_t k = 0; k < texts.size(); ++k) {
        const TEventText& t = texts[k];
        const PlainTrace::TPlainEvent& p = twin.Events[qsizetype(k % twin.Events.size())];
        const QString& whole = p.Text;
        QCOMPARE(t.Size(), whole.size());
        QString breaks;
        for (qsizetype i = 0; i < t.BreakCount(); ++i) {
            QVERIFY(t.BreakAt(i) < whole.size());
            QCOMPARE(whole[t.BreakAt(i)].unicode(), t.BreakUnit(i));
            breaks += QString::number(t.BreakAt(i)) + ' ';
        }
        QString wantBreaks;
        for (qsizetype i = 0; i < whole.size(); ++i)
            if (whole[i] == u'\r' || whole[i] == u'\n' || whole[i] == QChar(0x2028))
                wantBreaks += QString::number(i) + ' ';
        QCOMPARE(breaks, wantBreaks);
        // Pieces from every kind of place: next to breaks and pairs, and anywhere.
        QList<qsizetype> places{0, whole.size()};
        for (qsizetype i = 0; i < whole.size(); ++i)
            if (whole[i].isSurrogate() || whole[i] == u'\r' || whole[i] == u'\n' ||
                whole[i].unicode() > 0x7F)
                places << i << i + 1;
        for (int round = 0; round < 200 && !whole.isEmpty(); ++round) {
            const qsizetype from = random.bounded(4) ? places[random.bounded(int(places.size()))]
                                                     : random.bounded(int(whole.size()) + 1);
            const qsizetype len =
                random.bounded(3) ? random.bounded(4) : random.bounded(int(whole.size()) + 1);
            QCOMPARE(t.Mid(from, len), whole.mid(from, len));
        }
        QCOMPARE(t.Mid(0, t.Size()), whole);

        // The pane's lines: Arg with its breaks as the editor's, then Msg.
        const TPaneLines lines(t);
        const QString pane = PlainBreaks(p.Arg.isEmpty() ? p.Msg : PlainBreaks(p.Arg) + p.Msg);
        const QStringList want = PlainLines(pane);
        QCOMPARE(lines.ArgLines(), int(PlainLines(PlainBreaks(p.Arg)).size()));
        QCOMPARE(lines.LineCount(), want.size());
        QCOMPARE(lines.Whole(), pane);
        for (int round = 0; round < 10 && !want.isEmpty(); ++round) {
            const int first = random.bounded(int(want.size()));
            const int count = random.bounded(int(want.size()) - first + 1);
            QCOMPARE(lines.Lines(first, count),
                     want.mid(first, count).join(QStringLiteral("\r\n")));
        }
        for (qsizetype l = 0; l < want.size(); ++l) {
            QCOMPARE(lines.LineLength(l), want[l].size());
            QCOMPARE(lines.Piece(l, 0, want[l].size()), want[l]);
            for (int round = 0; round < 20; ++round) {
                const qsizetype from = random.bounded(int(want[l].size()) + 1);
                const qsizetype len = random.bounded(int(want[l].size() - from) + 1);
                QCOMPARE(lines.Piece(l, from, len), want[l].mid(from, len));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TPaneLinesTest)
#include "panelines_test.moc"
