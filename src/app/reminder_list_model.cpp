#include "app/reminder_list_model.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcListModel, "korvanta.app.listmodel")

namespace korvanta {

namespace {

QVariant optionalText(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

ReminderListModel::ReminderListModel(QObject *parent) : KeyedListModel(parent) {}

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
    applyByKey(
        _rows, next, [](const Reminder &r) { return r.id; },
        [](const Reminder &a, const Reminder &b) { return a == b; },
        [this](int row, const Reminder &wanted) { _replaceAt(row, wanted); });
    if (count() != countBefore)
        emit countChanged();
}

} // namespace korvanta
