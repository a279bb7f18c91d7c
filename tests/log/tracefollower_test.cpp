// SPDX-License-Identifier: GPL-3.0-or-later

#include "cp1251text.h"
#include "generatedtrace.h"
#include "tracefollower.h"
#include "traceloader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Time = QStringLiteral("2026-03-14 10:22:31.123"); // 23 units: TAB is the 24th

QString Header(const QString& type, const QString& lens = "0\t0", const QString& method = "M")
{
    return Time + "\tINFO\t" + type + "\tCls\t" + method + "\t12\t7\tS1\t" + lens;
}

// Lines before the first header, CR LF and lone LF, Cyrillic, a character
// outside the BMP, a table, a type met first in the last event.
QString TraceText()
{
    return "preamble\r\n" + Header("Запрос", "3\t4") + "\r\n  abcЖ\r\n\U0001F600x\r\n" +
           Header("T2") + "\nBusinessLog: Data from t\r\nrow\r\n" +
           Header("Новый", "2\t3", "Метод") + "\r\nlast one\r\n";
}

QByteArray Encode(const QString& s, const QByteArray& encoding)
{
    if (encoding == "utf-8") return "\xEF\xBB\xBF" + s.toUtf8();
    if (encoding == "utf-16le") {
        QByteArray out("\xFF\xFE");
        for (QChar c : s)
            out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return out;
    }
    if (encoding == "utf-16be") {
        QByteArray out("\xFE\xFF");
        for (QChar c : s)
            out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return out;
    }
    return Cp1251Text::Encode(s);
}

// The bytes a whole read of a file being written would give the same
// events as: a UTF-8 character cut by the end is not there yet.
QByteArray Written(QByteArray bytes, const QByteArray& encoding)
{
    if (encoding != "utf-8") return bytes;
    for (int back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const uchar b = uchar(bytes[bytes.size() - back]);
        if ((b & 0xC0) == 0x80) continue;
        const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > back) bytes.chop(back);
        break;
    }
    return bytes;
}

// Whether no line ends after the text a read stopped at: the read stopped at
// the last line, which the writer has not finished.
bool UnfinishedLastLine(const QByteArray& bytes, const QByteArray& encoding, qint64 textEnd)
{
    const bool wide = encoding.startsWith("utf-16");
    const int unit = wide ? 2 : 1;
    const qsizetype mark = encoding == "utf-8" ? 3 : wide ? 2 : 0;
    const int low = encoding == "utf-16be" ? 1 : 0; // the byte a line end is in
    for (qsizetype i = mark + textEnd * unit; i + unit <= bytes.size(); i += unit) {
        const char c = bytes[i + low];
        if ((c == '\n' || c == '\r') && (!wide || bytes[i + 1 - low] == 0)) return false;
    }
    return true;
}

bool SameRead(const TEventLog& a, const QString& errorA, const TLoadResult& b)
{
    if (errorA != b.Error) {
        qWarning("errors differ: '%s' against '%s'", qPrintable(errorA), qPrintable(b.Error));
        return false;
    }
    if (a.TextLength() != b.Log.TextLength() || a.Methods() != b.Log.Methods()) {
        qWarning("text lengths or methods differ");
        return false;
    }
    return SameEvents(a, b.Log);
}

void Append(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Where in the encoded trace a kind of boundary lies.
qsizetype Boundary(const QByteArray& bytes, const QByteArray& encoding, const QString& kind)
{
    const int unit = encoding.startsWith("utf-16") ? 2 : 1;
    const auto at = [&](const QString& text) {
        const QByteArray needle = Encode(text, encoding)
                                      .mid(encoding == "windows-1251" ? 0
                                           : encoding == "utf-8"      ? 3
                                                                      : 2);
        return bytes.indexOf(needle);
    };
    if (kind == "inside a header") return at(Header("T2")) + 30 * unit;
    if (kind == "inside a header's last field") return at("\t2\t3\r\nlast") + 2 * unit;
    if (kind == "at a header's end") return at("\t2\t3\r\nlast") + 4 * unit;
    if (kind == "inside a body line") return at("last one") + 4 * unit;
    if (kind == "between CR and LF") return at("abcЖ\r\n") + 5 * unit;
    if (kind == "between CR and LF at the end") return bytes.size() - unit;
    if (kind == "before the first header") return at("le\r\n");
    if (kind == "inside a UTF-8 sequence") return at("Ж") + 1;
    if (kind == "inside a 4-byte UTF-8 sequence") return at("\U0001F600") + 2;
    if (kind == "inside a UTF-16 unit") return at("row") + 3;
    if (kind == "between a surrogate pair") return at("\U0001F600") + 2;
    return -1;
}

} // namespace

