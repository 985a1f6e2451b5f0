/*
 * Finds one longest strictly increasing subsequence in O(n log n), by binary search over the best
 * run ends, then marks its members by following back links.
 */
#include "app/keyed_list_model.h"

namespace korvanta {

QList<bool> longestIncreasingRun(const QList<int> &values)
{
    const qsizetype n = values.size();
    QList<qsizetype> tailIndex;       // tailIndex[k]: last index of the best run of length k+1
    QList<qsizetype> previous(n, -1); // chain back through the run
    for (qsizetype i = 0; i < n; ++i) {
        // The lower bound keeps runs strict: for 2, 0, 1 tailIndex becomes [0], [1], then [1, 2],
        // marking values 0 and 1.
        auto it = std::lower_bound(tailIndex.begin(), tailIndex.end(), values[i],
                                   [&](qsizetype at, int value) { return values[at] < value; });
        const qsizetype length = it - tailIndex.begin();
        if (length > 0)
            previous[i] = tailIndex[length - 1];
        if (it == tailIndex.end())
            tailIndex.append(i);
        else
            *it = i;
    }
    QList<bool> member(n, false);
    for (qsizetype at = tailIndex.isEmpty() ? -1 : tailIndex.last(); at >= 0; at = previous[at])
        member[at] = true;
    return member;
}

} // namespace korvanta
