// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "orvoevent.h"
#include "podbuffer.h"
#include "textstore.h"
#include "traceformat.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <vector>

// The header fields of an event, as stored in its header line.
enum THeaderField {
    hfEvtTime = 0,
    hfEvtLevel,
    hfEvtType,
    hfClassName,
    hfMethod,
    hfThreadID,
    hfEvtNum,
    hfSessionID,
    hfCount
};

// An event's text (TEventLog::Text) read where it is stored: one scan finds
// its length and where its breaks lie, and a piece is decoded only when it
// is asked for, so a text of many megabytes costs little until it is read.
// It keeps the store, so it stays valid once the log reads on or is gone.
class TEventText
{
public:
    TEventText() = default;

    // Units of the text, as Text() counts them.
    qint64 Size() const { return FSize; }
    // Text().mid(from, len), decoding only what it returns.
    QString Mid(qint64 from, qint64 len) const;
    // The text's CR, LF and U+2028 units, in order: where each lies and
    // which it is.
    qsizetype BreakCount() const { return qsizetype(FBreaks.size()); }
    qint64 BreakAt(qsizetype i) const { return FBreaks[size_t(i)] >> 2; }
    char16_t BreakUnit(qsizetype i) const;
    // Whether a U+2028 is among them.
    bool HasSeparators() const { return FSeparators; }
    // Where Arg and Msg lie in the text: start and length.
    std::pair<qint64, qint64> ArgSpan() const { return FArg; }
    std::pair<qint64, qint64> MsgSpan() const { return FMsg; }

private:
    friend class TEventLog;
    template <typename T, bool Utf8> void Scan(const T* text);
    template <typename T, bool Utf8> QString MidOf(const T* text, qint64 from, qint64 len) const;
    QString StoredText(qint64 pos, qint64 len) const;

    TTextStore FText;
    qint64 FBegin = 0, FEnd = 0; // the stored units read, up to a NUL
    qint64 FSize = 0;
    // FDirect: the stored units are the text's, one for one; else a line
    // end (CR, LF or CR LF) counts two units, CR LF. FConvert: the text
    // writes every line end CR LF and closes a last line that has none
    // (FClosed: those two units lie past the stored ones).
    bool FDirect = true;
    bool FConvert = false;
    bool FClosed = false;
    bool FSeparators = false;
    std::vector<qint64> FBreaks; // position << 2 | 0 (CR), 1 (LF), 2 (U+2028)
    // Where to start reading for a text position: (text position, stored
    // position) at the start of a character, a few thousand units apart.
    std::vector<std::pair<qint64, qint64>> FAnchors;
    std::pair<qint64, qint64> FArg{0, 0}, FMsg{0, 0};
};

// All events of one trace file and the text they point into (the file,
// mapped). Owns the events (EventList of the main window); lists of
// TOrvoEvent* borrowed from it stay valid until the log is destroyed or read
// on (TTraceFollower: its events may move then). An event's text is cut and
// decoded when it is asked for.
class TEventLog
{
public:
    TEventLog() = default;
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;
    TEventLog(TEventLog&&) noexcept = default;
    TEventLog& operator=(TEventLog&&) noexcept = default;

    qsizetype Count() const { return qsizetype(FEvents.Size()); }
    bool IsEmpty() const { return FEvents.Size() == 0; }
    TOrvoEvent& operator[](qsizetype i) { return FEvents[i]; }
    const TOrvoEvent& operator[](qsizetype i) const { return FEvents[i]; }
    TOrvoEvent* begin() { return FEvents.Data(); }
    TOrvoEvent* end() { return FEvents.Data() + FEvents.Size(); }
    const TOrvoEvent* begin() const { return FEvents.Data(); }
    const TOrvoEvent* end() const { return FEvents.Data() + FEvents.Size(); }

    // Body text and its two parts (clamped as the format requires).
    QString Text(const TOrvoEvent& e) const;
    QString Arg(const TOrvoEvent& e) const;
    QString Msg(const TOrvoEvent& e) const;
    // The text to read in pieces (the detail pane's, for events of megabytes).
    TEventText TextOf(const TOrvoEvent& e) const;
    // Whether Msg (or Arg) holds the search's text, scanned where it is stored.
    bool MsgContains(const TOrvoEvent& e, const class TAsciiFoldSearch& search) const;
    bool ArgContains(const TOrvoEvent& e, const class TAsciiFoldSearch& search) const;
    // Where Msg (or Arg) lies in the stored units (start, count) when those
    // units read as it, every line end CR LF as stored; else {-1, 0}, and
    // Msg() (or Arg()) is to be read instead.
    std::pair<qint64, qint64> StoredPart(const TOrvoEvent& e, bool arg) const;
    // A header field read afresh, past the cache: safe on any thread while
    // the log does not change.
    QString HeaderField(const TOrvoEvent& e, THeaderField f) const;

