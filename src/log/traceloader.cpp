#include "traceloader.h"

#include "textdecoder.h"
#include "tracereader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

TLoadResult ReadDecoded(TLoadResult result, const TProgressFn& progress)
{
    TTraceReader reader(result.Log);
    result.Error = reader.ReadLines(progress);
    reader.BuildTypeList();
    return result;
}

QString OpenErrorText(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось открыть файл \"%1\". %2")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason);
}

} // namespace

TLoadResult LoadTraceFile(const QString& path, const TProgressFn& progress)
{
    TLoadResult result;
    // Elsewhere than Windows there are no share modes: the file is opened normally.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = OpenErrorText(path, file.errorString());
        result.Log = TEventLog();
        TTraceReader(result.Log).BuildTypeList();
        return result;
    }
    try {
        TTextDecoder decoder(TTraceReader::TextOf(result.Log));
        decoder.Reserve(file.size());
        // Chunks keep the raw bytes out of the peak: only the text is held whole.
        constexpr qint64 ChunkSize = 8 << 20;
        QByteArray chunk(ChunkSize, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(chunk.data(), ChunkSize);
            if (n < 0) throw TDecodeError(OpenErrorText(path, file.errorString()));
            if (n == 0 || decoder.Done()) break;
            decoder.Feed(chunk.constData(), n);
        }
        decoder.Finish();
    } catch (const TDecodeError& e) {
        result.Log = TEventLog();
        result.Error = e.Message();
        TTraceReader(result.Log).BuildTypeList();
        return result;
    }
    return ReadDecoded(std::move(result), progress);
}

TLoadResult LoadTraceData(const QByteArray& bytes, const TProgressFn& progress)
{
    TLoadResult result;
    try {
        TTextDecoder decoder(TTraceReader::TextOf(result.Log));
        decoder.Feed(bytes.constData(), bytes.size());
        decoder.Finish();
    } catch (const TDecodeError& e) {
        result.Log = TEventLog();
        result.Error = e.Message();
        TTraceReader(result.Log).BuildTypeList();
        return result;
    }
    return ReadDecoded(std::move(result), progress);
}
