#include "traceloader.h"

#include "filemapping.h"
#include "textdecoder.h"
#include "tracereader.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString AbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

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

// Reads the stored text into events. A failure to decode leaves no events,
// only the message.
TLoadResult Load(TTextStore text, const TProgressFn& progress, TScanMode mode)
{
    TLoadResult result;
    TTraceReader reader(result.Log);
    try {
        if (text.Encoding() == teUtf8) TextDecoder::CheckUtf8(text.Bytes(), text.Size(), text.MarkBytes());
        TTraceReader::SetText(result.Log, std::move(text));
        result.Error = reader.ReadLines(progress, mode);
    } catch (const TDecodeError& e) {
        result.Log = TEventLog();
        result.Error = e.Message();
    }
    reader.BuildTypeList();
    return result;
}

} // namespace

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
    TLoadResult result = Load(TTextStore::FromMapping(mapping), progress, mode);
    // A file cut short under the load reads as if it ended in a NUL there;
    // the user is told why the rest is missing.
    if (mapping->Changed()) result.Error = ChangedText(path);
    return result;
}

TLoadResult LoadTraceData(const QByteArray& bytes, const TProgressFn& progress, TScanMode mode)
{
    return Load(TTextStore::FromBytes(bytes), progress, mode);
}