    // Header fields. EvtType and Method are interned and cheap; the others
    // are cut from the header line, which is split once for the last few
    // events asked about (a row paints its cells one after another).
    QString Field(const TOrvoEvent& e, THeaderField f) const;
    QString EvtTime(const TOrvoEvent& e) const { return Field(e, hfEvtTime); }
    // Header field 0 whole: the time stamp with all its fraction digits.
    QString TimeStamp(const TOrvoEvent& e) const;
    QString EvtLevel(const TOrvoEvent& e) const { return Field(e, hfEvtLevel); }
    const QString& EvtType(const TOrvoEvent& e) const { return FTypes[e.TypeId]; }
    QString ClassName(const TOrvoEvent& e) const { return Field(e, hfClassName); }
    const QString& Method(const TOrvoEvent& e) const { return FMethods[e.MethodId]; }
    QString ThreadID(const TOrvoEvent& e) const { return Field(e, hfThreadID); }
    QString EvtNum(const TOrvoEvent& e) const { return Field(e, hfEvtNum); }
    QString SessionID(const TOrvoEvent& e) const { return Field(e, hfSessionID); }

    // The stored units of an event's header line, HeaderLen() of them (T is
    // char16_t when IsWide(), else uchar), for scans that read it in place.
    template <typename T> const T* HeaderUnits(const TOrvoEvent& e) const
    {
        return reinterpret_cast<const T*>(FText.Bytes()) + e.HeaderPos;
    }

    // Distinct exact spellings of Method, indexed by TOrvoEvent::MethodId.
    const std::vector<QString>& Methods() const { return FMethods; }

    // The type list: distinct types ignoring case by the locale's collation,
    // first spelling kept, "<Empty>" for the empty type, sorted.
    const QStringList& TypeList() const { return FTypeList; }
    // Index into TypeList() of an event's type.
    int TypeGroup(const TOrvoEvent& e) const { return FTypeGroup[e.TypeId]; }
    // For each entry of TypeList(): whether it equals (ignoring case by the
    // locale's collation) one of the given texts. Filtering is then a
    // look-up per event: picked = result[TypeGroup(e)].
    std::vector<bool> GroupsMatching(const QStringList& texts) const;

    // The stored text that was read (up to a NUL or a format error), in the
    // units of its encoding: UTF-16 units, or Windows-1251 or UTF-8 bytes.
    qint64 TextLength() const { return FTextEnd; }
    bool IsWide() const { return FText.IsWide(); }
    TTextEncoding Encoding() const { return FText.Encoding(); }
    const TTextStore& Store() const { return FText; }
    // Whether the file was cut short while it was open: what was lost reads
    // as NULs, so texts read since may be incomplete.
    bool FileChanged() const { return FText.Changed(); }

private:
    friend class TTraceReader;

    struct TFieldCache
    {
        qint64 Index = -1;
        std::array<TraceFormat::TFieldSpan, 10> Spans;
        std::array<QString, hfCount> Values;
        quint32 Decoded = 0; // a bit per field of Values
    };

    qint64 Index(const TOrvoEvent& e) const { return &e - FEvents.Data(); }
    // Where the event's body lines end: at the next header, or the text's end.
    qint64 TextEnd(const TOrvoEvent& e) const;
    // The stored units are the text's units one for one.
    bool Direct(const TOrvoEvent& e) const { return e.CrLfOnly && FText.Encoding() != teUtf8; }
    // Start (relative to Text) and length of Arg and Msg, given Text's length.
    static std::pair<qint64, qint64> ArgRange(const TOrvoEvent& e, qint64 textLen);
    static std::pair<qint64, qint64> MsgRange(const TOrvoEvent& e, qint64 textLen);
    // Stored units of the text units [from, to) of an event's text: those
    // wholly inside (a line end counts two units, a surrogate pair two);
    // exact tells whether they are all of [from, to) (clamped to the text).
    std::pair<qint64, qint64> StoredSpan(const TOrvoEvent& e, qint64 from, qint64 to,
                                         bool* exact = nullptr) const;
    TFieldCache& FieldsOf(const TOrvoEvent& e) const;
    // Stored units of Arg or Msg, those wholly inside.
    std::pair<qint64, qint64> StoredUnits(const TOrvoEvent& e, bool arg) const;
    bool PartContains(const TOrvoEvent& e, const TAsciiFoldSearch& search, bool arg) const;
    // UTF-8 text: whether the search's first occurrence after the text unit
    // from ends at or before the unit to; first is the text's first
    // occurrence (bytes from the text's start).
    bool Utf8SpanHolds(const TOrvoEvent& e, qint64 from, qint64 to, const TAsciiFoldSearch& search,
                       qint64 first) const;

    TTextStore FText;
    qint64 FTextEnd = 0;
    TPodBuffer<TOrvoEvent> FEvents;
    std::vector<QString> FTypes;
    std::vector<QString> FMethods;
    std::vector<int> FTypeGroup;
    QStringList FTypeList;
    mutable std::array<TFieldCache, 4> FFieldCache;
    mutable int FFieldCacheNext = 0;
};
