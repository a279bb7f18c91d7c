// SPDX-License-Identifier: GPL-3.0-or-later

#include "slowcallsmodel.h"

#include "eventlog.h"
#include "tabtext.h"

#include <QCollator>
#include <QDateTime>
#include <algorithm>
#include <numeric>

namespace {

// Each enum follows the order of its view's columns and of headerData's name lists; the last value
// is the column count.
enum TCallColumn { ccDuration, ccTime, ccType, ccMethod, ccThread, ccEvtNum, ccCount };
enum TMethodColumn { mcMethod, mcCalls, mcTotal, mcLongest, mcMean, mcUntimed, mcCount };

// An event with no time gives empty text; times are shown in UTC, to the millisecond.
QString TimeText(std::optional<qint64> ms)
{
    if (!ms) return {};
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A sort key that keeps the text's order for numbers; other texts after all
// numbers (told apart by the text itself).
struct TNumberKey
{
    // False when the text does not parse as a 64-bit integer; Value is then 0.
    bool Number = false;
    qint64 Value = 0;
};

// "42" gives {true, 42}; "12a" gives {false, 0}.
TNumberKey NumberKey(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return {ok, v};
}

// The rank of each method's spelling in the locale's order.
std::vector<quint32> MethodRanks(const std::vector<QString>& methods)
{
    // The indexes 0..n-1 are sorted by their method's text under QCollator; the stable sort keeps
    // equal spellings in index order.
    std::vector<quint32> order(methods.size());
    std::iota(order.begin(), order.end(), 0u);
    QCollator collator;
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        return collator.compare(methods[a], methods[b]) < 0;
    });
    std::vector<quint32> rank(methods.size());
    // Inverts the order: methods {"c", "a", "b"} sort to order {1, 2, 0}, giving rank {2, 0, 1}.
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i]] = quint32(i);
    return rank;
}

} // namespace

TSlowCallsModel::TSlowCallsModel(TView view, const TEventLog& log, const TCallClock& clock,
                                 QObject* parent)
    : QAbstractTableModel(parent), FView(view), FLog(log), FClock(clock)
{
    // All types start picked, so the rows are built and sorted from construction on.
    SetTypes({});
}

bool TSlowCallsModel::Picked(qsizetype event) const
{
    // FPicked is indexed by the event's type group, so a non-empty list needs an entry for every
    // group.
    return FPicked.empty() || FPicked[size_t(FLog.TypeGroup(FLog[event]))];
}

void TSlowCallsModel::SetTypes(const std::vector<bool>& picked)
{
    beginResetModel();
    FPicked = picked;
    FCalls.clear();
    FMethods.clear();
    if (FView == svCalls) {
        // Only events that both the clock and the log cover, and that have a duration, become
        // rows.
        for (qsizetype i = 0; i < FClock.Count() && i < FLog.Count(); ++i)
            if (FClock.Duration(i) && Picked(i)) FCalls.push_back(quint32(i));
    } else {
        FMethods = SumByMethod(FClock, [&](qsizetype i) {
            // Calls of types not picked are summed under no method.
            return Picked(i) ? FLog[i].MethodId : quint32(FLog.Methods().size());
        });
        // Drops the bucket of unpicked calls, whose id is one past the last method, so that only
        // real methods remain.
        std::erase_if(FMethods,
                      [&](const TMethodTimes& m) { return m.Method >= FLog.Methods().size(); });
    }
    endResetModel();
    // Called after the reset is closed, because sort opens a reset of its own. The default order
    // puts the longest call or the largest total first.
    sort(FView == svCalls ? int(ccDuration) : int(mcTotal), Qt::DescendingOrder);
}

qsizetype TSlowCallsModel::EventAt(int row) const
{
    // -1 stands for no event.
    if (row < 0 || row >= rowCount()) return -1;
    return FView == svCalls ? qsizetype(FCalls[size_t(row)]) : FMethods[size_t(row)].LongestEvent;
}

int TSlowCallsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return int(FView == svCalls ? FCalls.size() : FMethods.size());
}

int TSlowCallsModel::columnCount(const QModelIndex& parent) const
{
    // Child indexes have no columns, as in rowCount.
    return parent.isValid() ? 0 : FView == svCalls ? int(ccCount) : int(mcCount);
}

QVariant TSlowCallsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList calls = {"Длительность", "Время", "Тип", "Метод", "TID", "Номер"};
    static const QStringList methods = {"Метод",       "Вызовов",   "Всего",
                                        "Дольше всех", "В среднем", "Без длительности"};
    const QStringList& names = FView == svCalls ? calls : methods;
    // A section past the list gives an empty QVariant.
    return section >= 0 && section < names.size() ? names[section] : QVariant();
}

