// SPDX-License-Identifier: GPL-3.0-or-later

#include "tracefollower.h"

#include "filemapping.h"
#include "textdecoder.h"
#include "traceloader.h"
#include "tracereader.h"

#include <QFile>
#include <cstring>

namespace {

constexpr qint64 KeptBytes = 4096;

// Units of a UTF-8 text without a character cut by its end: a writer is
// still at it.
qint64 WholeUtf8(const uchar* p, qint64 n)
{
    for (qint64 back = 1; back <= 3 && back <= n; ++back) {
        const uchar b = p[n - back];
        if (TextDecoder::IsUtf8Continuation(b)) continue;
        const qint64 need = TextDecoder::Utf8SequenceBytes(b);
        return need > back ? n - back : n;
    }
    return n;
}

qint64 WholeUnits(const TTextStore& text)
{
    return text.Encoding() == teUtf8 ? WholeUtf8(text.Bytes(), text.Size()) : text.Size();
}

qint64 BytesOf(const TTextStore& text, qint64 units)
{
    return text.MarkBytes() + units * (text.IsWide() ? 2 : 1);
}

} // namespace

void TTraceFollower::Attach(const QString& path, const TEventLog& log, bool partial)
{
    FPath = path;
    FPartial = partial;
    FWasGone = false;
    const TTextStore& text = TTraceReader::TextOf(log);
    FUnits = WholeUnits(text);
    FCovered = FUnits > 0 ? BytesOf(text, FUnits) : 0;
    FMark = text.MarkBytes();
    FUnitBytes = text.IsWide() ? 2 : 1;
    FIdentity = IdentityOf(path);
    // The size read, not the size now: what was written since is still to read.
    FFileSize = text.FileSize() >= 0 ? text.FileSize() : FIdentity.Size;
    FHead.clear();
    FTail.clear();
    // The file's bytes, as read (a big-endian text's units are turned).
    const uchar* bytes = text.FileBytes() ? text.FileBytes() : text.Bytes() - text.MarkBytes();
    if (FCovered > 0) Remember(bytes, FCovered);
}

void TTraceFollower::Remember(const uchar* data, qint64 covered)
{
    const auto* c = reinterpret_cast<const char*>(data);
    FHead = QByteArray(c, qMin(covered, KeptBytes));
    const qint64 tail = qMin(covered, KeptBytes);
    FTail = QByteArray(c + covered - tail, tail);
}

// Whether the file still holds the bytes kept, where they were read.
bool TTraceFollower::KeptBytesStand() const
{
    QFile f(FPath);
    if (!OpenTraceFile(f)) return false;
    if (f.read(FHead.size()) != FHead) return false;
    return f.seek(FCovered - FTail.size()) && f.read(FTail.size()) == FTail;
}

bool TTraceFollower::Gone() const
{
    if (FPath.isEmpty() || IdentityOf(FPath).Exists) return false;
    FWasGone = true;
    return true;
}

qint64 TTraceFollower::UnitsLeft() const
{
    if (FPath.isEmpty() || FUnits == 0) return -1;
    const TFileIdentity id = IdentityOf(FPath);
    if (!id.Exists || FWasGone || !id.SameFile(FIdentity) || id.Size >= FCovered) return -1;
    // Bytes and units go in step past the byte-order mark (UTF-8 is kept as bytes).
    return qMax<qint64>(0, (id.Size - FMark) / FUnitBytes);
}

bool TTraceFollower::Changed() const
{
    if (FPath.isEmpty()) return false;
    const TFileIdentity id = IdentityOf(FPath);
    if (!id.Exists) FWasGone = true;
    return FWasGone || id.Size != FFileSize || !id.SameFile(FIdentity);
}

TFollowChange TTraceFollower::Update(TEventLog& log, QString& error, bool look)
{
    error.clear();
    if (FPath.isEmpty()) return fcNone;
    const TFileIdentity id = IdentityOf(FPath);
    if (!id.Exists) {
        FWasGone = true;
        return fcGone;
    }
    if (FWasGone || !id.SameFile(FIdentity) || id.Size < FCovered) return fcReplaced;
    if (id.Size == FFileSize) return look && !KeptBytesStand() ? fcReplaced : fcNone;
    if (FPartial) return fcNone;
    // A file too short to tell its encoding by is simply read again.
    if (FCovered < 4) return fcReplaced;
    QString reason;
    std::shared_ptr<const TFileMapping> mapping = TFileMapping::Open(FPath, reason);
    if (!mapping || mapping->Size() < FCovered) return fcReplaced;
    const auto* bytes = reinterpret_cast<const char*>(mapping->Data());
    if (std::memcmp(bytes, FHead.constData(), size_t(FHead.size())) != 0 ||
        std::memcmp(bytes + FCovered - FTail.size(), FTail.constData(), size_t(FTail.size())) != 0)
        return fcReplaced;
    // The kept first bytes stood, and with them the byte-order mark: the new
    // mapping holds the text read, in its encoding, and more. A big-endian
    // text's units turned before are taken over, not turned again.
    TTraceReader::SetText(log, TTextStore::FromMapping(mapping, TTraceReader::TakeText(log)));
    const TTextStore& text = TTraceReader::TextOf(log);
    FFileSize = mapping->Size();
    const qint64 to = WholeUnits(text);
    if (to <= FUnits) return fcNone;
    // The last event is read again: its header or its last line may have been cut.
    const qint64 from = log.IsEmpty() ? 0 : log[log.Count() - 1].HeaderPos;
    if (text.Encoding() == teUtf8) {
        try {
            TextDecoder::CheckUtf8(text.Bytes() + FUnits, to - FUnits, text.MarkBytes() + FUnits);
        } catch (const TDecodeError&) {
            return fcReplaced; // a load as new tells what is wrong
        }
    }
    TTraceReader reader(log);
    error = reader.ReadOn(from, to);
    // A header the server is still writing reads as a format error; the next
    // bytes read it again, whole. Only a finished line tells of a fault.
    if (!error.isEmpty() && !LineEndIn(text, log.TextLength(), to)) error.clear();
    reader.BuildTypeList();
    if (mapping->Changed()) return fcReplaced;
    FUnits = to;
    FCovered = BytesOf(text, to);
    Remember(mapping->Data(), FCovered);
    return fcAppended;
}
