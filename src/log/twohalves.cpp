// SPDX-License-Identifier: GPL-3.0-or-later

#include "twohalves.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Where the second half of the units [from, to) begins: right after the
// first LF at or past their middle (a line always begins there), or -1 when
// no line begins after it within them.
qint64 SecondHalf(const TTextStore& text, qint64 from, qint64 to)
{
    const auto after = [&](const auto* units) -> qint64 {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(units)>>;
        const T* lf = std::find(units + from + (to - from) / 2, units + to, T('\n'));
        return lf + 1 < units + to ? lf + 1 - units : -1;
    };
    if (to - from <= 1) return -1;
    return text.IsWide() ? after(text.Units()) : after(text.Bytes());
}

// Room for more events than a text of ordinary events holds, in huge pages:
// filling it page by page would cost a fault every hundred events. Room
// never touched costs nothing, and a text of tiny events grows it.
void ReserveEvents(TPodBuffer<TOrvoEvent>& events, qint64 bytes, qint64 most)
{
    events.ReserveHuge(qMin<qint64>(bytes / 48 + 1024, most));
}

// The second half's first lines, before its first header, go to the first
// half's last event.
void JoinLead(TLogLists into, const TLineScan& a, const TLineScan& b)
{
    TPodBuffer<TOrvoEvent>& events = *into.Events;
    if (b.HadLead && events.Size() > 0) {
        TOrvoEvent& last = events[events.Size() - 1];
        if (a.AwaitingBody) last.Level = b.Lead.Level;
        last.IsTable = last.IsTable || b.Lead.IsTable;
        last.CrLfOnly = last.CrLfOnly && b.Lead.CrLfOnly;
    }
}

// Joins the second half's scan b to the first's, whose lists are into: the
// second half's first lines go to the first half's last event, its values
// are numbered after the first half's. The second half's events are left
// empty; giveBack returns their memory as they move, else it is kept.
void Join(TLogLists into, const TLineScan& a, TLineScan& b, bool giveBack)
{
    JoinLead(into, a, b);
    TPodBuffer<TOrvoEvent>& events = *into.Events;
    const std::vector<quint32> typeIds = MergeValues(*into.Types, *b.Into.Types);
    const std::vector<quint32> methodIds = MergeValues(*into.Methods, *b.Into.Methods);
    // The second half's events move over piece by piece, each piece's old
    // pages given back at once, so that they are never held twice.
    TPodBuffer<TOrvoEvent>& more = *b.Into.Events;
    constexpr qint64 Piece = (qint64(4) << 20) / qint64(sizeof(TOrvoEvent));
    for (qint64 at = 0; at < more.Size(); at += Piece) {
        const qint64 n = qMin(Piece, more.Size() - at);
        TOrvoEvent* out = events.Grow(n);
        for (qint64 i = 0; i < n; ++i) {
            out[i] = more[at + i];
            out[i].TypeId = typeIds[out[i].TypeId];
            out[i].MethodId = methodIds[out[i].MethodId];
        }
        events.Commit(n);
        if (giveBack) more.Release(at, n);
    }
    if (giveBack)
        more = TPodBuffer<TOrvoEvent>();
    else
        more.Truncate(0);
}

// Checks the units [from, to) on this thread in pieces that end after a LF
// (no character is cut there, so the pieces are good exactly when the whole
// is), telling the progress function after each that the load goes on: the
// window is repainted and may be stopped meanwhile. A stop sets halt; the
// check still runs to its end, as a text is good or bad as a whole.
void CheckInPieces(const TTextStore& text, const TCheckFn& check, qint64 from, qint64 to,
                   const TProgressFn& progress, std::atomic<bool>& halt)
{
    constexpr qint64 Piece = qint64(16) << 20;
    while (from < to) {
        qint64 end = to;
        if (to - from > Piece) {
            const auto after = [&](const auto* units) -> qint64 {
                using T = std::remove_cv_t<std::remove_pointer_t<decltype(units)>>;
                const T* lf = std::find(units + from + Piece, units + to, T('\n'));
                return lf < units + to ? lf + 1 - units : to;
            };
            end = text.IsWide() ? after(text.Units()) : after(text.Bytes());
        }
        check(from, end);
        from = end;
        if (from < to && progress && !progress(0)) halt = true;
    }
}

} // namespace

