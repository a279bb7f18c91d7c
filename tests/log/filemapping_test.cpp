// SPDX-License-Identifier: GPL-3.0-or-later

// A trace is read where it lies in the file: what happens when another
// process cuts the file short or appends to it while it is open.
#include "filemapping.h"
#include "generatedtrace.h"

#include <QTemporaryDir>
#include <QTest>

#if defined(__linux__)
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int Events = 12000; // about 6.7 MB: progress is reported several times

// On Windows the bytes are read into memory of the viewer's own as the file
// is opened (a mapped file could not be cut short by its writer): what
// happens to the file afterwards changes nothing read.
#if defined(Q_OS_WIN)
constexpr bool ReadIntoMemory = true;
#else
constexpr bool ReadIntoMemory = false;
#endif

bool Resize(const QString& path, qint64 size)
{
    QFile f(path);
    return f.resize(size);
}

bool Append(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

// Reads every accessor of every event, as the window and a search would.
void TouchAll(const TEventLog& log)
{
    const TAsciiFoldSearch search(u"select");
    qint64 sum = 0;
    for (const TOrvoEvent& e : log) {
        for (int f = hfEvtTime; f < hfCount; ++f)
            sum += log.Field(e, THeaderField(f)).size();
        sum += log.Text(e).size() + log.Arg(e).size() + log.Msg(e).size();
        sum += log.MsgContains(e, search);
    }
    QVERIFY(sum >= 0);
}

#if defined(__linux__)
struct sigaction ChainedTo;

// A handler of some other library, put over ours, that hands on to it.
void Chaining(int sig, siginfo_t* info, void* context)
{
    ChainedTo.sa_sigaction(sig, info, context);
}

// A real bus error outside every mapping of ours: a page of a file cut away
// under a mapping the test made itself.
void FaultOutsideMappings(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir + "/other.bin");
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, 8192) != 0) _exit(3);
    auto* p = static_cast<volatile const char*>(mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
    if (p == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(3);
    (void)p[4096];
}

// A case run as a fresh process of this program, before anything installs
// signal handlers (the test framework does, and ours stays once installed).
int RunBusErrorCase()
{
    const QByteArray which = qgetenv("ORVO_BUS_ERROR_CASE");
    if (which.isEmpty()) return 0;
    const QString dir = QString::fromLocal8Bit(qgetenv("ORVO_BUS_ERROR_DIR"));
    alarm(10); // a spin ends by SIGALRM instead
    signal(SIGBUS, which == "ignored" ? SIG_IGN : SIG_DFL);
    QString error;
    auto first = TFileMapping::Open(dir + "/a.rti", error);
    if (which == "chained") {
        struct sigaction chaining = {};
        chaining.sa_sigaction = Chaining;
        chaining.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&chaining.sa_mask);
        sigaction(SIGBUS, &chaining, &ChainedTo);
    }
    auto second = TFileMapping::Open(dir + "/a.rti", error);
    FaultOutsideMappings(dir);
    _exit(first && second ? 0 : 5);
}
const int BusErrorCase = RunBusErrorCase();
#endif

} // namespace

class TFileMappingTest : public QObject
{
    Q_OBJECT

private slots:
    void truncatedDuringLoad_data();
    void truncatedDuringLoad();
    void truncatedAfterLoad();
    void appended();
    void emptyAndMissing();
    void foreignBusErrorEnds_data();
    void foreignBusErrorEnds();
};

void TFileMappingTest::truncatedDuringLoad_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("pageEdge"); // else mid-page, where the rest of the page reads as zeros
    QTest::newRow("cp1251") << int(enCp1251) << false;
    QTest::newRow("cp1251 page edge") << int(enCp1251) << true;
    QTest::newRow("utf8") << int(enUtf8Bom) << false;
    QTest::newRow("utf8 page edge") << int(enUtf8Bom) << true;
    QTest::newRow("utf16le") << int(enUtf16Le) << false;
    QTest::newRow("utf16le page edge") << int(enUtf16Le) << true;
}