class TTraceFollowerTest : public QObject
{
    Q_OBJECT

private slots:
    void appended_data();
    void appended();
    void rewritten_data();
    void rewritten();
    void stoppedLoad();
};

void TTraceFollowerTest::appended_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("piece"); // bytes appended at a time; 0: the rest at once
    const QStringList common = {"inside a header",        "inside a header's last field",
                                "at a header's end",      "inside a body line",
                                "between CR and LF",      "between CR and LF at the end",
                                "before the first header"};
    for (const QByteArray enc : {"windows-1251", "utf-8", "utf-16le", "utf-16be"}) {
        QStringList kinds = common;
        if (enc == "utf-8")
            kinds << "inside a UTF-8 sequence"
                  << "inside a 4-byte UTF-8 sequence";
        if (enc.startsWith("utf-16"))
            kinds << "inside a UTF-16 unit"
                  << "between a surrogate pair";
        for (const QString& kind : kinds)
            QTest::newRow(qPrintable(enc + ", " + kind)) << enc << kind << 0;
        for (int piece : {1, 3, 7})
            QTest::newRow(qPrintable(enc + ", in pieces of " + QString::number(piece)))
                << enc << QString("before the first header") << piece;
    }
}

// However the file was cut when it was read, reading on gives exactly the
// events of reading the whole file at once, at every step.
void TTraceFollowerTest::appended()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QString, kind);
    QFETCH(int, piece);
    const QByteArray bytes = Encode(TraceText(), encoding);
    const qsizetype cut = Boundary(bytes, encoding, kind);
    QVERIFY2(cut > 0 && cut < bytes.size(), qPrintable(kind));
    QTemporaryDir dir;
    const QString path = dir.filePath("live.rti");
    WriteFile(path, bytes.left(cut));
    TLoadResult first = LoadTraceFile(path);
    QVERIFY(SameRead(first.Log, first.Error, LoadTraceData(bytes.left(cut))));
    TTraceFollower follower;
    follower.Attach(path, first.Log);
    QVERIFY(!follower.Changed());
    qsizetype written = cut;
    while (written < bytes.size()) {
        const qsizetype n =
            piece ? qMin<qsizetype>(piece, bytes.size() - written) : bytes.size() - written;
        Append(path, bytes.mid(written, n));
        written += n;
        QVERIFY(follower.Changed());
        QString error;
        const TFollowChange change = follower.Update(first.Log, error);
        if (change == fcReplaced) {
            // Only a file that could not be read at all (a UTF-8 character
            // cut by its end fails the whole check) is read again as new.
            QVERIFY(first.Log.IsEmpty() && !first.Error.isEmpty());
            first = LoadTraceFile(path);
            follower.Attach(path, first.Log);
            QVERIFY(SameRead(first.Log, first.Error, LoadTraceData(bytes.left(written))));
            continue;
        }
        QVERIFY(!follower.Changed());
        if (change == fcNone) continue; // a character not yet whole
        const QByteArray now = Written(bytes.left(written), encoding);
        TLoadResult whole = LoadTraceData(now);
        // A header still being written is no fault of the file yet.
        if (!whole.Error.isEmpty() && UnfinishedLastLine(now, encoding, whole.Log.TextLength()))
            whole.Error.clear();
        QVERIFY2(SameRead(first.Log, error, whole), qPrintable(QString::number(written)));
    }
    QVERIFY(SameRead(first.Log, QString(), LoadTraceData(bytes)));
    QString error;
    QCOMPARE(follower.Update(first.Log, error), fcNone);
}

