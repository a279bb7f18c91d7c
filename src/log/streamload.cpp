// SPDX-License-Identifier: GPL-3.0-or-later

#include "streamload.h"

#include "filemapping.h"
#include "readon.h"
#include "textdecoder.h"
#include "traceloader.h"
#include "tracereader.h"
#include "twohalves.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

const QString TooLargeText =
    QStringLiteral("Файл слишком велик: для его загрузки не хватает памяти.");
const QString UnknownErrorText = QStringLiteral("Неизвестная ошибка");

// Where the first line at or after want begins: right after the first LF
// from there on, or the text's end when no line begins after it.
qint64 LineStartAfter(const TTextStore& text, qint64 want)
{
    const qint64 size = text.Size();
    if (want >= size) return size;
    const auto after = [&](const auto* units) -> qint64 {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(units)>>;
        const T* lf = std::find(units + want, units + size, T('\n'));
        return lf < units + size ? lf + 1 - units : size;
    };
    return text.IsWide() ? after(text.Units()) : after(text.Bytes());
}

// Line ends in the units [from, to), counted as the reader counts lines
// (CR LF, a lone CR, a lone LF); to follows a LF.
qint64 LinesIn(const TTextStore& text, qint64 from, qint64 to)
{
    const auto count = [&](const auto* p) {
        qint64 n = 0;
        for (qint64 i = from; i < to; ++i)
            n += p[i] == '\n' || (p[i] == '\r' && (i + 1 >= to || p[i + 1] != '\n'));
        return n;
    };
    return text.IsWide() ? count(text.Units()) : count(text.Bytes());
}

// Drops the last event of a piece (to be read again with the next one); a
// type or method first met in it goes with it, as one pass would not have
// met it yet.
void HoldBack(TLogLists lists)
{
    const qint64 n = lists.Events->Size() - 1;
    ForgetValuesOf(lists, n);
    lists.Events->Truncate(n);
}

QString FailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TDecodeError& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return TooLargeText;
    } catch (const std::length_error&) {
        return TooLargeText;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return UnknownErrorText;
    }
}

} // namespace

TStreamLoad::TStreamLoad(const QString& path, TDeliverFn deliver, TOptions options)
    : FPath(path), FDeliver(std::move(deliver)), FOptions(std::move(options))
{
    FThread = std::thread([this] { Run(FPath); });
    FTimesThread = std::thread([this] { ReadTimes(); });
}

TStreamLoad::~TStreamLoad()
{
    {
        const std::lock_guard lock(FMutex);
        FAbandon = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
    if (FTimesThread.joinable()) FTimesThread.join();
}

void TStreamLoad::Stop()
{
    FStop = true;
}

void TStreamLoad::Taken()
{
    {
        const std::lock_guard lock(FMutex);
        --FOut;
    }
    FWake.notify_all();
}

void TStreamLoad::GiveBack(TPodBuffer<TOrvoEvent> events)
{
    const std::lock_guard lock(FMutex);
    // Pieces in flight are few; more spares than that would only hold memory.
    if (FSpare.size() < 4) FSpare.push_back(std::move(events));
}

bool TStreamLoad::Pass(std::shared_ptr<TLoadPiece> piece)
{
    {
        std::unique_lock lock(FMutex);
        FWake.wait(lock, [this] { return FForTimes.size() < 2 || FAbandon; });
        if (FAbandon) return false;
        FForTimes.push_back(std::move(piece));
    }
    FWake.notify_all();
    return true;
}

void TStreamLoad::ReadTimes()
{
    for (;;) {
        std::shared_ptr<TLoadPiece> piece;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return !FForTimes.empty() || FAbandon; });
            if (FAbandon) return;
            piece = std::move(FForTimes.front());
            FForTimes.pop_front();
        }
        FWake.notify_all();
        try {
            if (!piece->Failed) piece->Times = TCallTimes::ReadAhead(piece->Log);
        } catch (...) {
            // The load ends here; what the first thread still passes is
            // dropped with it.
            piece = std::make_shared<TLoadPiece>();
            piece->Failed = piece->Last = true;
            piece->Error = FailureText(std::current_exception());
        }
        const bool last = piece->Last;
        if (!Hand(std::move(piece)) || last) return;
    }
}

bool TStreamLoad::Hand(std::shared_ptr<TLoadPiece> piece)
{
    {
        std::unique_lock lock(FMutex);
        FWake.wait(lock, [this] { return FOut < 2 || FAbandon; });
        if (FAbandon) return false;
        ++FOut;
    }
    FDeliver(std::move(piece));
    return true;
}

