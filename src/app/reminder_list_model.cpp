#include "app/reminder_list_model.h"

#include <QHash>
#include <QSet>
#include <QLoggingCategory>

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
        {IdRole, "reminderId"},   {SyncIdRole, "syncId"},       {TextRole, "text"},
        {OriginRole, "origin"},   {OriginUrlRole, "originUrl"}, {DueAtRole, "dueAt"},
        {StatusRole, "status"},   {NextNagAtRole, "nextNagAt"}, {NagCountRole, "nagCount"},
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

void ReminderListModel::_removeMissing(const QList<Reminder> &next)
{
    QSet<qint64> keep;
    keep.reserve(next.size());
    for (const Reminder &r : next)
        keep.insert(r.id);
    // From the end, one signal per contiguous run of leaving rows.
    qsizetype end = _rows.size();
    while (end > 0) {
        if (keep.contains(_rows[end - 1].id)) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && !keep.contains(_rows[first - 1].id))
            --first;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
        _rows.remove(first, end - first);
        endRemoveRows();
        end = first;
    }
}

void ReminderListModel::apply(const QList<Reminder> &next)
{
    const int countBefore = count();
    _removeMissing(next);

    QHash<qint64, int> target;
    target.reserve(next.size());
    for (int i = 0; i < next.size(); ++i)
        target.insert(next[i].id, i);

    // Rows on the longest run already in target order stay; the rest move.
    QList<int> targetOfRow(_rows.size());
    for (qsizetype i = 0; i < _rows.size(); ++i)
        targetOfRow[i] = target.value(_rows[i].id);
    const QList<bool> staying = longestIncreasingRun(targetOfRow);
    QSet<qint64> stays;
    QSet<qint64> present;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        present.insert(_rows[i].id);
        if (staying[i])
            stays.insert(_rows[i].id);
    }

    // Invariant: _rows[0, i) equals next[0, i).
    for (int i = 0; i < next.size(); ++i) {
        const Reminder &wanted = next[i];
        if (i < _rows.size() && _rows[i].id == wanted.id) {
            if (!(_rows[i] == wanted)) {
                _rows[i] = wanted;
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        // A moving row in the way goes to the end until its turn comes, so a
        // row that moved down costs one move, not one per row it passed.
        while (i < _rows.size() && _rows[i].id != wanted.id && !stays.contains(_rows[i].id)
               && target.value(_rows[i].id) > i && present.contains(wanted.id)
               && stays.contains(wanted.id)) {
            const int last = count() - 1;
            beginMoveRows({}, i, i, {}, last + 1);
            _rows.move(i, last);
            endMoveRows();
        }
        if (i < _rows.size() && _rows[i].id == wanted.id) {
            if (!(_rows[i] == wanted)) {
                _rows[i] = wanted;
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        if (!present.contains(wanted.id)) {
            beginInsertRows({}, i, i);
            _rows.insert(i, wanted);
            endInsertRows();
            continue;
        }
        // Moving rows wait near the end; look there first.
        int from = -1;
        for (int j = count() - 1; j > i; --j) {
            if (_rows[j].id == wanted.id) {
                from = j;
                break;
            }
        }
        beginMoveRows({}, from, from, {}, i);
        _rows.move(from, i);
        endMoveRows();
        if (!(_rows[i] == wanted)) {
            _rows[i] = wanted;
            emit dataChanged(index(i), index(i));
        }
    }
    if (count() != countBefore)
        emit countChanged();
}

} // namespace korvanta