QString TSlowCallsModel::Text(int row, int column) const
{
    if (FView == svCalls) {
        const qsizetype i = FCalls[size_t(row)];
        const TOrvoEvent& e = FLog[i];
        switch (column) {
        case ccDuration:
            // Dereferenced without a check because SetTypes keeps only calls whose duration is
            // set.
            return DurationText(*FClock.Duration(i));
        case ccTime:
            return TimeText(FClock.Time(i));
        case ccType:
            return FLog.EvtType(e);
        case ccMethod:
            return FLog.Method(e);
        case ccThread:
            return FLog.ThreadID(e);
        case ccEvtNum:
            return FLog.EvtNum(e);
        }
        return {};
    }
    const TMethodTimes& m = FMethods[size_t(row)];
    // With a Count of zero, the three duration columns are left blank rather than shown as zero.
    if (m.Count == 0 && (column == mcTotal || column == mcLongest || column == mcMean)) return {};
    switch (column) {
    case mcMethod:
        return FLog.Methods()[m.Method];
    case mcCalls:
        return QString::number(m.Count);
    case mcUntimed:
        return QString::number(m.Untimed);
    case mcTotal:
        return DurationText(m.Total);
    case mcLongest:
        return DurationText(m.Longest);
    case mcMean:
        // Rounds to the nearest whole unit by adding 0.5 and truncating: a mean of 2.5 gives 3,
        // and 2.4 gives 2.
        return DurationText(qint64(m.Mean() + 0.5));
    }
    return {};
}

QVariant TSlowCallsModel::data(const QModelIndex& index, int role) const
{
    // A row past the end, such as one from a stale index, gives no data.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        const bool number =
            FView == svCalls ? index.column() == ccDuration : index.column() != mcMethod;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QString TSlowCallsModel::RowsText(const QList<int>& rows) const
{
    TTabText text;
    for (const int row : rows) {
        // Rows out of range are skipped, so a stale list copies only the rows that exist.
        if (row < 0 || row >= rowCount()) continue;
        for (int c = 0; c < columnCount(); ++c)
            text.AddCell(Text(row, c));
        text.EndRow();
    }
    return text.Take();
}

void TSlowCallsModel::sort(int column, Qt::SortOrder order)
{
    const bool down = order == Qt::DescendingOrder;
    // The whole table is reset rather than moved row by row, so views reload every row and drop
    // their selection.
    beginResetModel();
    if (FView == svMethods) {
        const std::vector<quint32> rank = MethodRanks(FLog.Methods());
        // Each method column maps to a double so one comparator serves them all; mcMean falls to
        // the default case.
        const auto key = [&](const TMethodTimes& m) -> double {
            switch (column) {
            case mcMethod:
                // Method names sort by their collator rank, not by raw code points.
                return rank[m.Method];
            case mcCalls:
                return double(m.Count);
            case mcTotal:
                return double(m.Total);
            case mcLongest:
                return double(m.Longest);
            case mcUntimed:
                return double(m.Untimed);
            default:
                return m.Mean();
            }
        };
        // The stable sort keeps the previous order among equal keys; the key is recomputed on each
        // comparison.
        std::stable_sort(FMethods.begin(), FMethods.end(),
                         [&](const TMethodTimes& a, const TMethodTimes& b) {
                             return down ? key(a) > key(b) : key(a) < key(b);
                         });
    } else if (column == ccThread || column == ccEvtNum) {
        // Thread IDs and event numbers are texts, so numeric ones are ordered by value rather than
        // by spelling.
        const THeaderField field = column == ccThread ? hfThreadID : hfEvtNum;
        std::vector<std::pair<TNumberKey, quint32>> keys;
        keys.reserve(FCalls.size());
        for (const quint32 i : FCalls)
            keys.push_back({NumberKey(FLog.Field(FLog[i], field)), i});
        const auto less = [&](const auto& a, const auto& b) {
            // In ascending order numbers come before other texts: "10", "x" and "9" sort as 9, 10,
            // x, and descending gives x, 10, 9.
            if (a.first.Number != b.first.Number) return a.first.Number;
            if (a.first.Number) return a.first.Value < b.first.Value;
            // Texts that are not numbers compare as plain QStrings.
            return FLog.Field(FLog[a.second], field) < FLog.Field(FLog[b.second], field);
        };
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            // Descending swaps the arguments instead of negating, so equal keys still keep their
            // order.
            return down ? less(b, a) : less(a, b);
        });
        for (size_t k = 0; k < keys.size(); ++k)
            FCalls[k] = keys[k].second;
    } else {
        // One 64-bit key a row, the event's index breaking ties in file order.
        const std::vector<quint32> rank =
            column == ccMethod ? MethodRanks(FLog.Methods()) : std::vector<quint32>();
        std::vector<std::pair<qint64, quint32>> keys;
        keys.reserve(FCalls.size());
        for (const quint32 i : FCalls) {
            qint64 k = 0;
            switch (column) {
            case ccDuration:
                k = *FClock.Duration(i);
                break;
            case ccTime:
                // An event with no time sorts as 0, among the earliest in ascending order.
                k = FClock.Time(i).value_or(0);
                break;
            case ccType:
                // The type column sorts by type group number, not by the type's text.
                k = FLog.TypeGroup(FLog[i]);
                break;
            default:
                // The method column sorts by its collator rank.
                k = rank[FLog[i].MethodId];
            }
            keys.push_back({k, i});
        }
        std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            // Ties go by event index, ascending in both directions, so equal keys stay in file
            // order and std::sort gives the same result on every run.
            if (a.first != b.first) return down ? a.first > b.first : a.first < b.first;
            return a.second < b.second;
        });
        for (size_t k = 0; k < keys.size(); ++k)
            FCalls[k] = keys[k].second;
    }
    endResetModel();
}
