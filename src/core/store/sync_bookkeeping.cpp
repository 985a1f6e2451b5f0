// What the sync service needs from the store: dirty rows, settling pushed
// changes, merging the server's rows, and the change-feed cursor.
#include "store/reminder_database.h"

namespace korvanta {

namespace {

bool dismissesNotification(const RemoteReminderDto &item, qint64 now)
{
    switch (item.status) {
    case ReminderStatus::done:
    case ReminderStatus::cancelled:
    case ReminderStatus::note:
        return true;
    case ReminderStatus::scheduled:
        return item.dueAt > now;
    case ReminderStatus::sent:
        break;
    }
    return false;
}

QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

QList<Reminder> ReminderDatabase::listDirtyReminders()
{
    return _query(QStringLiteral("SELECT * FROM reminders WHERE dirty = 1 ORDER BY updated_at ASC, id ASC LIMIT ?"),
                  {dirtyListLimit});
}

void ReminderDatabase::markRemindersSynced(const QList<std::pair<QString, qint64>> &settled)
{
    if (settled.isEmpty())
        return;
    _transaction([&] {
        for (const auto &[syncId, updatedAt] : settled)
            _exec(QStringLiteral("UPDATE reminders SET dirty = 0 WHERE sync_id = ? AND updated_at <= ?"),
                  {syncId, updatedAt});
    });
}

MergeRemoteResult ReminderDatabase::mergeRemoteReminders(const QList<RemoteReminderDto> &items)
{
    if (items.isEmpty())
        return MergeRemoteResult::empty();
    const qint64 now = _now();
    return _transaction([&] {
        MergeRemoteResult result;
        for (const RemoteReminderDto &item : items) {
            const QList<Reminder> found =
                _query(QStringLiteral("SELECT * FROM reminders WHERE sync_id = ? LIMIT 1"), {item.syncId});
            if (found.isEmpty()) {
                // Deleted elsewhere before this device ever saw it.
                if (item.status == ReminderStatus::cancelled)
                    continue;
                _exec(QStringLiteral("INSERT INTO reminders (sync_id, text, origin, origin_url, due_at, status, "
                                     "next_nag_at, nag_count, created_at, updated_at, dirty) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                      {item.syncId, item.text, nullable(item.origin), nullable(item.originUrl), item.dueAt,
                       name(item.status), nullable(item.nextNagAt), item.nagCount, item.createdAt, item.updatedAt});
                ++result.applied;
                continue;
            }
            const Reminder &local = found.first();
            if (local.updatedAt > item.updatedAt)
                continue;
            _exec(QStringLiteral("UPDATE reminders SET text = ?, origin = ?, origin_url = ?, due_at = ?, status = ?, "
                                 "next_nag_at = ?, nag_count = ?, created_at = ?, updated_at = ?, dirty = 0 "
                                 "WHERE id = ?"),
                  {item.text, nullable(item.origin), nullable(item.originUrl), item.dueAt, name(item.status),
                   nullable(item.nextNagAt), item.nagCount, item.createdAt, item.updatedAt, local.id});
            ++result.applied;
            if (dismissesNotification(item, now))
                result.dismissIds.append(local.id);
        }
        return result;
    });
}

qint64 ReminderDatabase::getSyncCursor()
{
    SQLite::Statement select(*_db, "SELECT value FROM settings WHERE key = 'sync_cursor'");
    if (!select.executeStep())
        return 0;
    bool ok = false;
    const qint64 cursor = QString::fromUtf8(select.getColumn(0).getText()).toLongLong(&ok);
    return ok ? cursor : 0;
}

void ReminderDatabase::setSyncCursor(qint64 cursor)
{
    _exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync_cursor', ?) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
          {QString::number(cursor)});
}

} // namespace korvanta
