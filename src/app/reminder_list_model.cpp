#include "app/reminder_list_model.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcListModel, "korvanta.app.listmodel")

namespace korvanta {

namespace {

/// Marks the members of one longest increasing subsequence of `values`:
/// those rows keep their places and everything else moves around them.
QList<bool> longestIncreasingRun(const QList<int> &values)
{
    const qsizetype n = values.size();
    QList<qsizetype> tailIndex;       // tailIndex[k]: last index of the best run of length k+1
    QList<qsizetype> previous(n, -1); // chain back through the run
    for (qsizetype i = 0; i < n; ++i) {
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

QVariant optionalText(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

ReminderListModel::ReminderListModel(QObject *parent) : QAbstractListModel(parent) {}

int ReminderListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ReminderListModel::data(const QModelIndex &index, int role) const
{
    if (!hasIndex(index.row(), index.column(), index.parent()))
        return {};
    const Reminder &r = _rows.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case SyncIdRole: return r.syncId;
    case Qt::DisplayRole:
    case TextRole: return r.text;
    case OriginRole: return optionalText(r.origin);
    case OriginUrlRole: return optionalText(r.originUrl);
    case DueAtRole: return r.dueAt;
    case StatusRole: return name(r.status);
    case NextNagAtRole: return r.nextNagAt ? QVariant(*r.nextNagAt) : QVariant();
    case NagCountRole: return r.nagCount;
    case CreatedAtRole: return r.createdAt;
    case UpdatedAtRole: return r.updatedAt;
    case DirtyRole: return r.dirty;
    default:
        // Views ask for the standard roles they know; only a role of ours
        // that is missing here is a mistake worth a line.
        if (role >= Qt::UserRole)
            qCWarning(lcListModel) << "unknown role" << role;
        return {};
    }
}

QHash<int, QByteArray> ReminderListModel::roleNames() const
{
    return {
        {IdRole, "reminderId"},       {SyncIdRole, "syncId"},       {TextRole, "text"},
        {OriginRole, "origin"},       {OriginUrlRole, "originUrl"}, {DueAtRole, "dueAt"},
        {StatusRole, "status"},       {NextNagAtRole, "nextNagAt"}, {NagCountRole, "nagCount"},
        {CreatedAtRole, "createdAt"}, {UpdatedAtRole, "updatedAt"}, {DirtyRole, "dirty"},
    };
}

int ReminderListModel::rowOf(qint64 id) const
{
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        if (_rows[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

void ReminderListModel::_removeMissing(qsizetype from, qsizetype tail, const QSet<qint64> &keep)
{
    // From the end of the window, one signal per contiguous run of leaving rows.
    qsizetype end = _rows.size() - tail;
    while (end > from) {
        if (keep.contains(_rows[end - 1].id)) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > from && !keep.contains(_rows[first - 1].id))
            --first;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
        _rows.remove(first, end - first);
        endRemoveRows();
        end = first;
    }
}

void ReminderListModel::_replaceAt(int row, const Reminder &wanted)
{
    if (!(_rows[row] == wanted)) {
        _rows[row] = wanted;
        emit dataChanged(index(row), index(row));
    }
}

void ReminderListModel::apply(const QList<Reminder> &next)
{
    const int countBefore = count();

    // Most reloads change a row or two: only the window between the equal
    // head and the equal tail is looked at.
    const qsizetype common = std::min(_rows.size(), next.size());
    qsizetype head = 0;
    while (head < common && _rows[head] == next[head])
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && _rows[_rows.size() - 1 - tail] == next[next.size() - 1 - tail])
        ++tail;
    const qsizetype nextEnd = next.size() - tail;
    if (head == _rows.size() - tail && head == nextEnd)
        return;

    QHash<qint64, qsizetype> target;
    target.reserve(nextEnd - head);
    QSet<qint64> keep;
    keep.reserve(nextEnd - head);
    for (qsizetype i = head; i < nextEnd; ++i) {
        target.insert(next[i].id, i);
        keep.insert(next[i].id);
    }
    _removeMissing(head, tail, keep);

    // Rows on the longest run already in target order stay; the rest move.
    const qsizetype windowEnd = _rows.size() - tail;
    QList<int> targetOfRow;
    targetOfRow.reserve(windowEnd - head);
    for (qsizetype i = head; i < windowEnd; ++i)
        targetOfRow.append(static_cast<int>(target.value(_rows[i].id)));
    const QList<bool> staying = longestIncreasingRun(targetOfRow);
    QSet<qint64> stays;
    QSet<qint64> present;
    for (qsizetype i = head; i < windowEnd; ++i) {
        present.insert(_rows[i].id);
        if (staying[i - head])
            stays.insert(_rows[i].id);
    }

    // Invariant: _rows[head, i) equals next[head, i).
    for (qsizetype at = head; at < nextEnd; ++at) {
        const int i = static_cast<int>(at);
        const Reminder &wanted = next[at];
        const auto windowLast = [&] { return static_cast<int>(_rows.size() - tail) - 1; };
        // A moving row in the way goes to the end of the window until its
        // turn comes, so a row that moved down costs one move, not one per
        // row it passed.
        if (stays.contains(wanted.id)) {
            while (i <= windowLast() && _rows[i].id != wanted.id && !stays.contains(_rows[i].id)) {
                const int last = windowLast();
                beginMoveRows({}, i, i, {}, last + 1);
                _rows.move(i, last);
                endMoveRows();
            }
        }
        if (i <= windowLast() && _rows[i].id == wanted.id) {
            _replaceAt(i, wanted);
            continue;
        }
        if (!present.contains(wanted.id)) {
            beginInsertRows({}, i, i);
            _rows.insert(i, wanted);
            endInsertRows();
            continue;
        }
        // Moving rows wait near the end of the window; look there first.
        int from = -1;
        for (int j = windowLast(); j > i; --j) {
            if (_rows[j].id == wanted.id) {
                from = j;
                break;
            }
        }
        Q_ASSERT(from > i);
        beginMoveRows({}, from, from, {}, i);
        _rows.move(from, i);
        endMoveRows();
        _replaceAt(i, wanted);
    }
    if (count() != countBefore)
        emit countChanged();
}

} // namespace korvanta
