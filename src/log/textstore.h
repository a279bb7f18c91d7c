// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "filemapping.h"

#include <QByteArray>
#include <QString>
#include <memory>

// How a trace's text is stored: Windows-1251 or UTF-8 bytes, or UTF-16 units
// (a big-endian file is turned little-endian once, in memory).
enum TTextEncoding { teAnsi, teUtf8, teUtf16 };

// A trace's text where it lies: in a read-only mapping of the file, or in
// bytes held in memory. The byte-order mark picks the encoding and is not
// part of the text. Positions count the encoding's units (bytes, or UTF-16
// units) from the text's start; line ends and NULs are left as they are in
// the file, for the reader and the accessors to deal with.
class TTextStore
{
public:
    TTextStore() = default;
    // The bytes of a whole file, held in memory.
    static TTextStore FromBytes(const QByteArray& bytes);
    // A mapped file, shared by the copies of the store.
    static TTextStore FromMapping(std::shared_ptr<const TFileMapping> mapping);
    // A new mapping of the same file, grown (its first units as they were):
    // units a big-endian text already had turned are taken over from the
    // earlier store, which is left empty, so only the new ones are turned.
    static TTextStore FromMapping(std::shared_ptr<const TFileMapping> mapping,
                                  TTextStore&& earlier);

    TTextEncoding Encoding() const { return FEncoding; }
    bool IsWide() const { return FEncoding == teUtf16; }
    // Units of text after the byte-order mark (an odd last byte of UTF-16 is dropped).
    qint64 Size() const { return FSize; }
    const uchar* Bytes() const { return FData; }
    const char16_t* Units() const { return reinterpret_cast<const char16_t*>(FData); }
    // The file's own bytes, its mark included, when the store maps a file;
    // else null. (A big-endian text's units are not the file's bytes.)
    const uchar* FileBytes() const { return FMapping ? FMapping->Data() : nullptr; }
    // The mapped file's size when it was mapped; -1 for bytes in memory.
    qint64 FileSize() const { return FMapping ? FMapping->Size() : -1; }
    // File offset of the first unit: the length of the byte-order mark.
    qint64 MarkBytes() const { return FMarkBytes; }
    // Whether the file was cut short while it was mapped (its lost part reads as NULs).
    bool Changed() const { return FMapping && FMapping->Changed(); }

    // The units from pos on, len of them, decoded as they stand.
    QString Decode(qint64 pos, qint64 len) const;

private:
    // Units from `turned` on are turned from the file's byte order (those
    // before are in FBytes already).
    void Detect(const uchar* data, qint64 size, qint64 turned = 0);

    std::shared_ptr<const TFileMapping> FMapping;
    QByteArray FBytes; // bytes held in memory, or the byte-swapped text of a big-endian file
    const uchar* FData = nullptr;
    qint64 FSize = 0;
    qint64 FMarkBytes = 0;
    TTextEncoding FEncoding = teAnsi;
};
