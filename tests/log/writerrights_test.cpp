// SPDX-License-Identifier: GPL-3.0-or-later

// The server that writes a trace is never hindered by a viewer showing it: a
// second process, as the server, appends to the file, cuts it short, writes
// it anew, renames it and deletes it, and each step succeeds. The events read
// stay readable, and following the file tells what became of it.
#include "filemapping.h"
#include "generatedtrace.h"
#include "tracefollower.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

constexpr int Events = 3000;

// The second process: one step on the file, by plain QFile calls as any
// writer makes them. Its exit code says whether the step succeeded.
int RunWriterStep(const QString& step, const QString& path, const QString& other)
{
    QFile f(path);
    bool done = false;
    if (step == "append") {
        QFile from(other);
        done = from.open(QIODevice::ReadOnly) && f.open(QIODevice::Append) &&
               f.write(from.readAll()) > 0;
    } else if (step == "truncate") {
        done = f.resize(0);
    } else if (step == "overwrite") {
        QFile from(other);
        done = from.open(QIODevice::ReadOnly) &&
               f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(from.readAll()) > 0;
    } else if (step == "rename") {
        done = f.rename(other);
    } else if (step == "delete") {
        done = f.remove();
    }
    if (!done)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(step), qPrintable(f.errorString()));
    return done ? 0 : 1;
}

} // namespace

class TWriterRightsTest : public QObject
{
    Q_OBJECT

private slots:
    void stepSucceeds_data();
    void stepSucceeds();
    void nothingHeldOpen();
};

void TWriterRightsTest::stepSucceeds_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("heldForWriting"); // the writer had the file open when it was loaded
    QTest::addColumn<int>("followed");        // what following the file then says
    for (const bool held : {false, true}) {
        const char* how = held ? ", while written" : "";
        QTest::addRow("append%s", how) << "append" << held << int(fcAppended);
        QTest::addRow("truncate%s", how) << "truncate" << held << int(fcReplaced);
        QTest::addRow("overwrite%s", how) << "overwrite" << held << int(fcReplaced);
        QTest::addRow("rename%s", how) << "rename" << held << int(fcGone);
        QTest::addRow("delete%s", how) << "delete" << held << int(fcGone);
    }
}

void TWriterRightsTest::stepSucceeds()
{
    QFETCH(QString, step);
    QFETCH(bool, heldForWriting);
    QFETCH(int, followed);
    QTemporaryDir dir;
    const QString path = dir.filePath("live.rti");
    const QByteArray bytes = WriteGeneratedTrace(path, enCp1251, false, Events);
    WriteGeneratedTrace(dir.filePath("other.rti"), enCp1251, false, Events * 2, 9);
    const QString other = dir.filePath(step == "rename" ? "renamed.rti" : "other.rti");

    // The server's own handle, open for writing as the viewer loads.
    QFile server(path);
    if (heldForWriting) QVERIFY(server.open(QIODevice::Append));
    TLoadResult r = LoadTraceFile(path);
    QCOMPARE(r.Error, QString());
    const qsizetype count = r.Log.Count();
    QVERIFY(count > 0);
    TTraceFollower follower;
    follower.Attach(path, r.Log);
    server.close();

    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(QCoreApplication::applicationFilePath(), {"--writer", step, path, other});
    QVERIFY(writer.waitForFinished(60000));
    QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
             writer.readAll().constData());

    // The events read stay, whatever became of the file.
    QCOMPARE(r.Log.Count(), count);
    if (step != "truncate" && step != "overwrite") {
        const TLoadResult before = LoadTraceData(bytes);
        QVERIFY(SameEvents(r.Log, before.Log));
    }
    QString error;
    QCOMPARE(int(follower.Update(r.Log, error)), followed);
    QCOMPARE(error, QString());
    if (followed == fcAppended) QVERIFY(r.Log.Count() > count);
}

// Where the system would refuse a writer because of the viewer (Windows: no
// truncation of a mapped file, no renaming or deleting of a file open
// without FILE_SHARE_DELETE), the viewer keeps no handle and no mapping of
// the file once it has read it: a handle that shares nothing opens.
void TWriterRightsTest::nothingHeldOpen()
{
#if defined(Q_OS_WIN)
    QTemporaryDir dir;
    const QString path = dir.filePath("t.rti");
    WriteGeneratedTrace(path, enUtf8Bom, false, Events);
    QString error;
    const auto mapping = TFileMapping::Open(path, error);
    QVERIFY(mapping);
    QVERIFY(!mapping->Mapped());
    TLoadResult r = LoadTraceFile(path);
    QCOMPARE(r.Error, QString());
    TTraceFollower follower;
    follower.Attach(path, r.Log);
    QCOMPARE(int(follower.Update(r.Log, error, true)), int(fcNone));
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE alone = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY2(alone != INVALID_HANDLE_VALUE, "the viewer still holds the file");
    CloseHandle(alone);
    // And while the viewer reads, its handle lets the writer do everything.
    QFile reading(path);
    QVERIFY(OpenTraceFile(reading));
    const HANDLE writer = CreateFileW(native.c_str(), GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY2(writer != INVALID_HANDLE_VALUE, "the reading handle does not share every mode");
    CloseHandle(writer);
#else
    QSKIP("Linux lets the writer do all of this to a file open and mapped elsewhere");
#endif
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--writer") == 0)
        return RunWriterStep(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]));
    QCoreApplication app(argc, argv);
    TWriterRightsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "writerrights_test.moc"
