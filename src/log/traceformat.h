#pragma once

#include <QString>
#include <QStringView>

// Small pieces of the trace format shared by the reader and the accessors.
namespace TraceFormat {

// A header line is at least 25 units long with a TAB as its 24th unit.
inline bool IsHeaderLine(const char16_t* line, qint64 len)
{
    return len >= 25 && line[23] == u'\t';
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
int SplitFields(QStringView line, TFieldSpan* spans, int maxFields);

// The value of a field.
QString FieldValue(QStringView line, const TFieldSpan& span);

// Reads a 32-bit integer: leading spaces, optional sign, then decimal digits
// or hexadecimal digits after "$", "x", "X", "0x" or "0X". Anything else,
// or a value that does not fit, gives the default.
qint32 ReadInt(QStringView text, qint32 def);

// The nesting level from an event's first body line: spaces removed and
// A-Z folded, the value between "@nestlevel=" and the next "@"; default 1.
qint32 ReadNestLevel(QStringView line);

} // namespace TraceFormat
