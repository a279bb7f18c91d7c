// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "calltimes.h"
#include "eventlog.h"
#include "linescan.h"
#include "textstore.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One piece of a trace that TStreamLoad read: the events of a run of whole
// events, numbered against the piece's own type and method lists. Pieces are
// handed over in file order; joined one after another (TTraceReader::Join)
// they give exactly the log that one pass over the file gives.
struct TLoadPiece
{
    // The piece's events, over the file's text (a shared mapping), with the
    // piece's own types and methods; the first piece's text (HasText) is the
    // one the log takes.
    TEventLog Log;
    bool HasText = false;
    // Their headers read ahead for the call times.
    TCallTimes::TReadAhead Times;
    // Where the text these events cover ends: the next event's header, or
    // where the text read ends (a NUL, a format error, the file's end).
    qint64 TextEnd = 0;
    // Lines read up to TextEnd, and how far into the text that is.
    qint64 Lines = 0;
    qint64 TextSize = 0;
    // The last piece: nothing follows it.
    bool Last = false;
    // Set on the last piece only, as a whole load sets them (TLoadResult).
    QString Error;
    bool Unfinished = false;
    bool Halted = false;
    // The file could not be read at all (open or decoding failed): nothing of
    // it is to stay, only Error.
    bool Failed = false;
};

// Reads a trace file into events on a thread of its own, a piece at a time,
// and hands each piece to deliver (called on a second thread, which reads the
// piece's headers for the call times meanwhile) as soon as it is read: the first piece is small, so
// that the first events are there at once; later ones grow, and are read as two halves at once
// (see ReadRange). The event still being read at a piece's end is held back and read again, whole,
// with the next piece. At most two pieces are handed over
// and not yet taken (Taken): a reader faster than its taker waits instead of filling memory.
class TStreamLoad
{
public:
    using TDeliverFn = std::function<void(std::shared_ptr<TLoadPiece>)>;
    // Called on the loading thread before each piece's units [from, to) are
    // read; may throw, as a failing read does (tests).
    using TPieceHook = std::function<void(qint64 from, qint64 to)>;

    struct TOptions
    {
        qint64 FirstPieceBytes = qint64(256) << 10;
        qint64 MostPieceBytes = qint64(4) << 20;
        // A piece at least this long is read as two halves at once.
        qint64 HalvesFromBytes = qint64(1) << 20;
        TPieceHook Hook;
    };

    TStreamLoad(const QString& path, TDeliverFn deliver, TOptions options);
    TStreamLoad(const QString& path, TDeliverFn deliver)
        : TStreamLoad(path, std::move(deliver), TOptions())
    {
    }
    // Abandons the load: what was not delivered yet never is.
    ~TStreamLoad();
    TStreamLoad(const TStreamLoad&) = delete;
    TStreamLoad& operator=(const TStreamLoad&) = delete;

    // Ends the load early: the event being read is read to its end and
    // delivered in a last piece marked Halted (when text was left).
    void Stop();
    // The taker is done with a piece.
    void Taken();
    // An emptied event list of a joined piece: the next piece reads into its
    // room, so that pieces do not take fresh memory one after another.
    void GiveBack(TPodBuffer<TOrvoEvent> events);

private:
    void Run(const QString& path);
    void Read(const TTextStore& text, const class TFileMapping& mapping);
    // The second thread: reads each piece's headers for the call times while
    // the first reads the next piece, then hands it over.
    void ReadTimes();
    // From the first thread to the second; waits while two are waiting
    // there. False when abandoned.
    bool Pass(std::shared_ptr<TLoadPiece> piece);
    // Waits until fewer than two pieces are out; false when abandoned.
    bool Hand(std::shared_ptr<TLoadPiece> piece);

    const QString FPath;
    TDeliverFn FDeliver;
    TOptions FOptions;
    std::mutex FMutex;
    std::condition_variable FWake;
    int FOut = 0; // pieces handed over, not yet taken
    std::deque<std::shared_ptr<TLoadPiece>> FForTimes;
    std::vector<TPodBuffer<TOrvoEvent>> FSpare;
    TPodBuffer<TOrvoEvent> FSecondHalf; // the events of a piece's second half, on their way
    std::atomic<bool> FStop{false};
    std::atomic<bool> FAbandon{false};
    std::thread FThread, FTimesThread;
};
