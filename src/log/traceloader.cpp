#include "traceloader.h"

#include "textdecoder.h"
#include "tracereader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString OpenErrorText(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось открыть файл \"%1\". %2")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason);
}

// Decodes the bytes that feed() hands the decoder, then reads the text into
// events. A failure to read or decode leaves no events, only the message.
template <typename Feed>
TLoadResult Load(const TProgressFn& progress, Feed&& feed)
{
    TLoadResult result;
    TTraceReader reader(result.Log);
    try {
        TTextDecoder decoder(TTraceReader::TextOf(result.Log));
        feed(decoder);
        decoder.Finish();
        result.Error = reader.ReadLines(progress);
    } catch (const TDecodeError& e) {
        result.Log = TEventLog();
        result.Error = e.Message();
    }
    reader.BuildTypeList();
    return result;
}

} // namespace

TLoadResult LoadTraceFile(const QString& path, const TProgressFn& progress)
{
    // Elsewhere than Windows there are no share modes: the file is opened normally.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TLoadResult result;
        result.Error = OpenErrorText(path, file.errorString());
        TTraceReader(result.Log).BuildTypeList();
        return result;
    }
    return Load(progress, [&](TTextDecoder& decoder) {
        decoder.Reserve(file.size());
        // Chunks keep the raw bytes out of the peak: only the text is held whole.
        constexpr qint64 ChunkSize = 8 << 20;
        QByteArray chunk(ChunkSize, Qt::Uninitialized);
        for (;;) {
            // Windows-1251 text is read straight to where it is kept.
            const qint64 want = qMin(ChunkSize, qMax<qint64>(0, file.size() - file.pos()) + 16);
            char* direct = decoder.Direct(want);
            const qint64 n = file.read(direct ? direct : chunk.data(), direct ? want : ChunkSize);
            if (n < 0) throw TDecodeError(OpenErrorText(path, file.errorString()));
            if (n == 0 || decoder.Done()) break;
            if (direct)
                decoder.CommitDirect(n);
            else
                decoder.Feed(chunk.constData(), n);
            if (progress) progress(0); // the window shows it is still working
        }
    });
}

TLoadResult LoadTraceData(const QByteArray& bytes, const TProgressFn& progress)
{
    return Load(progress, [&](TTextDecoder& decoder) { decoder.Feed(bytes.constData(), bytes.size()); });
}
