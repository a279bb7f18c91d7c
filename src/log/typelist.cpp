// SPDX-License-Identifier: GPL-3.0-or-later

#include "typelist.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>
#include <functional>

namespace {

const QString EmptyTypeText = QStringLiteral("<Empty>");

} // namespace

// Sorts the distinct spellings once: in order of first appearance, stably by
// the collation, so that of the spellings that compare equal (letter case
// ignored) the first met comes first and names the group.
void BuildTypeList(const std::vector<QString>& types, QStringList& list, std::vector<int>& group)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> texts;
    texts.reserve(types.size());
    for (const QString& t : types)
        texts.push_back(t.isEmpty() ? EmptyTypeText : t);
    std::vector<quint32> order(types.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    std::function<int(quint32, quint32)> compare;
    std::vector<QCollatorSortKey> keys;
    // Sort keys are much faster to compare, but only ICU's fold letter case;
    // the C locale's are the plain text. Qt 6.4's keys on Windows are no use:
    // it takes the key's length in bytes for a length in UTF-16 units, leaving
    // half of each key unwritten, and compares the bytes as units.
#if defined(Q_OS_WIN)
    const bool useKeys = false;
#else
    const bool useKeys =
        collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("A"))) == 0;
#endif
    if (useKeys) {
        keys.reserve(texts.size());
        for (const QString& t : texts)
            keys.push_back(collator.sortKey(t));
        compare = [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]); };
    } else {
        compare = [&](quint32 a, quint32 b) { return collator.compare(texts[a], texts[b]); };
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](quint32 a, quint32 b) { return compare(a, b) < 0; });
    list.clear();
    group.assign(types.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
        const quint32 i = order[k];
        if (k == 0 || compare(order[k - 1], i) != 0) list.append(texts[i]);
        group[i] = int(list.size() - 1);
    }
}
