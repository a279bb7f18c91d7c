// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The trace format's rules written out the slow, obvious way, as a twin to
// check the reader against: the whole file decoded into one string, cut into
// lines, each line classified and split by the rules as they read. It shares
// no code with the reader: its own decoders, its own field splitting, its own
// integers, its own search.

#include <QCollator>
#include <QList>
#include <QString>
#include <QStringList>

namespace PlainTrace {

struct TPlainEvent
{
    QString Fields[8]; // EvtTime (cut to 19), EvtLevel, EvtType, ClassName, Method, ThreadID,
                       // EvtNum, SessionID
    qint32 ArgLen = 0;
    qint32 MsgLen = 0;
    QString Text;
    QString Arg;
    QString Msg;
    bool IsTable = false;
    qint32 Level = 1;
};

struct TPlainLog
{
    bool Undecodable = false; // invalid UTF-8 after a UTF-8 mark: nothing loaded
    bool FormatError = false;
    bool Unfinished = false; // the text ends in a header still being written
    bool Halted = false;     // a stop asked for ended the read before a header
    QList<TPlainEvent> Events;
    QStringList TypeList;
    QList<qint64> Progress;
};

// Windows-1251 from 0x80 to 0xBF (0x98 has no character and stands for itself);
// from 0xC0 on the letters А to я in order.
inline const char16_t Cp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

inline char16_t AnsiChar(uchar b)
{
    if (b < 0x80) return b;
    if (b >= 0xC0) return char16_t(0x0410 + (b - 0xC0));
    return Cp1251High[b - 0x80];
}

// Strict UTF-8, one character at a time; false at the first sequence that is
// not a well-formed character.
inline bool DecodeUtf8(const QByteArray& bytes, qsizetype from, QString& out)
{
    qsizetype i = from;
    const qsizetype n = bytes.size();
    while (i < n) {
        const uchar b = uchar(bytes[i]);
        char32_t c;
        int more;
        if (b < 0x80) {
            c = b;
            more = 0;
        } else if (b >= 0xC0 && b < 0xE0) {
            c = b & 0x1F;
            more = 1;
        } else if (b >= 0xE0 && b < 0xF0) {
            c = b & 0x0F;
            more = 2;
        } else if (b >= 0xF0 && b < 0xF8) {
            c = b & 0x07;
            more = 3;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n) return false;
            const uchar x = uchar(bytes[i + k]);
            if ((x & 0xC0) != 0x80) return false;
            c = (c << 6) | (x & 0x3F);
        }
        // The shortest form only, no surrogates, nothing past U+10FFFF.
        const char32_t least = more == 0 ? 0 : more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
        if (c >= 0x10000) {
            out.append(QChar(char16_t(0xD800 + ((c - 0x10000) >> 10))));
            out.append(QChar(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))));
        } else {
            out.append(QChar(char16_t(c)));
        }
        i += 1 + more;
    }
    return true;
}

// The file's bytes as text; false when a UTF-8 file is not UTF-8.
inline bool DecodeFile(const QByteArray& bytes, QString& text)
{
    text.clear();
    const auto at = [&](qsizetype i) { return uchar(bytes[i]); };
    const qsizetype n = bytes.size();
    if (n >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return DecodeUtf8(bytes, 3, text);
    if (n >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
        const bool little = at(0) == 0xFF;
        for (qsizetype i = 2; i + 1 < n; i += 2)
            text.append(QChar(little ? char16_t(at(i) | at(i + 1) << 8)
                                     : char16_t(at(i) << 8 | at(i + 1))));
        return true;
    }
    for (qsizetype i = 0; i < n; ++i)
        text.append(QChar(AnsiChar(at(i))));
    return true;
}

// Lines end at CR LF, CR or LF; the last counts without an end; a NUL ends
// the text.
inline QStringList CutLines(QString text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text = text.left(nul);
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

// A header line split at TABs; a field that starts with a quote runs to
// the next single quote (doubled quotes are one, TABs are part of it), and
// what follows its closing quote up to the next TAB is a field of its own.
inline QStringList SplitHeader(const QString& line)
{
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (;;) {
        if (i < n && line[i] == u'"') {
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (line[j] == u'"' && j + 1 < n && line[j + 1] == u'"') {
                    value.append(u'"');
                    j += 2;
                } else if (line[j] == u'"') {
                    closed = true;
                    break;
                } else {
                    value.append(line[j]);
                    ++j;
                }
            }
            fields.append(value);
            if (!closed) return fields; // swallowed the rest of the line
            i = j + 1;
            if (i == n) return fields;
            if (line[i] == u'\t') {
                ++i;
                continue;
            }
        }
        const qsizetype tab = line.indexOf(u'\t', i);
        if (tab < 0) {
            fields.append(line.mid(i));
            return fields;
        }
        fields.append(line.mid(i, tab - i));
        i = tab + 1;
    }
}

// Leading spaces, a sign, then decimal digits or hexadecimal ones after "$",
// "x", "X", "0x" or "0X"; anything else, or a value past 32 bits, gives def.
// A hexadecimal value is a 32-bit pattern ($FFFFFFFF is -1).
inline qint32 ReadInteger(const QString& text, qint32 def)
{
    QString s = text;
    while (s.startsWith(u' '))
        s.remove(0, 1);
    bool negative = false;
    if (s.startsWith(u'+') || s.startsWith(u'-')) {
        negative = s[0] == u'-';
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith(u"0x") || s.startsWith(u"0X")) {
        base = 16;
        s.remove(0, 2);
    } else if (s.startsWith(u'$') || s.startsWith(u'x') || s.startsWith(u'X')) {
        base = 16;
        s.remove(0, 1);
    }
    if (s.isEmpty()) return def;
    quint64 value = 0;
    for (const QChar c : s) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return def;
        value = value * quint64(base) + quint64(digit);
        if (value > 0xFFFFFFFFull) return def;
    }
    if (base == 16) {
        const quint32 pattern = quint32(value);
        return qint32(negative ? 0u - pattern : pattern);
    }
    if (negative) return value <= 0x80000000ull ? qint32(-qint64(value)) : def;
    return value <= 0x7FFFFFFFull ? qint32(value) : def;
}