QString ReadAllLines(const TTextStore& text, TLogLists into, const TProgressFn& progress,
                     TScanMode mode, qint64& textEnd, bool& halted, const TCheckFn& check)
{
    const qint64 size = text.Size();
    const qint64 unit = text.IsWide() ? 2 : 1;
    const bool wanted =
        mode == smTwoHalves || (mode == smAuto && size * unit >= (qint64(32) << 20) &&
                                std::thread::hardware_concurrency() >= 2);
    const qint64 split = wanted ? SecondHalf(text, 0, size) : -1;
    std::atomic<bool> halt{halted};
    TLineScan a(0, size, into);
    a.Halt = &halt;
    ReserveEvents(*into.Events, size * unit, qint64(1) << 27);
    if (split < 0) {
        if (check) CheckInPieces(text, check, 0, size, progress, halt);
        a.Run(text, progress);
        textEnd = a.End;
        halted = a.Halted;
        into.Events->Squeeze();
        return a.Error;
    }
    TPodBuffer<TOrvoEvent> events;
    std::vector<QString> types, methods;
    // The second half stops with the first: its events would be dropped.
    TLineScan b(split, size, {&events, &types, &methods});
    b.Halt = &halt;
    a.To = split;
    ReserveEvents(events, (size - split) * unit, qint64(1) << 26);
    std::exception_ptr failure;
    // A mutex and a condition, not an atomic's wait: MinGW's libstdc++ 12
    // waits on an atomic without a futex in a way that can miss the notify.
    std::mutex checkedMutex;
    std::condition_variable checkedChange;
    int secondChecked = 0; // 1: good, 2: bad
    const auto tell = [&](int checked) {
        {
            const std::lock_guard lock(checkedMutex);
            secondChecked = checked;
        }
        checkedChange.notify_one();
    };
    std::thread second([&] {
        try {
            if (check) check(split, size);
            tell(1);
            b.Run(text, nullptr);
        } catch (...) {
            failure = std::current_exception();
            tell(2);
        }
    });
    try {
        if (check) {
            CheckInPieces(text, check, 0, split, progress, halt);
            // A bad text shows no progress and reads no line: the second
            // half is known good before the first is read (its check takes
            // about as long as this one's).
            std::unique_lock lock(checkedMutex);
            checkedChange.wait(lock, [&] { return secondChecked != 0; });
            if (secondChecked == 2) {
                lock.unlock();
                second.join();
                std::rethrow_exception(failure);
            }
        }
        a.Run(text, progress);
    } catch (...) {
        halt = true; // the second half's reading, if it began, stops soon
        if (second.joinable()) second.join();
        throw;
    }
    second.join();
    if (failure) std::rethrow_exception(failure);
    if (a.Stopped) {
        textEnd = a.End;
        halted = a.Halted;
        into.Events->Squeeze();
        return a.Error;
    }
    if (a.HaltAsked) {
        // Stopped in the first half's last event: it ends where the second
        // half's first header is, or where the second half's text ends.
        JoinLead(into, a, b);
        const bool more = events.Size() > 0;
        textEnd = more ? events[0].HeaderPos : b.End;
        halted = more || b.Halted || !b.Error.isEmpty();
        into.Events->Squeeze();
        return {};
    }
    Join(into, a, b, true);
    if (progress) {
        // The second half's reports, numbered on from the first half's lines.
        for (qint64 i = (a.Lines + 9999) / 10000 * 10000; i < a.Lines + b.Lines; i += 10000)
            progress(i + 1);
    }
    textEnd = b.End;
    halted = false;
    into.Events->Squeeze();
    return b.Error;
}

TRangeRead ReadRange(const TTextStore& text, qint64 from, qint64 to, TLogLists into,
                     qint64 halvesFrom, TPodBuffer<TOrvoEvent>& spare)
{
    const auto outcome = [](const TLineScan& scan, qint64 lines) {
        return TRangeRead{scan.End, lines, scan.Stopped, scan.Error};
    };
    TLineScan a(from, to, into);
    const qint64 split = to - from >= halvesFrom ? SecondHalf(text, from, to) : -1;
    if (split < 0) {
        a.Run(text, nullptr);
        return outcome(a, a.Lines);
    }
    std::vector<QString> types, methods;
    spare.Truncate(0);
    TLineScan b(split, to, {&spare, &types, &methods});
    a.To = split;
    std::exception_ptr failure;
    std::thread second([&] {
        try {
            b.Run(text, nullptr);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        a.Run(text, nullptr);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (failure) std::rethrow_exception(failure);
    // A format error or a NUL in the first half ends the text there.
    if (a.Stopped) return outcome(a, a.Lines);
    Join(into, a, b, false);
    return outcome(b, a.Lines + b.Lines);
}
