#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>

namespace korvanta {

/// Marks the members of one longest increasing subsequence of `values`:
/// those rows keep their places and everything else moves around them.
QList<bool> longestIncreasingRun(const QList<int> &values);

/// A list model whose rows each carry a stable key and which changes only by
/// row-level signals — removals, moves, insertions and data changes, never a
/// reset — so that a view keeps every row's delegate, with its state and its
/// animations, across reloads.
class KeyedListModel : public QAbstractListModel
{
protected:
    using QAbstractListModel::QAbstractListModel;

    /// Brings `rows` to `next`. `keyOf(row)` gives a row's key, `same(a, b)`
    /// tells rows that need no signal at all, and `replaceAt(i, wanted)`
    /// updates row `i`, whose key stays, to `wanted` (emitting dataChanged
    /// when it differs).
    ///
    /// Most reloads change a row or two, so only the window between the equal
    /// head and the equal tail is looked at. Inside it, leaving rows go first
    /// (one signal per contiguous run), rows on the longest run already in
    /// target order stay, and the others move: a row in the way of a staying
    /// one goes to the end of the window until its turn comes, so a row that
    /// moved down costs one move, not one per row it passed.
    template <typename Row, typename KeyOf, typename Same, typename ReplaceAt>
    void applyByKey(QList<Row> &rows, const QList<Row> &next, KeyOf keyOf, Same same, ReplaceAt replaceAt)
    {
        using Key = std::decay_t<decltype(keyOf(next.first()))>;

        const qsizetype common = std::min(rows.size(), next.size());
        qsizetype head = 0;
        while (head < common && same(rows[head], next[head]))
            ++head;
        qsizetype tail = 0;
        while (tail < common - head && same(rows[rows.size() - 1 - tail], next[next.size() - 1 - tail]))
            ++tail;
        const qsizetype nextEnd = next.size() - tail;
        if (head == rows.size() - tail && head == nextEnd)
            return;

        QHash<Key, qsizetype> target;
        target.reserve(nextEnd - head);
        for (qsizetype i = head; i < nextEnd; ++i)
            target.insert(keyOf(next[i]), i);

        for (qsizetype end = rows.size() - tail; end > head;) {
            if (target.contains(keyOf(rows[end - 1]))) {
                --end;
                continue;
            }
            qsizetype first = end - 1;
            while (first > head && !target.contains(keyOf(rows[first - 1])))
                --first;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            rows.remove(first, end - first);
            endRemoveRows();
            end = first;
        }

        const qsizetype windowEnd = rows.size() - tail;
        QList<int> targetOfRow;
        targetOfRow.reserve(windowEnd - head);
        for (qsizetype i = head; i < windowEnd; ++i)
            targetOfRow.append(static_cast<int>(target.value(keyOf(rows[i]))));
        const QList<bool> staying = longestIncreasingRun(targetOfRow);
        QSet<Key> stays;
        QSet<Key> present;
        for (qsizetype i = head; i < windowEnd; ++i) {
            present.insert(keyOf(rows[i]));
            if (staying[i - head])
                stays.insert(keyOf(rows[i]));
        }

        // Invariant: rows[head, i) equals next[head, i).
        for (qsizetype at = head; at < nextEnd; ++at) {
            const int i = static_cast<int>(at);
            const Row &wanted = next[at];
            const Key wantedKey = keyOf(wanted);
            const auto windowLast = [&] { return static_cast<int>(rows.size() - tail) - 1; };
            if (stays.contains(wantedKey)) {
                while (i <= windowLast() && keyOf(rows[i]) != wantedKey && !stays.contains(keyOf(rows[i]))) {
                    const int last = windowLast();
                    beginMoveRows({}, i, i, {}, last + 1);
                    rows.move(i, last);
                    endMoveRows();
                }
            }
            if (i <= windowLast() && keyOf(rows[i]) == wantedKey) {
                replaceAt(i, wanted);
                continue;
            }
            if (!present.contains(wantedKey)) {
                beginInsertRows({}, i, i);
                rows.insert(i, wanted);
                endInsertRows();
                continue;
            }
            // Moving rows wait near the end of the window; look there first.
            int from = -1;
            for (int j = windowLast(); j > i; --j) {
                if (keyOf(rows[j]) == wantedKey) {
                    from = j;
                    break;
                }
            }
            if (from < 0)
                continue; // cannot happen: every present key is at or after i
            beginMoveRows({}, from, from, {}, i);
            rows.move(from, i);
            endMoveRows();
            replaceAt(i, wanted);
        }
    }
};

} // namespace korvanta