void TStreamLoad::Run(const QString& path)
{
    try {
        QString reason;
        std::shared_ptr<const TFileMapping> mapping = TFileMapping::Open(path, reason);
        if (!mapping) {
            auto piece = std::make_shared<TLoadPiece>();
            piece->Failed = piece->Last = true;
            piece->Error = OpenErrorText(path, reason);
            Pass(std::move(piece));
            return;
        }
        const TTextStore text = TTextStore::FromMapping(mapping);
        Read(text, *mapping);
    } catch (...) {
        auto piece = std::make_shared<TLoadPiece>();
        piece->Failed = piece->Last = true;
        piece->Error = FailureText(std::current_exception());
        Pass(std::move(piece));
    }
}

void TStreamLoad::Read(const TTextStore& text, const TFileMapping& mapping)
{
    const qint64 size = text.Size();
    const qint64 unit = text.IsWide() ? 2 : 1;
    qint64 from = 0;    // a line start: the text's or the header of the event held back
    qint64 checked = 0; // a UTF-8 text is known good up to here
    qint64 lines = 0;   // lines before from
    qint64 pieceUnits = qMax<qint64>(1, FOptions.FirstPieceBytes / unit);
    const qint64 mostUnits = qMax<qint64>(pieceUnits, FOptions.MostPieceBytes / unit);
    // A piece is read as two halves at once where a second core is there.
    const qint64 halvesFrom = std::thread::hardware_concurrency() >= 2
                                  ? FOptions.HalvesFromBytes / unit
                                  : std::numeric_limits<qint64>::max();
    bool first = true;
    for (;;) {
        if (FAbandon) return;
        const bool stopping = FStop;
        // Stopping, the event held back is read to its end and no further.
        const qint64 to = stopping ? size : LineStartAfter(text, from + pieceUnits);
        if (FOptions.Hook) FOptions.Hook(from, to);
        // The piece's pages at once (a text begins at most a mark into the
        // file); not when stopping, where only the event held back is read.
        if (!stopping) mapping.Prefetch(from * unit, to * unit + 4);
        auto piece = std::make_shared<TLoadPiece>();
        TTraceReader::SetText(piece->Log, text);
        {
            const std::lock_guard lock(FMutex);
            if (!FSpare.empty()) {
                TTraceReader::SetEvents(piece->Log, std::move(FSpare.back()));
                FSpare.pop_back();
            }
        }
        const TLogLists lists = TTraceReader::ListsOf(piece->Log);
        if (text.Encoding() == teUtf8 && !stopping) {
            TextDecoder::CheckUtf8(text.Bytes() + checked, to - checked,
                                   text.MarkBytes() + checked);
            checked = to;
        }
        TRangeRead scan;
        bool halted = false;
        if (stopping) {
            TLineScan one(from, to, lists);
            one.Run(text, [](qint64) { return false; });
            scan = {one.End, one.Lines, one.Stopped, one.Error};
            halted = one.Halted;
        } else {
            scan = ReadRange(text, from, to, lists, halvesFrom, FSecondHalf);
        }
        if (text.Encoding() == teUtf8 && stopping && scan.End > checked)
            TextDecoder::CheckUtf8(text.Bytes() + checked, scan.End - checked,
                                   text.MarkBytes() + checked);
        const bool last = stopping || scan.Stopped || to >= size;
        // A format error or a NUL ends the reading, not the check: a file
        // that is not UTF-8 loads nothing, wherever its bad bytes are.
        if (last && !stopping && text.Encoding() == teUtf8 && checked < size)
            TextDecoder::CheckUtf8(text.Bytes() + checked, size - checked,
                                   text.MarkBytes() + checked);
        if (last) {
            piece->TextEnd = scan.End;
            piece->Lines = lines + scan.Lines;
            piece->Last = true;
            piece->Halted = halted;
            piece->Error = scan.Error;
            if (piece->Error == FormatErrorText && !LineEndIn(text, scan.End, size)) {
                piece->Error.clear();
                piece->Unfinished = true; // a writer is still at the last line
            }
            if (text.Changed()) piece->Error = ChangedText(FPath);
        } else if (lists.Events->Size() <= 1) {
            // One event as long as the piece: read it again with more.
            pieceUnits *= 2;
            continue;
        } else {
            const qint64 held = (*lists.Events)[lists.Events->Size() - 1].HeaderPos;
            HoldBack(lists);
            piece->TextEnd = held;
            lines += scan.Lines - LinesIn(text, held, to);
            piece->Lines = lines;
            from = held;
            pieceUnits = qMin(pieceUnits * 2, mostUnits);
        }
        piece->TextSize = size;
        piece->HasText = first;
        first = false;
        TTraceReader::SetTextEnd(piece->Log, piece->TextEnd);
        if (!Pass(std::move(piece)) || last) return;
    }
}
