// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

class QFile;

// A whole file mapped read-only, so that its text is read where it lies and
// costs no private memory. Another process may go on appending to the file
// (only the size at opening is mapped) or cut it short: on Linux a page that
// truncation took away then reads as zeros instead of raising SIGBUS, and
// Changed() says so. On Windows a mapped file could not be cut short by its
// writer, and a view of a file on a share that goes away raises an in-page
// error: there the bytes are read into memory of the viewer's own, through a
// handle that shares every mode, so that the writer may append to the file,
// truncate, overwrite, rename or delete it while it is shown.
class TFileMapping
{
public:
    // Opens and maps the file; on failure returns nullptr and the system's
    // reason in error.
    static std::unique_ptr<TFileMapping> Open(const QString& path, QString& error);
    ~TFileMapping();
    TFileMapping(const TFileMapping&) = delete;
    TFileMapping& operator=(const TFileMapping&) = delete;

    // Brings the mapped bytes into memory piece by piece, calling tick after
    // each piece, so that a cold file's reading can be shown as it goes; a
    // tick that returns false ends it there. Returns whether it ran to the end.
    bool Prefetch(const std::function<bool()>& tick) const;
    // Brings the mapped bytes [from, to) into memory at once: far cheaper
    // than taking them a fault at a time as a read touches them.
    void Prefetch(qint64 from, qint64 to) const;

    const uchar* Data() const { return FData; }
    qint64 Size() const { return FSize; }
    // Whether part of the file was cut off while it was mapped: a read met
    // a lost page, or the file is now shorter.
    bool Changed() const;

    // Whether the bytes lie in the file's pages rather than in a copy.
    bool Mapped() const { return FMappedLength != 0; }

private:
    TFileMapping() = default;

    const uchar* FData = nullptr;
    qint64 FSize = 0;
    size_t FMappedLength = 0; // 0: nothing mapped (empty file, or the bytes are in FCopy)
    int FSlot = -1;           // in the table the SIGBUS handler consults
    mutable std::atomic<bool> FChanged{false};
    QByteArray FCopy;             // where mapping is impossible: the bytes, read
    std::unique_ptr<QFile> FFile; // kept open while mapped
};

// Opens a trace file for reading as TFileMapping does: on Windows sharing
// every mode (QFile alone does not share deletion, which renaming needs).
bool OpenTraceFile(QFile& file);

// What tells the file at a path from another put in its place: its device
// and inode (on Windows the volume's serial number and the file's index),
// which a file keeps while it is appended to, cut or rewritten in place.
struct TFileIdentity
{
    bool Exists = false;
    bool Known = false; // whether Device and Inode could be read
    qint64 Size = 0;
    quint64 Device = 0, Inode = 0;

    // Whether both are the same file, as far as can be told.
    bool SameFile(const TFileIdentity& other) const
    {
        return !Known || !other.Known || (Device == other.Device && Inode == other.Inode);
    }
};

// Reads nothing of the file; on Windows it is opened only for its
// attributes, sharing every mode.
TFileIdentity IdentityOf(const QString& path);
