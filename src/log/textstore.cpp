// SPDX-License-Identifier: GPL-3.0-or-later

#include "textstore.h"

#include "cp1251.h"
#include "textdecoder.h"

#include <cstring>

TTextStore TTextStore::FromBytes(const QByteArray& bytes)
{
    TTextStore store;
    store.FBytes = bytes;
    // Detect reads the store's own copy; for UTF-16 it may replace FBytes with the units it makes.
    store.Detect(reinterpret_cast<const uchar*>(store.FBytes.constData()), store.FBytes.size());
    return store;
}

TTextStore TTextStore::FromMapping(std::shared_ptr<const TFileMapping> mapping)
{
    TTextStore store;
    // The store holds the mapping, so FData stays valid as long as the store lives.
    store.FMapping = std::move(mapping);
    store.Detect(store.FMapping->Data(), store.FMapping->Size());
    return store;
}

TTextStore TTextStore::FromMapping(std::shared_ptr<const TFileMapping> mapping,
                                   TTextStore&& earlier)
{
    TTextStore store;
    store.FMapping = std::move(mapping);
    const uchar* data = store.FMapping->Data();
    const qint64 size = store.FMapping->Size();
    // turned counts units of the earlier store's swapped big-endian text that are reused: 1000
    // earlier units and 2402 new bytes give (2402 - 2) / 2 = 1200, so only units 1000 to 1199 are
    // swapped again.
    qint64 turned = 0;
    if (earlier.FMapping && earlier.FEncoding == teUtf16 && !earlier.FBytes.isEmpty() &&
        size >= 2 && data[0] == 0xFE && earlier.FSize <= (size - 2) / 2) {
        turned = earlier.FSize;
        store.FBytes = std::move(earlier.FBytes);
    }
    // earlier is emptied, so it no longer holds its mapping or the moved bytes.
    earlier = TTextStore();
    store.Detect(data, size, turned);
    return store;
}

void TTextStore::Detect(const uchar* data, qint64 size, qint64 turned)
{
    const auto starts = [&](const char* mark, qint64 n) {
        return size >= n && std::memcmp(data, mark, size_t(n)) == 0;
    };
    if (starts("\xEF\xBB\xBF", 3)) {
        FEncoding = teUtf8;
        FMarkBytes = 3;
    } else if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        FEncoding = teUtf16;
        FMarkBytes = 2;
    } else {
        // No mark means Windows-1251, decoded through Cp1251.
        FEncoding = teAnsi;
    }
    FData = data + FMarkBytes;
    FSize = size - FMarkBytes;
    if (FEncoding != teUtf16) return;
    // A trailing odd byte is dropped: 11 bytes after a 2-byte mark give 4 units.
    FSize /= 2;
    const bool bigEndian = data[0] == 0xFE;
    // Little-endian text at an aligned address is read in place, with no copy.
    if (!bigEndian && reinterpret_cast<uintptr_t>(FData) % alignof(char16_t) == 0) return;
    // Big-endian text (rare) is swapped once; text at an odd address (only
    // ever bytes in memory) is copied so that it can be read as units.
    // FBytes holds the file's bytes when the store was made from them.
    QByteArray units = turned > 0 ? std::move(FBytes) : QByteArray();
    // resize keeps the bytes already in the array, so the reused swapped prefix stays and the loop
    // starts at turned.
    units.resize(FSize * 2);
    char* o = units.data();
    for (qint64 i = turned; i < FSize; ++i) {
        o[2 * i] = char(FData[2 * i + (bigEndian ? 1 : 0)]);
        o[2 * i + 1] = char(FData[2 * i + (bigEndian ? 0 : 1)]);
    }
    // FBytes is replaced only after the loop, since FData may still point into the old FBytes
    // while units are copied.
    FBytes = std::move(units);
    FData = reinterpret_cast<const uchar*>(FBytes.constData());
}

QString TTextStore::Decode(qint64 pos, qint64 len) const
{
    // pos and len are in units; a length of zero or less gives an empty string.
    if (len <= 0) return {};
    switch (FEncoding) {
    case teAnsi:
        return Cp1251::Decode(FData + pos, len);
    case teUtf8:
        return TextDecoder::FromUtf8(FData + pos, len);
    case teUtf16:
        break;
    }
    return QString(reinterpret_cast<const QChar*>(Units() + pos), len);
}