void TTraceFollowerTest::rewritten_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cut short") << "cut short";
    QTest::newRow("emptied") << "emptied";
    QTest::newRow("rewritten longer") << "rewritten longer";
    QTest::newRow("last bytes rewritten") << "last bytes rewritten";
    QTest::newRow("replaced by another file") << "replaced";
    QTest::newRow("removed") << "removed";
    QTest::newRow("rewritten in place, same size") << "same size";
}

// A file that no longer starts with the bytes read is to be loaded as new;
// the log is left as it was.
void TTraceFollowerTest::rewritten()
{
    QFETCH(QString, how);
    const QByteArray bytes = Encode(TraceText(), "windows-1251");
    QTemporaryDir dir;
    const QString path = dir.filePath("live.rti");
    WriteFile(path, bytes);
    TLoadResult r = LoadTraceFile(path);
    const qsizetype count = r.Log.Count();
    TTraceFollower follower;
    follower.Attach(path, r.Log);
    QString error;
    QCOMPARE(follower.Update(r.Log, error), fcNone);
    QByteArray other = bytes;
    if (how == "cut short") {
        WriteFile(path, bytes.left(bytes.size() / 2));
        QCOMPARE(follower.UnitsLeft(), bytes.size() / 2);
    } else if (how == "emptied") {
        WriteFile(path, QByteArray());
    } else if (how == "rewritten longer") {
        other[0] = 'P';
        WriteFile(path, other + "more\r\n");
    } else if (how == "last bytes rewritten") {
        other[other.size() - 3] = 'X';
        WriteFile(path, other + "more\r\n");
    } else if (how == "replaced") {
        const QString fresh = dir.filePath("fresh.rti");
        WriteFile(fresh, bytes + "more\r\n");
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(fresh, path));
    } else if (how == "same size") {
        other[2] = 'X';
        WriteFile(path, other);
        // Only a look at the bytes tells (F5); following goes by the size.
        QCOMPARE(follower.Update(r.Log, error), fcNone);
        QCOMPARE(follower.Update(r.Log, error, true), fcReplaced);
        return;
    } else {
        // Gone: what was read stays, until a file is there again.
        QVERIFY(QFile::remove(path));
        QVERIFY(follower.Gone() && follower.Changed());
        QCOMPARE(follower.Update(r.Log, error, true), fcGone);
        QCOMPARE(r.Log.Count(), count);
        WriteFile(path, bytes);
    }
    QVERIFY(follower.Changed());
    QCOMPARE(follower.Update(r.Log, error), fcReplaced);
    QCOMPARE(r.Log.Count(), count);
}

// A load stopped by the user leaves the rest of the file unread: appended
// bytes are not read on after it (the part between is missing), while a
// file replaced or gone is still told.
void TTraceFollowerTest::stoppedLoad()
{
    const QByteArray bytes = Encode(TraceText(), "windows-1251");
    QTemporaryDir dir;
    const QString path = dir.filePath("live.rti");
    WriteFile(path, bytes);
    TLoadResult r = LoadTraceFile(path, [](qint64) { return false; });
    QVERIFY(r.Halted);
    QCOMPARE(r.Log.Count(), 0); // stopped while the file was read in
    TTraceFollower follower;
    follower.Attach(path, r.Log, true);
    QVERIFY(follower.IsPartial());
    Append(path, Encode(Header("T3") + "\r\nmore\r\n", "windows-1251"));
    QVERIFY(follower.Changed());
    QString error;
    QCOMPARE(follower.Update(r.Log, error), fcNone);
    QCOMPARE(follower.Update(r.Log, error, true), fcNone);
    QCOMPARE(r.Log.Count(), 0);
    QVERIFY(error.isEmpty());
    WriteFile(path, bytes.left(10));
    QCOMPARE(follower.Update(r.Log, error), fcReplaced);
    // A whole load attached again reads on.
    WriteFile(path, bytes);
    r = LoadTraceFile(path);
    follower.Attach(path, r.Log);
    QVERIFY(!follower.IsPartial());
    Append(path, Encode(Header("T3") + "\r\nmore\r\n", "windows-1251"));
    QCOMPARE(follower.Update(r.Log, error), fcAppended);
    QCOMPARE(r.Log.Count(), 4);
}

QTEST_GUILESS_MAIN(TTraceFollowerTest)
#include "tracefollower_test.moc"
