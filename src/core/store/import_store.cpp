// Reminders brought in from elsewhere, all or none.
#include "store/reminder_database.h"

#include "store/internal/connection.h"
#include "store/internal/reminder_query.h"

namespace korvanta {

QList<Reminder> ReminderDatabase::importReminders(const QList<ImportedReminder> &items)
try {
    if (items.isEmpty())
        return {};
    const qint64 now = _now();
    return _transaction([&] {
        // One prepared statement each for the whole file: preparing is most
        // of the cost of a one-row insert.
        SQLite::Statement insert(*_db, "INSERT INTO reminders (sync_id, text, origin, origin_url, due_at, status, "
                                       "created_at, updated_at, dirty, recurrence_rule, recurrence_start, "
                                       "occurrence_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?) "
                                       "ON CONFLICT(sync_id) DO NOTHING");
        QList<qint64> ids;
        for (const ImportedReminder &item : items) {
            // A series stands for its occurrence at its due instant, as a
            // created one does.
            const std::optional<Recurrence> &series = item.recurrence;
            insert.reset();
            insert.clearBindings();
            bindAll(insert, {item.syncId, foldDashes(item.text), item.origin ? QVariant(*item.origin) : QVariant(),
                             item.originUrl ? QVariant(*item.originUrl) : QVariant(), item.dueAt, name(item.status),
                             now, now, series ? QVariant(series->rule.toText()) : QVariant(),
                             series ? QVariant(series->start.toIsoText()) : QVariant(),
                             series ? QVariant(item.dueAt) : QVariant()});
            if (insert.exec() > 0)
                ids.append(sqlite3_last_insert_rowid(_db->getHandle()));
        }
        QList<Reminder> created;
        created.reserve(ids.size());
        ReminderQuery select(_db->getHandle(), QStringLiteral("SELECT * FROM reminders WHERE id = ?"));
        for (qint64 id : ids) {
            std::optional<Reminder> row = select.first({id});
            if (!row)
                throw StoreError("an imported reminder could not be read back");
            created.append(std::move(*row));
        }
        return created;
    });
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

} // namespace korvanta
