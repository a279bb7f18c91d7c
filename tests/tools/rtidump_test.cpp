// SPDX-License-Identifier: GPL-3.0-or-later

// rtidump as a script sees it: the exit code, one line on stderr for each
// failure, and stdout left clean where nothing was read.
#include "tracetext.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

class TRtidumpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitCodes_data();
    void exitCodes();

private:
    // The temporary folder that holds the three trace files; it is also the process's working
    // directory, so relative names such as the file named "-h" resolve inside it.
    QTemporaryDir FDir;
    QString FGood, FBad, FLocked;
};

void TRtidumpTest::initTestCase()
{
    QVERIFY(FDir.isValid());
    // TTestEvent{l} sets only Level, so these are three events at nesting levels 1, 2 and 1; the
    // good row expects "events":3 from them.
    const QList<TTestEvent> events{TTestEvent{1}, TTestEvent{2}, TTestEvent{1}};
    FGood = WriteTraceFile(FDir, events, QStringLiteral("good.rti"));
    // Two events, then a header of nine fields where the third's should be.
    FBad = WriteTraceBytes(FDir,
                           TraceBytes(events.mid(0, 2)) +
                               "2026-03-14 10:22:31.123\tINFO\tT\tC\tm\t12\t2\tS\t0\r\nlost\r\n",
                           QStringLiteral("bad.rti"));
    // A second copy of the good trace, made unreadable below on systems other than Windows.
    FLocked = WriteTraceFile(FDir, events, QStringLiteral("locked.rti"));
    // WriteTraceBytes returns an empty path when its file cannot be opened for writing, so a
    // failed write stops the case here rather than in a row.
    QVERIFY(!FGood.isEmpty() && !FBad.isEmpty() && !FLocked.isEmpty());
#if !defined(Q_OS_WIN) // there the unreadable file's row is skipped
    // An empty permission set clears every read bit, so opening should fail; on Windows the row is
    // skipped instead.
    QVERIFY(QFile::setPermissions(FLocked, {}));
#endif
}

void TRtidumpTest::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    // When set, stdout is redirected to this file, so readAllStandardOutput yields nothing and the
    // row expects an empty stdout.
    QTest::addColumn<QString>("stdoutFile"); // where stdout goes; empty: read here
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stdoutHas"); // empty: stdout stays empty
    QTest::addColumn<QString>("stderrHas"); // empty: stderr stays empty

    const QString summary = QStringLiteral("{\"summary\":true,");
    QTest::newRow("good trace") << QStringList{FGood} << QString() << 0
                                << summary + "\"error\":null,\"events\":3," << QString();
    // A format error still writes the summary, with an error string instead of null, exits with 3
    // and names the two events read before the broken header on stderr.
    QTest::newRow("format error") << QStringList{"--summary", FBad} << QString() << 3
                                  << summary + "\"error\":\""
                                  << FBad + ": the reading stopped after 2 events";
    // Across the rows, 1 means a file that cannot be opened or output that cannot be written, 2 a
    // bad command line, 3 a format error, and 0 success or help.
    QTest::newRow("missing file") << QStringList{FDir.filePath("none.rti")} << QString() << 1
                                  << QString() << "cannot open " + FDir.filePath("none.rti") + ": ";
    QTest::newRow("unreadable file")
        << QStringList{FLocked} << QString() << 1 << QString() << "cannot open " + FLocked + ": ";
    QTest::newRow("directory") << QStringList{FDir.path()} << QString() << 1 << QString()
                               << "cannot open " + FDir.path() + ": ";
    // /dev/full opens but fails every write, which drives the output-error path while the input
    // itself is good.
    QTest::newRow("full disk") << QStringList{FGood} << QStringLiteral("/dev/full") << 1
                               << QString() << QStringLiteral("cannot write the output: ");
    QTest::newRow("unknown option") << QStringList{"--bogus", FGood} << QString() << 2 << QString()
                                    << QStringLiteral("unknown option --bogus");
    QTest::newRow("no file") << QStringList{"--tables"} << QString() << 2 << QString()
                             << QStringLiteral("no FILE given");
    QTest::newRow("-h") << QStringList{"-h"} << QString() << 0 << QStringLiteral("usage: rtidump")
                        << QString();
    // Help given after a file name still wins: usage on stdout and exit code 0.
    QTest::newRow("--help") << QStringList{FGood, "--help"} << QString() << 0
                            << QStringLiteral("usage: rtidump") << QString();
    // "--" ends the options, so "-h" is taken as a file name, and no such file exists in the
    // working directory.
    QTest::newRow("-- before a file named -h") << QStringList{"--", "-h"} << QString() << 1
                                               << QString() << QStringLiteral("cannot open -h: ");
}

void TRtidumpTest::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stdoutFile);
    QFETCH(int, code);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
#if defined(Q_OS_WIN)
    if (QTest::currentDataTag() == QLatin1String("unreadable file"))
        QSKIP("Windows keeps the right to read in ACLs, which setPermissions leaves alone");
#else
    // An effective user id of 0 reads regardless of permission bits, so the unreadable row could
    // not fail to open.
    if (QTest::currentDataTag() == QLatin1String("unreadable file") && ::geteuid() == 0)
        QSKIP("root reads a file without read permission; the directory row covers it");
#endif

    QProcess dump;
    // The working directory makes the "-h" row look for its file inside FDir.
    dump.setWorkingDirectory(FDir.path());
    if (!stdoutFile.isEmpty()) dump.setStandardOutputFile(stdoutFile);
    // RTIDUMP_PATH has to expand to a string literal, as QStringLiteral requires.
    dump.start(QStringLiteral(RTIDUMP_PATH), args);
    QVERIFY(dump.waitForFinished(30000));
    // A crash would give CrashExit, and then the exit code compared below would mean nothing.
    QCOMPARE(dump.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    const QString err = QString::fromUtf8(dump.readAllStandardError());
    QCOMPARE(dump.exitCode(), code);
    if (stdoutHas.isEmpty())
        QCOMPARE(out, QString());
    else
        QVERIFY2(out.contains(stdoutHas), qPrintable(out.left(500)));
    if (stderrHas.isEmpty()) {
        QCOMPARE(err, QString());
    } else {
        // One line, named after the program.
        QVERIFY2(err.startsWith("rtidump: ") && err.contains(stderrHas), qPrintable(err));
        // Together with the check below, stderr holds exactly one line, ending in a line break.
        QCOMPARE(err.count('\n'), 1);
        QVERIFY(err.endsWith('\n'));
    }
}

QTEST_GUILESS_MAIN(TRtidumpTest)
#include "rtidump_test.moc"
