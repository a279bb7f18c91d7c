// SPDX-License-Identifier: GPL-3.0-or-later

#include "traceloader.h"

#include "filemapping.h"
#include "textdecoder.h"
#include "tracereader.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <thread>

namespace {

QString AbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString OpenErrorText(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось открыть файл \"%1\". %2").arg(AbsolutePath(path), reason);
}

QString ChangedText(const QString& path)
{
    return QStringLiteral("Файл \"%1\" был изменён во время чтения: его часть пропала. "
                          "Показаны события, прочитанные до изменения.")
        .arg(AbsolutePath(path));
}

namespace {

// Checks a UTF-8 text on a thread of its own while the lines are read, and
// holds back the progress reports until the whole text is known to be good:
// a bad file shows no progress and loads nothing, as if it had been checked
// first.
class TUtf8Check
{
public:
    TUtf8Check(const TTextStore& text, const TProgressFn& progress) : FProgress(progress)
    {
        FThread = std::thread([this, &text] {
            try {
                TextDecoder::CheckUtf8(text.Bytes(), text.Size(), text.MarkBytes());
                FState = csGood;
            } catch (const TDecodeError& e) {
                FError = e.Message();
                FState = csBad;
            }
        });
    }
    ~TUtf8Check() { Join(); }

    // The progress function to read with; a stop asked for while the
    // reports are held back stops the read too.
    TProgressFn Gate()
    {
        return [this](qint64 line) {
            FAsked = line;
            const int state = FState.load();
            if (state == csBad) throw TDecodeError(FError); // stop reading: nothing will stay
            if (state == csGood) return Catch(line);
            // Still working: the counts follow once the check has passed.
            return !FProgress || FProgress(0);
        };
    }
    // Waits for the whole text's check (a stopped read too: a file is good
    // or bad as a whole); throws its error, or gives the reports held back.
    void Finish()
    {
        Join();
        if (FState == csBad) throw TDecodeError(FError);
        Catch(FAsked);
    }

private:
    enum { csRunning, csGood, csBad };
    void Join()
    {
        if (FThread.joinable()) FThread.join();
    }
    bool Catch(qint64 upTo)
    {
        bool going = true;
        for (; FNext <= upTo; FNext += 10000)
            if (FProgress) going = FProgress(FNext) && going;
        return going;
    }

    TProgressFn FProgress;
    std::thread FThread;
    std::atomic<int> FState{csRunning};
    QString FError;
    qint64 FAsked = 0;
    qint64 FNext = 1;
};

// Reads the stored text into events. A failure to decode leaves no events,
// only the message; a last line that is not finished is left to be read later.
// halted: a stop was asked for before the first line.
TLoadResult Load(TTextStore text, const TProgressFn& progress, TScanMode mode, bool halted)
{
    TLoadResult result;
    TTraceReader reader(result.Log);
    try {
        TTraceReader::SetText(result.Log, std::move(text));
        const TTextStore& stored = TTraceReader::TextOf(result.Log);
        if (stored.Encoding() == teUtf8 && mode == smCheckAside) {
            // The check on the second core while the lines are read in one pass.
            TUtf8Check check(stored, progress);
            result.Error = reader.ReadLines(check.Gate(), smOnePass, halted);
            check.Finish();
        } else if (stored.Encoding() == teUtf8) {
            // Checked before the lines are read; two halves are each checked,
            // then read, by a core of their own.
            result.Error =
                reader.ReadLines(progress, mode, halted, [&stored](qint64 from, qint64 to) {
                    TextDecoder::CheckUtf8(stored.Bytes() + from, to - from,
                                           stored.MarkBytes() + from);
                });
        } else {
            result.Error = reader.ReadLines(progress, mode, halted);
        }
        result.Halted = halted;
        if (result.Error == FormatErrorText &&
            !LineEndIn(stored, result.Log.TextLength(), stored.Size())) {
            result.Error.clear();
            result.Unfinished = true;
        }
    } catch (const TDecodeError& e) {
        result.Log = TEventLog();
        result.Error = e.Message();
    }
    reader.BuildTypeList();
    return result;
}

} // namespace

bool LineEndIn(const TTextStore& text, qint64 from, qint64 to)
{
    const auto ends = [&](const auto* p) {
        for (qint64 i = from; i < to; ++i)
            if (p[i] == '\n' || p[i] == '\r') return true;
        return false;
    };
    return text.IsWide() ? ends(text.Units()) : ends(text.Bytes());
}

TLoadResult LoadTraceFile(const QString& path, const TProgressFn& progress, TScanMode mode)
{
    QString reason;
    std::shared_ptr<const TFileMapping> mapping = TFileMapping::Open(path, reason);
    if (!mapping) {
        TLoadResult result;
        result.Error = OpenErrorText(path, reason);
        TTraceReader(result.Log).BuildTypeList();
        return result;
    }
    // Reading the file in happens before the first line is counted; the
    // window is told after each piece that it is still working.
    const bool halted = !mapping->Prefetch([&progress] { return !progress || progress(0); });
    TLoadResult result = Load(TTextStore::FromMapping(mapping), progress, mode, halted);
    // A file cut short under the load reads as if it ended in a NUL there;
    // the user is told why the rest is missing.
    if (mapping->Changed()) result.Error = ChangedText(path);
    return result;
}

TLoadResult LoadTraceData(const QByteArray& bytes, const TProgressFn& progress, TScanMode mode)
{
    return Load(TTextStore::FromBytes(bytes), progress, mode, false);
}
