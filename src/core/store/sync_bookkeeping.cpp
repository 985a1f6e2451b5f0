// What the sync service needs from the store: dirty rows, settling pushed
// changes, merging the server's rows, and the change-feed cursor.
#include "store/reminder_database.h"

#include "store/internal/connection.h"
#include "store/internal/reminder_query.h"

#include <QLoggingCategory>

namespace korvanta {

namespace {

Q_LOGGING_CATEGORY(storeLog, "korvanta.store")

bool dismissesNotification(const RemoteReminderDto &item, qint64 now)
{
    switch (item.status) {
    case ReminderStatus::done:
    case ReminderStatus::cancelled:
    case ReminderStatus::note: return true;
    case ReminderStatus::scheduled: return item.dueAt > now;
    case ReminderStatus::sent: break;
    }
    return false;
}

/// Makes a prepared statement ready for its next row.
void rebind(SQLite::Statement &statement, const QVariantList &parameters)
{
    statement.reset();
    statement.clearBindings();
    bindAll(statement, parameters);
}

QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

struct SeriesColumns
{
    QVariant rule, start, occurrenceAt;
};

/// The stored form of an item's series keys; null columns for a one-off.
SeriesColumns seriesColumns(const RemoteReminderDto &item)
{
    if (!item.seriesKeys || !item.seriesKeys->series)
        return {};
    const Recurrence &series = *item.seriesKeys->series;
    return {series.rule.toText(), series.start.toIsoText(),
            QVariant(item.seriesKeys->occurrenceAt.value_or(item.dueAt))};
}

} // namespace

QList<Reminder> ReminderDatabase::listDirtyReminders()
{
    return _query(QStringLiteral("SELECT * FROM reminders WHERE dirty = 1 ORDER BY updated_at ASC, id ASC LIMIT ?"),
                  {dirtyListLimit});
}

void ReminderDatabase::markRemindersSynced(const QList<std::pair<QString, qint64>> &settled)
try {
    if (settled.isEmpty())
        return;
    _transaction([&] {
        // One prepared statement for the whole batch: preparing is most of
        // the cost of a one-row update.
        SQLite::Statement update(*_db, "UPDATE reminders SET dirty = 0 WHERE sync_id = ? AND updated_at <= ?");
        for (const auto &[syncId, updatedAt] : settled) {
            rebind(update, {syncId, updatedAt});
            update.exec();
        }
    });
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

MergeRemoteResult ReminderDatabase::mergeRemoteReminders(const QList<RemoteReminderDto> &items)
try {
    if (items.isEmpty())
        return MergeRemoteResult::empty();
    const qint64 now = _now();
    return _transaction([&] { return _mergeRemote(items, now); });
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

MergeRemoteResult ReminderDatabase::mergeRemoteRemindersAndSetCursor(const QList<RemoteReminderDto> &items,
                                                                     qint64 cursor)
try {
    const qint64 now = _now();
    return _transaction([&] {
        const MergeRemoteResult result = items.isEmpty() ? MergeRemoteResult::empty() : _mergeRemote(items, now);
        setSyncCursor(cursor);
        return result;
    });
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

MergeRemoteResult ReminderDatabase::_mergeRemote(const QList<RemoteReminderDto> &items, qint64 now)
{
    MergeRemoteResult result;
    // Every statement is prepared once for the whole batch.
    SQLite::Statement insert(*_db, "INSERT INTO reminders (sync_id, text, origin, origin_url, due_at, status, "
                                   "next_nag_at, nag_count, created_at, updated_at, dirty, recurrence_rule, "
                                   "recurrence_start, occurrence_at) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)");
    SQLite::Statement update(*_db, "UPDATE reminders SET text = ?, origin = ?, origin_url = ?, due_at = ?, "
                                   "status = ?, next_nag_at = ?, nag_count = ?, created_at = ?, updated_at = ?, "
                                   "dirty = 0 WHERE id = ?");
    // An item from a peer that knows no series leaves the stored rule alone.
    SQLite::Statement updateSeries(*_db, "UPDATE reminders SET recurrence_rule = ?, recurrence_start = ?, "
                                         "occurrence_at = ? WHERE id = ?");
    // Prepared once and run per item; the first row is the local reminder.
    ReminderQuery bySyncId(_db->getHandle(), QStringLiteral("SELECT * FROM reminders WHERE sync_id = ?"));
    const auto overwrite = [&](const RemoteReminderDto &item, qint64 localId) {
        rebind(update, {item.text, nullable(item.origin), nullable(item.originUrl), item.dueAt, name(item.status),
                        nullable(item.nextNagAt), item.nagCount, item.createdAt, item.updatedAt, localId});
        update.exec();
        if (item.seriesKeys) {
            const SeriesColumns series = seriesColumns(item);
            rebind(updateSeries, {series.rule, series.start, series.occurrenceAt, localId});
            updateSeries.exec();
        }
        ++result.applied;
        if (dismissesNotification(item, now))
            result.dismissIds.append(localId);
    };
    for (const RemoteReminderDto &item : items) {
        std::optional<Reminder> local;
        try {
            local = bySyncId.first({item.syncId});
        } catch (const UnreadableRow &unreadable) {
            // No list shows a row that cannot be read, and no change can be
            // made to it here: the server's copy takes its place.
            qCWarning(storeLog).noquote()
                << QStringLiteral("Reminder %1 cannot be read (%2); the synced copy replaces it")
                       .arg(unreadable.id())
                       .arg(QString::fromUtf8(unreadable.what()));
            overwrite(item, unreadable.id());
            continue;
        }
        if (!local) {
            // Deleted elsewhere before this device ever saw it.
            if (item.status == ReminderStatus::cancelled)
                continue;
            const SeriesColumns series = seriesColumns(item);
            rebind(insert, {item.syncId, item.text, nullable(item.origin), nullable(item.originUrl), item.dueAt,
                            name(item.status), nullable(item.nextNagAt), item.nagCount, item.createdAt, item.updatedAt,
                            series.rule, series.start, series.occurrenceAt});
            insert.exec();
            ++result.applied;
            continue;
        }
        if (local->updatedAt > item.updatedAt)
            continue;
        overwrite(item, local->id);
    }
    return result;
}

qint64 ReminderDatabase::getSyncCursor()
try {
    SQLite::Statement select(*_db, "SELECT value FROM settings WHERE key = 'sync_cursor'");
    if (!select.executeStep())
        return 0;
    bool ok = false;
    const qint64 cursor = QString::fromUtf8(select.getColumn(0).getText()).toLongLong(&ok);
    return ok ? cursor : 0;
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

void ReminderDatabase::setSyncCursor(qint64 cursor)
{
    _exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync_cursor', ?) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
          {QString::number(cursor)});
}

} // namespace korvanta