// The rest of the file reads as if a NUL ended it where it was cut: the
// events are those of the bytes that remain, and the user is told.
void TFileMappingTest::truncatedDuringLoad()
{
    QFETCH(int, encoding);
    QFETCH(bool, pageEdge);
    QTemporaryDir dir;
    const QString path = dir.filePath("t.rti");
    const QByteArray bytes = WriteGeneratedTrace(path, TEncoding(encoding), false, Events);
    const qint64 half = bytes.size() / 2 / 65536 * 65536;
    // Mid-page cuts fall at a line's end, so that no UTF-8 sequence is cut
    // in two (a whole file that ends so is invalid and reads as nothing).
    const qint64 cut = pageEdge ? half : bytes.indexOf('\n', half + 1000) + 1;
    int calls = 0;
    bool resized = false;
    const TLoadResult r = LoadTraceFile(path, [&](qint64) {
        if (++calls == 2) resized = Resize(path, cut);
        return true;
    });
    QVERIFY(calls >= 2);
    QVERIFY(resized);
    if (ReadIntoMemory) {
        QVERIFY(!r.Log.FileChanged());
        QCOMPARE(r.Error, QString());
        QVERIFY(SameEvents(r.Log, LoadTraceData(bytes).Log));
        return;
    }
    QVERIFY(r.Log.FileChanged());
    QVERIFY(r.Error.contains(QStringLiteral("изменён")));
    QVERIFY(r.Error.contains(QDir::toNativeSeparators(path)));
    const TLoadResult rest = LoadTraceData(bytes.left(cut));
    QVERIFY(r.Log.Count() > 0);
    QVERIFY(SameEvents(r.Log, rest.Log));
}

void TFileMappingTest::truncatedAfterLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.rti");
    const QByteArray bytes = WriteGeneratedTrace(path, enCp1251, false, Events);
    const TLoadResult r = LoadTraceFile(path);
    QCOMPARE(r.Error, QString());
    QVERIFY(!r.Log.FileChanged());
    QVERIFY(Resize(path, 100000));
    TouchAll(r.Log); // reads past the new end: no crash
    QCOMPARE(r.Log.FileChanged(), !ReadIntoMemory);
    // What is left of the file still reads as it did.
    const TLoadResult whole = LoadTraceData(bytes);
    QCOMPARE(r.Log.Text(r.Log[0]), whole.Log.Text(whole.Log[0]));
    QVERIFY(Resize(path, 0));
    TouchAll(r.Log);
}

// A server goes on writing the trace while it is open: nothing changes.
void TFileMappingTest::appended()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.rti");
    const QByteArray bytes = WriteGeneratedTrace(path, enUtf16Le, true, Events);
    const QByteArray more = WriteGeneratedTrace(dir.filePath("more.rti"), enUtf16Le, true, 3000, 9);
    WriteFile(path, bytes);
    int calls = 0;
    bool appended = false;
    const TLoadResult r = LoadTraceFile(path, [&](qint64) {
        if (++calls == 2) appended = Append(path, more.mid(2));
        return true;
    });
    QVERIFY(appended);
    QCOMPARE(r.Error, QString());
    const TLoadResult before = LoadTraceData(bytes);
    QVERIFY(SameEvents(r.Log, before.Log));
    QVERIFY(Append(path, more.mid(2)));
    QVERIFY(SameEvents(r.Log, before.Log));
    QVERIFY(!r.Log.FileChanged());
}

void TFileMappingTest::emptyAndMissing()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!TFileMapping::Open(dir.filePath("none.rti"), error));
    QVERIFY(!error.isEmpty());
    WriteFile(dir.filePath("empty.rti"), {});
    const auto empty = TFileMapping::Open(dir.filePath("empty.rti"), error);
    QVERIFY(empty);
    QCOMPARE(empty->Size(), 0);
    const TLoadResult r = LoadTraceFile(dir.filePath("empty.rti"));
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Log.Count(), 0);
}

void TFileMappingTest::foreignBusErrorEnds_data()
{
    QTest::addColumn<QString>("before"); // the disposition found at the first mapping
    QTest::newRow("default") << "default";
    QTest::newRow("ignored") << "ignored";
    QTest::newRow("a later handler hands on to ours") << "chained";
}

// A bus error that is none of our mappings' ends the process by SIGBUS, as
// it would without us, whatever the disposition we found: never a spin, never
// a loop between handlers. Each case dies in a child process.
void TFileMappingTest::foreignBusErrorEnds()
{
#if defined(__linux__)
    QFETCH(QString, before);
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.rti"), "x");
    const QByteArray which = before.toUtf8();
    const QByteArray where = QFile::encodeName(dir.path());
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        setenv("ORVO_BUS_ERROR_CASE", which.constData(), 1);
        setenv("ORVO_BUS_ERROR_DIR", where.constData(), 1);
        execl("/proc/self/exe", "filemapping_child", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString("exit %1").arg(WEXITSTATUS(status))));
    QCOMPARE(WTERMSIG(status), SIGBUS);
#else
    QSKIP("The bus-error handler exists on Linux only");
#endif
}

QTEST_GUILESS_MAIN(TFileMappingTest)
#include "filemapping_test.moc"
