// SPDX-License-Identifier: GPL-3.0-or-later

#include "filemapping.h"

#include <QFile>

#if defined(Q_OS_WIN)
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>
#endif

#if defined(__linux__)
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#else
#include <QFileInfo>
#endif

namespace {

#if defined(__linux__)

// The mappings the SIGBUS handler may repair. A handler may only touch
// lock-free atomics, so this is a fixed table rather than a container.
struct TGuardSlot
{
    std::atomic<uintptr_t> Begin{0};
    std::atomic<uintptr_t> End{0};
    std::atomic<std::atomic<bool>*> Changed{nullptr};
    std::atomic<bool> Used{false};
};

constexpr int SlotCount = 64;
TGuardSlot Slots[SlotCount];
struct sigaction PreviousAction;
uintptr_t PageSize = 4096;

// A read past the end of a truncated file: zero pages go over the rest of the
// mapping, the mapping is flagged as changed, and the read is retried. Any
// other SIGBUS goes where it went before; a fault there, ignored or left to
// the default, ends the process as the kernel would have.
void OnSigbus(int sig, siginfo_t* info, void* context)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (TGuardSlot& slot : Slots) {
        const uintptr_t begin = slot.Begin.load(std::memory_order_acquire);
        const uintptr_t end = slot.End.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end) continue;
        const uintptr_t page = at & ~(PageSize - 1);
        void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        if (std::atomic<bool>* changed = slot.Changed.load(std::memory_order_acquire))
            changed->store(true, std::memory_order_relaxed);
        return;
    }
    if (PreviousAction.sa_flags & SA_SIGINFO) {
        if (PreviousAction.sa_sigaction) {
            PreviousAction.sa_sigaction(sig, info, context);
            return;
        }
    } else if (PreviousAction.sa_handler != SIG_DFL && PreviousAction.sa_handler != SIG_IGN &&
               PreviousAction.sa_handler) {
        PreviousAction.sa_handler(sig);
        return;
    }
    // Sent by a process (not a fault) while it was ignored: ignored still.
    const bool fault = info->si_code > 0;
    if (PreviousAction.sa_handler == SIG_IGN && !fault) return;
    // Returning would retry the faulting read for ever: end the process.
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

// Installs the handler, once for the process: the disposition it replaces is
// kept once, so a handler put over it later that hands on to it never makes
// a loop.
void InstallHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PageSize = uintptr_t(sysconf(_SC_PAGESIZE));
        struct sigaction action = {};
        action.sa_sigaction = OnSigbus;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &PreviousAction);
    });
}

int TakeSlot(const void* begin, size_t length, std::atomic<bool>* changed)
{
    for (int i = 0; i < SlotCount; ++i) {
        bool expected = false;
        if (!Slots[i].Used.compare_exchange_strong(expected, true)) continue;
        Slots[i].Changed.store(changed, std::memory_order_release);
        Slots[i].End.store(reinterpret_cast<uintptr_t>(begin) + length, std::memory_order_release);
        Slots[i].Begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_release);
        return i;
    }
    return -1;
}

void ReleaseSlot(int i)
{
    Slots[i].Begin.store(0, std::memory_order_release);
    Slots[i].End.store(0, std::memory_order_release);
    Slots[i].Changed.store(nullptr, std::memory_order_release);
    Slots[i].Used.store(false, std::memory_order_release);
}

#endif

} // namespace

#if defined(Q_OS_WIN)

namespace {

// The path as CreateFileW takes it, past MAX_PATH too.
std::wstring NativePath(const QString& path)
{
    QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (native.size() >= MAX_PATH && !native.startsWith(QStringLiteral("\\\\?\\")))
        native = native.startsWith(QStringLiteral("\\\\"))
                     ? QStringLiteral("\\\\?\\UNC\\") + native.mid(2)
                     : QStringLiteral("\\\\?\\") + native;
    return native.toStdWString();
}

} // namespace

bool OpenTraceFile(QFile& file)
{
    const HANDLE h = CreateFileW(NativePath(file.fileName()).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Where it cannot be opened, QFile's own attempt fails too and says why.
    if (h == INVALID_HANDLE_VALUE) return file.open(QIODevice::ReadOnly);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return file.open(QIODevice::ReadOnly);
    }
    return file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
}

TFileIdentity IdentityOf(const QString& path)
{
    TFileIdentity id;
    const std::wstring native = NativePath(path);
    const HANDLE h = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        const bool read = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        if (read) {
            id.Exists = id.Known = true;
            id.Size = qint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
            id.Device = info.dwVolumeSerialNumber;
            id.Inode = quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
            return id;
        }
    }
    // A file its writer holds without sharing: its size, as the folder has it.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        id.Exists = true;
        id.Size = qint64(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    }
    return id;
}

