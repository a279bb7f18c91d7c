#pragma once

#include "cp1251.h"
#include "podbuffer.h"

#include <QString>

// The decoded text of a whole file, every line ending in CR LF. A file
// without a byte-order mark stays in its Windows-1251 bytes (one byte per
// character: half the memory, and scans cover twice the text per step);
// UTF-8 and UTF-16 files are held as UTF-16. Positions count characters
// either way.
class TTextStore
{
public:
    bool IsWide() const { return FWide; }
    void SetWide(bool wide) { FWide = wide; }
    qint64 Size() const { return FWide ? FUnits.Size() : FBytes.Size(); }

    // The characters from pos on, len of them, as text.
    QString Mid(qint64 pos, qint64 len) const;

    TPodBuffer<char16_t>& Units() { return FUnits; }
    TPodBuffer<uchar>& Bytes() { return FBytes; }
    const char16_t* UnitData() const { return FUnits.Data(); }
    const uchar* ByteData() const { return FBytes.Data(); }

    void Truncate(qint64 n)
    {
        FUnits.Truncate(n);
        FBytes.Truncate(n);
    }
    void Squeeze()
    {
        FUnits.Squeeze();
        FBytes.Squeeze();
    }

private:
    bool FWide = false;
    TPodBuffer<char16_t> FUnits;
    TPodBuffer<uchar> FBytes;
};

inline QString TTextStore::Mid(qint64 pos, qint64 len) const
{
    if (len <= 0) return {};
    if (FWide) return QString(reinterpret_cast<const QChar*>(FUnits.Data() + pos), len);
    return Cp1251::Decode(FBytes.Data() + pos, len);
}
