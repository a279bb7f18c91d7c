#pragma once

#include <QString>
#include <QStringView>

// Small pieces of the trace format shared by the reader and the accessors.
// They work on UTF-16 units (char16_t) and on Windows-1251 bytes (uchar)
// alike: every character that the format looks at is ASCII.
namespace TraceFormat {

// A header line is at least 25 characters long with a TAB as its 24th.
template <typename T> inline bool IsHeaderLine(const T* line, qint64 len)
{
    return len >= 25 && line[23] == '\t';
}

// One field of a header line: a span of the line, quoted when its value is
// the span with each doubled quote read as one.
struct TFieldSpan
{
    qint64 Start = 0;
    qint64 Len = 0;
    bool Quoted = false;
};

// Splits a header line at TABs (a field starting with a quote runs to its
// closing quote, TABs included). Fills at most maxFields spans and returns
// the number of fields, counting no further than maxFields + 1.
template <typename T> int SplitFields(const T* line, qint64 len, TFieldSpan* spans, int maxFields);
int SplitFields(QStringView line, TFieldSpan* spans, int maxFields);

// The value of a field.
QString FieldValue(QStringView line, const TFieldSpan& span);
// A quoted field's span as its value: each doubled quote read as one.
QString Unquote(QStringView raw);

// Reads a 32-bit integer: leading spaces, optional sign, then decimal digits
// or hexadecimal digits after "$", "x", "X", "0x" or "0X". Anything else,
// or a value that does not fit, gives the default.
template <typename T> qint32 ReadInt(const T* text, qint64 len, qint32 def);
qint32 ReadInt(QStringView text, qint32 def);

// The nesting level from an event's first body line: spaces removed and
// A-Z folded, the value between "@nestlevel=" and the next "@"; default 1.
template <typename T> qint32 ReadNestLevel(const T* line, qint64 len);
qint32 ReadNestLevel(QStringView line);

} // namespace TraceFormat