// Nothing stays open or mapped once the bytes are read: a mapped file cannot
// be cut short (SetEndOfFile fails with ERROR_USER_MAPPED_FILE), whoever
// opened it when, and a view of a share that goes away raises in-page errors.
std::unique_ptr<TFileMapping> TFileMapping::Open(const QString& path, QString& error)
{
    QFile file(path);
    if (!OpenTraceFile(file)) {
        error = file.errorString();
        return nullptr;
    }
    std::unique_ptr<TFileMapping> m(new TFileMapping);
    m->FSize = file.size();
    if (m->FSize == 0) return m;
    constexpr qint64 Piece = qint64(32) << 20;
    m->FCopy = QByteArray(qsizetype(m->FSize), Qt::Uninitialized);
    char* to = m->FCopy.data();
    qint64 got = 0;
    while (got < m->FSize) {
        const qint64 n = file.read(to + got, qMin(Piece, m->FSize - got));
        if (n < 0) {
            error = file.errorString();
            return nullptr;
        }
        if (n == 0) break;
        got += n;
    }
    // Cut short while read: the rest reads as zeros, as a lost page does on Linux.
    if (got < m->FSize) {
        std::memset(to + got, 0, size_t(m->FSize - got));
        m->FChanged.store(true, std::memory_order_relaxed);
    }
    m->FData = reinterpret_cast<const uchar*>(m->FCopy.constData());
    return m;
}

#else

bool OpenTraceFile(QFile& file)
{
    return file.open(QIODevice::ReadOnly);
}

TFileIdentity IdentityOf(const QString& path)
{
    TFileIdentity id;
#if defined(Q_OS_UNIX)
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return id;
    id.Exists = id.Known = true;
    id.Size = qint64(st.st_size);
    id.Device = quint64(st.st_dev);
    id.Inode = quint64(st.st_ino);
#else
    const QFileInfo info(path);
    id.Exists = info.exists();
    id.Size = info.size();
#endif
    return id;
}

std::unique_ptr<TFileMapping> TFileMapping::Open(const QString& path, QString& error)
{
    auto file = std::make_unique<QFile>(path);
    if (!OpenTraceFile(*file)) {
        error = file->errorString();
        return nullptr;
    }
    std::unique_ptr<TFileMapping> m(new TFileMapping);
    m->FSize = file->size();
    if (m->FSize == 0) return m;
#if defined(__linux__)
    InstallHandler();
    const size_t length = size_t(m->FSize);
    void* p = mmap(nullptr, length, PROT_READ, MAP_SHARED, file->handle(), 0);
    if (p != MAP_FAILED) {
        m->FSlot = TakeSlot(p, length, &m->FChanged);
        if (m->FSlot >= 0) {
            madvise(p, length, MADV_SEQUENTIAL);
            m->FData = static_cast<const uchar*>(p);
            m->FMappedLength = length;
            m->FFile = std::move(file);
            return m;
        }
        munmap(p, length); // unguarded, a truncation would be fatal: read it instead
    }
#endif
    m->FCopy = file->readAll();
    if (m->FCopy.size() != m->FSize) {
        error = file->errorString();
        return nullptr;
    }
    m->FData = reinterpret_cast<const uchar*>(m->FCopy.constData());
    return m;
}

#endif

void TFileMapping::Prefetch(qint64 from, qint64 to) const
{
#if defined(__linux__)
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t begin = size_t(qBound<qint64>(0, from, qint64(FMappedLength))) & ~(page - 1);
    const size_t end = size_t(qBound<qint64>(0, to, qint64(FMappedLength)));
    if (end <= begin) return;
    uchar* p = const_cast<uchar*>(FData) + begin;
    const size_t n = end - begin;
    static std::atomic<bool> populate{true};
    if (populate.load(std::memory_order_relaxed) && madvise(p, n, MADV_POPULATE_READ) != 0 &&
        errno == EINVAL)
        populate = false; // an older kernel: touch a byte a page instead
    if (!populate.load(std::memory_order_relaxed)) {
        // A page lost to truncation reads as zeros through the handler.
        volatile uchar sink = 0;
        for (size_t i = 0; i < n; i += page)
            sink = sink + p[i];
    }
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}

bool TFileMapping::Prefetch(const std::function<bool()>& tick) const
{
#if defined(__linux__)
    constexpr qint64 Piece = qint64(32) << 20;
    for (qint64 at = 0; at < qint64(FMappedLength); at += Piece) {
        Prefetch(at, at + Piece);
        if (tick && !tick()) return false;
    }
    return true;
#else
    return !tick || tick();
#endif
}

bool TFileMapping::Changed() const
{
    if (FChanged.load(std::memory_order_relaxed)) return true;
#if defined(__linux__)
    // A cut within the last page only makes its end read as zeros.
    struct stat st = {};
    if (FMappedLength && fstat(FFile->handle(), &st) == 0 && st.st_size < FSize)
        FChanged.store(true, std::memory_order_relaxed);
#endif
    return FChanged.load(std::memory_order_relaxed);
}

TFileMapping::~TFileMapping()
{
#if defined(__linux__)
    if (FMappedLength) {
        ReleaseSlot(FSlot);
        munmap(const_cast<uchar*>(FData), FMappedLength);
    }
#endif
}
