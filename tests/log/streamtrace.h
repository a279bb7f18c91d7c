// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A trace read piece by piece as the window reads it, with the pieces taken
// on the test's thread.

#include "streamload.h"
#include "traceloader.h"
#include "tracereader.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

// Reads a file as the window does, piece by piece on the loading thread,
// each piece joined here into r as it comes; stopAfter > 0 asks for a stop
// once that many pieces are handed over. Returns the number of pieces;
// each(r, piece) sees the log after every one. halves: each piece read as
// two halves at once, or in one pass.
inline int Stream(const QString& path, qint64 pieceBytes, int stopAfter, TLoadResult& r,
                  const std::function<void(const TLoadResult&, const TLoadPiece&)>& each,
                  bool halves = false)
{
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::shared_ptr<TLoadPiece>> pieces;
    std::atomic<TStreamLoad*> self{nullptr};
    int handed = 0;
    TStreamLoad::TOptions options;
    options.FirstPieceBytes = options.MostPieceBytes = pieceBytes;
    options.HalvesFromBytes = halves ? 0 : std::numeric_limits<qint64>::max();
    TStreamLoad load(
        path,
        [&](std::shared_ptr<TLoadPiece> piece) {
            if (++handed == stopAfter) {
                while (!self.load())
                    std::this_thread::yield();
                self.load()->Stop();
            }
            const std::lock_guard lock(mutex);
            pieces.push_back(std::move(piece));
            ready.notify_one();
        },
        options);
    self = &load;
    int count = 0;
    for (;;) {
        std::shared_ptr<TLoadPiece> piece;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return !pieces.empty(); });
            piece = pieces.front();
            pieces.pop_front();
        }
        ++count;
        load.Taken();
        if (piece->Failed) {
            r.Log = TEventLog();
            r.Error = piece->Error;
            return count;
        }
        load.GiveBack(TTraceReader(r.Log).Join(*piece));
        r.Error = piece->Error;
        r.Unfinished = piece->Unfinished;
        r.Halted = piece->Halted;
        each(r, *piece);
        if (piece->Last) return count;
    }
}
