// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventlog.h"
#include "filemapping.h"

#include <QByteArray>
#include <QString>

// What a look at a followed file found.
enum TFollowChange {
    fcNone,     // nothing new
    fcAppended, // bytes were appended and read into the log
    fcReplaced, // cut short, rewritten or replaced: load the file as new
    fcGone      // no file at the path any more: what was read stays readable
};

// Keeps a loaded log in step with its file while the server goes on writing
// it. Appended bytes are read on where the log ended (the last event again,
// whole, as it may have been cut), at a cost in proportion to them, and the
// log ends exactly as a whole read of the file would leave it. To tell an
// append from a rewrite it keeps a few bytes of the file, never a copy.
class TTraceFollower
{
public:
    // Takes note of the file a log was just read from; partial when the read
    // was stopped before the end (TLoadResult::Halted): what was appended is
    // then never read on, as the part between was not read.
    void Attach(const QString& path, const TEventLog& log, bool partial = false);
    void Detach() { FPath.clear(); }
    bool IsAttached() const { return !FPath.isEmpty(); }
    bool IsPartial() const { return FPartial; }

    // Whether the file on disk is no longer what was read (its size or its
    // identity differ, or it is or was gone); cheap, reads nothing.
    bool Changed() const;
    // Whether no file is at the path any more.
    bool Gone() const;
    // Units of the text read that the file still holds, when it is the same
    // file cut shorter; -1 otherwise.
    qint64 UnitsLeft() const;
    // Reads what was appended into the log (unless it is partial: fcNone);
    // error is then the read's message
    // as a whole load gives it (the format error), or empty; a format error in
    // the last line, still without its line end, is not told yet. A file of the
    // same size counts as unchanged, unless look is set (F5): then its kept
    // bytes are read and compared.
    TFollowChange Update(TEventLog& log, QString& error, bool look = false);

private:
    void Remember(const uchar* data, qint64 covered);
    bool KeptBytesStand() const;

    QString FPath;
    qint64 FUnits = 0;    // units of text read (an incomplete last character held back)
    qint64 FCovered = 0;  // file bytes those units take, the byte-order mark included
    qint64 FFileSize = 0; // the file's size when last looked at
    qint64 FMark = 0;     // bytes of the byte-order mark
    qint64 FUnitBytes = 1;
    TFileIdentity FIdentity; // the file read, to tell it from another put in its place
    // The path was seen empty since: a file there now is another, even where
    // it took the same inode (Windows keeps no file of the log open, and
    // Wine's file index is the inode, which a new file may reuse).
    mutable bool FWasGone = false;
    bool FPartial = false;
    QByteArray FHead, FTail; // the first and the last few bytes covered
};