inline qint32 NestLevel(const QString& line)
{
    QString s = line;
    s.remove(u' ');
    for (QChar& c : s)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    const QString marker = QStringLiteral("@nestlevel=");
    const qsizetype at = s.indexOf(marker);
    if (at < 0) return 1;
    const qsizetype from = at + marker.size();
    const qsizetype close = s.indexOf(u'@', from);
    return ReadInteger(close < 0 ? QString() : s.mid(from, close - from), 1);
}

// The substring of text from start (1-based) of length len, clamped.
inline QString Substring(const QString& text, qint64 start, qint64 len)
{
    if (start < 1) start = 1;
    if (start > text.size() || len < 0) return QString();
    return text.mid(start - 1, qMin<qint64>(len, text.size() - start + 1));
}

// stopAt: the progress report (a line number) at which a stop is asked for,
// 0 for before the first line, -1 for none. From then on the read goes on
// to the next header line and ends before it, whatever that line holds.
inline TPlainLog ReadTrace(const QByteArray& bytes, qint64 stopAt = -1)
{
    TPlainLog log;
    QString text;
    if (!DecodeFile(bytes, text)) {
        log.Undecodable = true;
        return log;
    }
    const QStringList lines = CutLines(text);
    TPlainEvent* current = nullptr;
    bool firstBody = false;
    bool halting = stopAt == 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.size() >= 25 && line[23] == u'\t') {
            if (halting) {
                log.Halted = true;
                break;
            }
            const QStringList f = SplitHeader(line);
            if (f.size() != 10) {
                // A header no line end follows anywhere in the file is one the
                // server is still writing: the load is unfinished, not wrong.
                const qsizetype nul = text.indexOf(QChar(0));
                const QString cut = nul >= 0 ? text.left(nul) : text;
                const QString rest = nul >= 0 ? text.mid(nul) : QString();
                const bool ended = i + 1 < lines.size() || cut.endsWith(u'\r') ||
                                   cut.endsWith(u'\n') || rest.contains(u'\r') ||
                                   rest.contains(u'\n');
                if (ended)
                    log.FormatError = true;
                else
                    log.Unfinished = true;
                break;
            }
            TPlainEvent e;
            for (int k = 0; k < 8; ++k)
                e.Fields[k] = f[k];
            e.Fields[0] = e.Fields[0].left(19);
            e.ArgLen = ReadInteger(f[8], 0);
            e.MsgLen = ReadInteger(f[9], 0);
            log.Events.append(e);
            current = &log.Events.last();
            firstBody = true;
        } else if (current) {
            if (line.contains(u"BusinessLog: Data from")) current->IsTable = true;
            current->Text += line + QStringLiteral("\r\n");
            if (firstBody) current->Level = NestLevel(line);
            firstBody = false;
        }
        if (i % 10000 == 0 && !halting) {
            log.Progress.append(i + 1);
            halting = i + 1 == stopAt;
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (TPlainEvent& e : log.Events) {
        e.Arg = Substring(e.Text, 1, e.ArgLen);
        e.Msg = Substring(e.Text, qint64(e.ArgLen) + 1, e.MsgLen);
        const QString type = e.Fields[2].isEmpty() ? QStringLiteral("<Empty>") : e.Fields[2];
        qsizetype k = 0;
        while (k < log.TypeList.size() && collator.compare(log.TypeList[k], type) < 0)
            ++k;
        if (k == log.TypeList.size() || collator.compare(log.TypeList[k], type) != 0)
            log.TypeList.insert(k, type);
    }
    return log;
}

// Whether needle occurs in text, the letters A to Z matched without regard
// to case (when fold is set), every other character exactly.
inline bool Contains(const QString& text, const QString& needle, bool fold = true)
{
    const auto low = [fold](QChar c) {
        return fold && c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
    };
    for (qsizetype at = 0; at + needle.size() <= text.size(); ++at) {
        qsizetype k = 0;
        while (k < needle.size() && low(text[at + k]) == low(needle[k]))
            ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

} // namespace PlainTrace
