// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Substring search that folds only the Latin capitals A-Z to small letters,
// on both sides (or, with fold off, matches exactly); every other character
// must match exactly. Scans several gigabytes per second, so a search that
// misses can cross a whole trace.
class TAsciiFoldSearch
{
public:
    explicit TAsciiFoldSearch(QStringView needle, bool fold = true);

    bool IsEmpty() const { return FNeedle.isEmpty(); }
    // Whether the needle occurs in the text: UTF-16, or Windows-1251 bytes,
    // or UTF-8 bytes.
    bool In(QStringView text) const;
    bool In(const uchar* text, qint64 size) const;
    bool InUtf8(const uchar* text, qint64 size) const;
    // Where the needle first occurs in UTF-8 bytes, or -1; its length there.
    qint64 IndexInUtf8(const uchar* text, qint64 size) const;
    qint64 Utf8Size() const { return FUtf8.size(); }
    // The needle holds no line end and no half of a surrogate pair, so a
    // text's stored form (line ends as in the file, UTF-8) can be searched
    // instead of its decoded form with the same result.
    bool FitsStoredText() const { return FFitsStored; }

    static char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

private:
    bool MatchAt(const char16_t* p) const;
    bool MatchAt(const uchar* p, const QByteArray& needle) const;
    qint64 IndexInBytes(const uchar* p, qint64 size, const QByteArray& needle) const;
    bool InBytes(const uchar* p, qint64 size, const QByteArray& needle) const
    {
        return IndexInBytes(p, size, needle) >= 0;
    }

    char16_t FoldIf(char16_t c) const { return FFold ? Fold(c) : c; }

    QString FNeedle;       // folded
    QByteArray FBytes;     // the folded needle in Windows-1251
    bool FBytesOk = false; // every character of the needle has a byte
    QByteArray FUtf8;      // the folded needle in UTF-8
    bool FFitsStored = true;
    bool FFold = true;
    char16_t FFirst = 0;
    char16_t FLast = 0;
    bool FFirstIsLetter = false;
    bool FLastIsLetter = false;
};
