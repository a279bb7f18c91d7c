// SPDX-License-Identifier: GPL-3.0-or-later

#include "callclock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

template <typename T> bool Digits(const T* s, int n, int& value)
{
    value = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned c = unsigned(s[i]);
        if (c < '0' || c > '9') return false;
        value = value * 10 + int(c - '0');
    }
    return true;
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : Days[m - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

namespace {

// The stamp's first 19 characters, to the second, in ms since the epoch.
template <typename T> std::optional<qint64> ParseSeconds(const T* s)
{
    int y, mo, d, h, mi, sec;
    const auto is = [&](int at, char c) { return unsigned(s[at]) == unsigned(uchar(c)); };
    if (is(4, '-') && is(7, '-')) {
        if (!Digits(s, 4, y) || !Digits(s + 5, 2, mo) || !Digits(s + 8, 2, d)) return std::nullopt;
    } else if (is(2, '.') && is(5, '.')) {
        if (!Digits(s, 2, d) || !Digits(s + 3, 2, mo) || !Digits(s + 6, 4, y)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!is(10, ' ') || !is(13, ':') || !is(16, ':') || !Digits(s + 11, 2, h) ||
        !Digits(s + 14, 2, mi) || !Digits(s + 17, 2, sec))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    return ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * qint64(60000) + sec * 1000;
}

// The milliseconds of what follows the seconds, or -1 when it is no fraction.
template <typename T> int ParseFraction(const T* s, qint64 len)
{
    if (len == 19) return 0;
    const qint64 digits = len - 20;
    if (!(s[19] == '.' || s[19] == ',') || digits < 1 || digits > 7) return -1;
    int fraction;
    if (!Digits(s + 20, int(digits), fraction)) return -1;
    // Milliseconds: the first three digits, padded.
    for (qint64 i = digits; i < 3; ++i)
        fraction *= 10;
    for (qint64 i = 3; i < digits; ++i)
        fraction /= 10;
    return fraction;
}

} // namespace

template <typename T> std::optional<qint64> ParseEventTime(const T* s, qint64 len)
{
    if (len < 19) return std::nullopt;
    const std::optional<qint64> seconds = ParseSeconds(s);
    const int ms = seconds ? ParseFraction(s, len) : -1;
    if (ms < 0) return std::nullopt;
    return *seconds + ms;
}

template <typename T> std::optional<qint64> TTimeReader<T>::Read(const T* s, qint64 len)
{
    if (len < 19) return std::nullopt;
    // Neighbouring events mostly share their second.
    if (!FKnown || std::memcmp(s, FLast.data(), sizeof(FLast)) != 0) {
        std::memcpy(FLast.data(), s, sizeof(FLast));
        FKnown = true;
        FSeconds = ParseSeconds(s);
    }
    const int ms = FSeconds ? ParseFraction(s, len) : -1;
    if (ms < 0) return std::nullopt;
    return *FSeconds + ms;
}

template class TTimeReader<char16_t>;
template class TTimeReader<uchar>;

template std::optional<qint64> ParseEventTime(const char16_t*, qint64);
template std::optional<qint64> ParseEventTime(const uchar*, qint64);

std::optional<qint64> ParseEventTime(QStringView s)
{
    return ParseEventTime(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

inline void TCallClock::SetTime(quint32 i, qint64 time)
{
    const qint64 biased = time - Epoch + Bias;
    if (biased > qint64(Aside) && biased <= MaxTime) [[likely]] {
        FSlots[i].Time = quint64(biased);
    } else {
        FSlots[i].Time = Aside;
        FTimesAside[i] = time;
    }
}

inline void TCallClock::SetDuration(quint32 i, qint64 end)
{
    TSlot& slot = FSlots[i];
    if (slot.Duration == Aside) [[unlikely]]
        FDurationsAside.erase(i);
    slot.Duration = NoDuration;
    qint64 d;
    const quint64 from = slot.Time, to = FSlots[size_t(end)].Time;
    if (from > Aside && to > Aside) [[likely]] {
        d = qint64(to) - qint64(from); // both biased alike
    } else {
        const std::optional<qint64> t0 = Time(i), t1 = Time(end);
        if (!t0 || !t1) return;
        d = *t1 - *t0;
    }
    // A clock that went back gives no duration rather than a huge one.
    if (d < 0) return;
    if (d + 2 <= MaxDuration) [[likely]] {
        slot.Duration = quint64(d + 2);
    } else {
        slot.Duration = Aside;
        FDurationsAside[i] = d;
    }
}

void TCallClock::Add(std::optional<qint64> time, quint32 thread, qint32 level, bool warning)
{
    const qsizetype index = FCount++;
    // Reset in place: the list of ended calls keeps its room.
    FUndo.SlotsBefore = FSlots.size();
    FUndo.Thread = -1;
    FUndo.LastBefore = -1;
    if (FSlots.empty()) {
        // Events before the first time have none and end no timed call: they
        // take no room (and are on no timeline, so their warnings do not matter).
        if (!time) return;
        FSlots.reserve(size_t(index) + 1);
        FSlots.assign(size_t(index), TSlot{NoTime, NoDuration, false});
    }
    FSlots.push_back({NoTime, NoDuration, warning});
    if (time) SetTime(quint32(index), *time);
    if (thread >= FThreads.size()) FThreads.resize(size_t(thread) + 1);
    TThread& t = FThreads[thread];
    FUndo.Thread = thread;
    FUndo.LastBefore = t.Last;
    FUndo.DepthBefore = t.Depth;
    // The open calls' levels rise, so those this event ends lie on top. An
    // event without a time ends them all the same: their durations are unknown.
    size_t depth = t.Depth;
    while (depth > 0 && t.Open[depth - 1].Level >= level) {
        --depth;
        SetDuration(t.Open[depth].Index, index);
    }
    const TOpenCall call{quint32(index), level};
    if (depth < t.Open.size()) {
        FUndo.Overwritten = t.Open[depth];
        t.Open[depth] = call;
    } else {
        t.Open.push_back(call);
    }
    t.Depth = depth + 1;
    t.Last = index;
}

void TCallClock::DropLast()
{
    if (FCount == 0) return;
    --FCount;
    if (FUndo.Thread >= 0) {
        TThread& t = FThreads[size_t(FUndo.Thread)];
        // The calls it ended lie where they were, but for the one its own
        // entry took the place of.
        if (t.Depth - 1 < FUndo.DepthBefore) t.Open[t.Depth - 1] = FUndo.Overwritten;
        t.Depth = FUndo.DepthBefore;
        t.Last = FUndo.LastBefore;
    }
    for (size_t i = FUndo.SlotsBefore; i < FSlots.size(); ++i) {
        FTimesAside.erase(quint32(i));
        FDurationsAside.erase(quint32(i));
    }
    FSlots.resize(FUndo.SlotsBefore);
    FUndo = TUndo{};
}

void TCallClock::Settle()
{
    for (const TThread& t : FThreads)
        for (size_t k = 0; k < t.Depth; ++k)
            SetDuration(t.Open[k].Index, t.Last);
}

std::vector<quint32> TCallClock::OpenCalls() const
{
    std::vector<quint32> open;
    for (const TThread& t : FThreads)
        for (size_t k = 0; k < t.Depth; ++k)
            open.push_back(t.Open[k].Index);
    std::sort(open.begin(), open.end());
    return open;
}

qint64 TCallClock::TimeAside(qsizetype i) const
{
    return FTimesAside.at(quint32(i));
}

qint64 TCallClock::DurationAside(qsizetype i) const
{
    return FDurationsAside.at(quint32(i));
}

qint64 TCallClock::Bytes() const
{
    // A node of a map: the pair, a hash link and the allocator's header.
    constexpr qint64 Node = sizeof(std::pair<quint32, qint64>) + 2 * sizeof(void*);
    return qint64(FSlots.size() * sizeof(TSlot)) +
           qint64(FTimesAside.size() + FDurationsAside.size()) * Node;
}

QString DurationText(qint64 ms)
{
    if (ms < 10000) {
        // Thousands set apart by a no-break space.
        QString digits = QString::number(ms);
        if (digits.size() > 3) digits.insert(digits.size() - 3, QChar(0x00A0));
        return digits + QStringLiteral("\u00A0мс");
    }
    if (ms < 60000) return QStringLiteral("%1,%2\u00A0с").arg(ms / 1000).arg(ms / 100 % 10);
    if (ms < 3600000)
        return QStringLiteral("%1\u00A0мин %2\u00A0с")
            .arg(ms / 60000)
            .arg(ms / 1000 % 60, 2, 10, QChar('0'));
    return QStringLiteral("%1\u00A0ч %2\u00A0мин")
        .arg(ms / 3600000)
        .arg(ms / 60000 % 60, 2, 10, QChar('0'));
}
