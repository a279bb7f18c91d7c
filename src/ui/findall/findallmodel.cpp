// SPDX-License-Identifier: GPL-3.0-or-later

#include "findallmodel.h"

#include "tabtext.h"

#include <QPoint>
#include <algorithm>

TFindAllModel::TFindAllModel(QObject* parent) : QAbstractTableModel(parent) {}

// The view is reset around the swap; the scratch room is made from the new matcher, which FindIn
// in HitLine needs. Swapping with an empty vector frees the old hits' memory, which clear would
// keep.
void TFindAllModel::Reset(const TEventLog* log, std::shared_ptr<const TEventMatcher> matcher)
{
    beginResetModel();
    FLog = log;
    FMatcher = std::move(matcher);
    FScratch = FMatcher ? std::make_unique<TEventMatcher::TScratch>(*FMatcher) : nullptr;
    std::vector<TFindHit>().swap(FHits);
    endResetModel();
}

void TFindAllModel::Append(const std::vector<TFindHit>& hits)
{
    if (hits.empty()) return;
    // The new rows run from the old count to the new count less one. Example: 10 hits plus 3 give
    // rows 10 to 12.
    beginInsertRows({}, int(FHits.size()), int(FHits.size() + hits.size() - 1));
    FHits.insert(FHits.end(), hits.begin(), hits.end());
    endInsertRows();
}

qsizetype TFindAllModel::EventAt(int row) const
{
    // Any row outside the hits, the -1 of an invalid index among them, gives -1.
    return row >= 0 && size_t(row) < FHits.size() ? qsizetype(FHits[size_t(row)].Event) : -1;
}

int TFindAllModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(FHits.size());
}

int TFindAllModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : fcCount;
}

QVariant TFindAllModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const names[] = {"№", "Время", "Поток", "Тип", "Метод", "Совпадение"};
    // The names follow the order of TColumn.
    return section >= 0 && section < fcCount ? QString::fromUtf8(names[section]) : QVariant();
}

std::pair<QString, std::pair<int, int>> TFindAllModel::HitLine(const TFindHit& hit) const
{
    // The field's text is read from the log anew and the hit found again each time, since a hit
    // holds only its event and field.
    const QString text =
        TEventMatcher::FieldText(*FLog, (*FLog)[qsizetype(hit.Event)], TFindField(hit.Field));
    auto [at, len] = FMatcher->FindIn(text, *FScratch);
    if (at < 0) at = len = 0; // the log changed under it: show the line's start
    qsizetype from = at, to = at + len;
    // The cut grows left at most LineContext characters, stopping at a line break, and the loop
    // below does the same to the right. Example: a hit at 500 of length 5 in a line starting at
    // 300 gives from 380 and to 625, unless the line ends sooner.
    while (from > 0 && at - from < LineContext && text[from - 1] != u'\n' &&
           text[from - 1] != u'\r')
        --from;
    while (to < text.size() && to - (at + len) < LineContext && text[to] != u'\r' &&
           text[to] != u'\n')
        ++to;
    QString line = text.mid(from, to - from);
    // A hit over a line end shows it as a space, the row keeping one line.
    for (QChar& c : line)
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    // The span is relative to the cut line, 120 in the example above.
    return {line, {int(at - from), int(len)}};
}

QString TFindAllModel::Text(int row, int column) const
{
    // row must be within the hits; data and RowsText check it before calling.
    const TFindHit& hit = FHits[size_t(row)];
    const TOrvoEvent& e = (*FLog)[qsizetype(hit.Event)];
    switch (column) {
    case fcEvtNum:
        return FLog->EvtNum(e);
    case fcTime:
        return FLog->EvtTime(e);
    case fcThread:
        return FLog->ThreadID(e);
    case fcType:
        return FLog->EvtType(e);
    case fcMethod:
        return FLog->Method(e);
    default:
        return HitLine(hit).first;
    }
}

QVariant TFindAllModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !FLog || size_t(index.row()) >= FHits.size()) return {};
    if (role == Qt::DisplayRole) return Text(index.row(), index.column());
    // The span comes from another HitLine call, so the line is cut twice for each painted cell.
    if (role == HitRole && index.column() == fcLine) {
        const auto span = HitLine(FHits[size_t(index.row())]).second;
        return QPoint(span.first, span.second);
    }
    if (role == Qt::TextAlignmentRole) {
        // Number and thread are right-aligned, as numbers.
        const bool number = index.column() == fcEvtNum || index.column() == fcThread;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QString TFindAllModel::RowsText(const QList<int>& rows) const
{
    TTabText text;
    for (const int row : rows) {
        // Rows out of range are skipped; the rest are copied in the order given.
        if (row < 0 || row >= rowCount()) continue;
        for (int c = 0; c < fcCount; ++c)
            text.AddCell(Text(row, c));
        text.EndRow();
    }
    return text.Take();
}

void TFindAllModel::sort(int column, Qt::SortOrder order)
{
    // Column -1, as the header sends while nothing is sorted, leaves the hits as they are.
    if (!FLog || column < 0 || column >= fcCount) return;
    beginResetModel();
    // Numbers by value before other texts; ties keep file order.
    struct TKey
    {
        bool Number;
        qint64 Value;
        QString Text;
        TFindHit Hit;
    };
    std::vector<TKey> keys;
    keys.reserve(FHits.size());
    for (size_t i = 0; i < FHits.size(); ++i) {
        const TOrvoEvent& e = (*FLog)[qsizetype(FHits[i].Event)];
        TKey k{false, 0, {}, FHits[i]};
        if (column == fcType) {
            k.Number = true;
            // Types sort by their group in the log's type list rather than by their text.
            k.Value = FLog->TypeGroup(e);
        } else {
            k.Text = column == fcMethod ? FLog->Method(e) : Text(int(i), column);
            // A number or thread that does not parse stays text and sorts after all those that do.
            if (column == fcEvtNum || column == fcThread) k.Value = k.Text.toLongLong(&k.Number);
        }
        keys.push_back(std::move(k));
    }
    // Numbers come first, then by value, then by text, and last by log position, so no two hits
    // tie and the result does not depend on std::sort being unstable.
    const auto less = [](const TKey& a, const TKey& b) {
        if (a.Number != b.Number) return a.Number;
        if (a.Number && a.Value != b.Value) return a.Value < b.Value;
        if (a.Text != b.Text) return a.Text < b.Text;
        return a.Hit.Event < b.Hit.Event;
    };
    std::sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
        // Descending reverses the whole order, so texts come before numbers and the log-position
        // tie-break runs backwards.
        return order == Qt::DescendingOrder ? less(b, a) : less(a, b);
    });
    for (size_t i = 0; i < keys.size(); ++i)
        FHits[i] = keys[i].Hit;
    endResetModel();
}
