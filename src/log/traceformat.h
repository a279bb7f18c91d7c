// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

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

// The cut of a line that holds no quote: its fields are the runs between
// TABs. Fed the line's TABs in order, then its end; keeps the first Max
// spans and counts every field. The fast paths that find TABs many at a
// time (SplitFields, the reader's line pass) all cut through it.
struct TPlainCut
{
    TFieldSpan* Spans;
    int Max;
    int Count = 0;
    qint64 Start = 0;

    void Tab(qint64 at)
    {
        if (Count < Max) Spans[Count] = {Start, at - Start, false};
        ++Count;
        Start = at + 1;
    }
    // The TABs of a block of units that starts at base, one bit a unit.
    void Tabs(unsigned bits, qint64 base)
    {
        for (; bits; bits &= bits - 1)
            Tab(base + std::countr_zero(bits));
    }
    int End(qint64 len)
    {
        Tab(len);
        return Count;
    }
};

// Splits a header line at TABs (a field starting with a quote runs to its
// closing quote, TABs included). Fills at most maxFields spans and returns
// the number of fields, counting no further than maxFields + 1. A line
// without a quote is cut by TPlainCut, found a vector at a time.
template <typename T> int SplitFields(const T* line, qint64 len, TFieldSpan* spans, int maxFields);
int SplitFields(QStringView line, TFieldSpan* spans, int maxFields);

// A field's value as units: the span itself, or, for a quoted field that
// holds a doubled quote, its units with each doubled quote read as one (kept
// in buffer). The one reader of quoted fields.
template <typename T>
std::basic_string_view<T> Undoubled(std::basic_string_view<T> raw, std::basic_string<T>& buffer);

template <typename T>
inline std::basic_string_view<T> FieldUnits(const T* line, const TFieldSpan& span,
                                            std::basic_string<T>& buffer)
{
    const std::basic_string_view<T> raw(line + span.Start, size_t(span.Len));
    return span.Quoted ? Undoubled(raw, buffer) : raw;
}

// Who is one thread (or one session): the field's value as stored units,
// up to a NUL (a file cut short under its mapping reads as zeros; the
// decoded value ends there too), as bytes. Durations, the thread and session
// filter and the slowest calls all tell threads apart by it.
template <typename T>
std::string_view FieldKey(const T* line, const TFieldSpan& span, std::basic_string<T>& buffer)
{
    std::basic_string_view<T> value = FieldUnits(line, span, buffer);
    value = value.substr(0, std::min(value.size(), value.find(T(0))));
    return {reinterpret_cast<const char*>(value.data()), value.size() * sizeof(T)};
}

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
