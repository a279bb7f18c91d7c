#pragma once

#include "orvoevent.h"
#include "podbuffer.h"
#include "textstore.h"

#include <QString>
#include <QStringList>
#include <QStringView>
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

// All events of one trace file and the text they point into. Owns the
// events (EventList of the main window); lists of TOrvoEvent* borrowed from
// it stay valid until the log is destroyed.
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
    qint64 MsgLength(const TOrvoEvent& e) const { return MsgRange(e).second; }
    // Whether Msg holds the search's text, scanned where it is stored.
    bool MsgContains(const TOrvoEvent& e, const class TAsciiFoldSearch& search) const;

    // Header fields. EvtType and Method are interned and cheap; the others
    // are cut from the header line on each call (meant for visible rows).
    QString Field(const TOrvoEvent& e, THeaderField f) const;
    QString EvtTime(const TOrvoEvent& e) const { return Field(e, hfEvtTime); }
    QString EvtLevel(const TOrvoEvent& e) const { return Field(e, hfEvtLevel); }
    const QString& EvtType(const TOrvoEvent& e) const { return FTypes[e.TypeId]; }
    QString ClassName(const TOrvoEvent& e) const { return Field(e, hfClassName); }
    const QString& Method(const TOrvoEvent& e) const { return FMethods[e.MethodId]; }
    QString ThreadID(const TOrvoEvent& e) const { return Field(e, hfThreadID); }
    QString EvtNum(const TOrvoEvent& e) const { return Field(e, hfEvtNum); }
    QString SessionID(const TOrvoEvent& e) const { return Field(e, hfSessionID); }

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

    // The whole decoded text (line ends as CR LF): its length, and whether it
    // is held as UTF-16 or as Windows-1251 bytes.
    qint64 TextLength() const { return FText.Size(); }
    bool IsWide() const { return FText.IsWide(); }

private:
    friend class TTraceReader;

    // Start (absolute) and length of Arg and Msg.
    std::pair<qint64, qint64> ArgRange(const TOrvoEvent& e) const;
    std::pair<qint64, qint64> MsgRange(const TOrvoEvent& e) const;

    TTextStore FText;
    TPodBuffer<TOrvoEvent> FEvents;
    std::vector<QString> FTypes;
    std::vector<QString> FMethods;
    std::vector<int> FTypeGroup;
    QStringList FTypeList;
};
