// The store side of delivery: due reminders, repeated nags, dormant arming.
#include "store/reminder_database.h"

#include "store/internal/connection.h"

#include <QSet>

namespace korvanta {

namespace {

/// The second nag comes this long after the due instant (5 h 45 min).
constexpr qint64 secondNagAfterDueMs = 20'700'000;

QList<qint64> selectIds(SQLite::Database &db, const char *sql, qint64 bound)
{
    SQLite::Statement select(db, sql);
    select.bind(1, static_cast<int64_t>(bound));
    QList<qint64> ids;
    while (select.executeStep())
        ids.append(select.getColumn(0).getInt64());
    return ids;
}

/// Notes a delivery as taken and not yet shown. A first delivery that is
/// still pending stays one: a nag taken before it was shown must not turn it
/// into a follow-up.
void recordPending(SQLite::Database &db, qint64 id, bool isNag)
{
    SQLite::Statement insert(db, "INSERT INTO pending_deliveries (reminder_id, is_nag) VALUES (?, ?) "
                                 "ON CONFLICT (reminder_id) DO UPDATE SET is_nag = is_nag AND excluded.is_nag");
    insert.bind(1, static_cast<int64_t>(id));
    insert.bind(2, isNag ? 1 : 0);
    insert.exec();
}

} // namespace

QList<Reminder> ReminderDatabase::takeDue(qint64 now)
try {
    return _transaction([&]() -> QList<Reminder> {
        const QList<qint64> ids =
            selectIds(*_db, "SELECT id FROM reminders WHERE status = 'scheduled' AND due_at <= ? ORDER BY id ASC", now);
        if (ids.isEmpty())
            return {};
        for (const qint64 id : ids) {
            _exec(QStringLiteral("UPDATE reminders SET status = 'sent', %1, dirty = 1 WHERE id = ?")
                      .arg(changeRuleUpdatedAt()),
                  {now, id});
            recordPending(*_db, id, false);
        }
        return _byIds(ids);
    });
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

QList<Reminder> ReminderDatabase::takeNags(qint64 nextAt, qint64 now)
try {
    return _transaction([&]() -> QList<Reminder> {
        const QList<qint64> ids =
            selectIds(*_db,
                      "SELECT id FROM reminders WHERE status = 'sent' AND next_nag_at IS NOT NULL "
                      "AND next_nag_at <= ? ORDER BY id ASC",
                      now);
        if (ids.isEmpty())
            return {};
        for (const qint64 id : ids) {
            // The CASE sees nag_count before the increment.
            _exec(QStringLiteral("UPDATE reminders SET nag_count = %1, "
                                 "next_nag_at = CASE WHEN nag_count = 0 THEN %2 ELSE ? END, %3, dirty = 1 WHERE id = ?")
                      .arg(nagCountPlusOne(), dueAtPlus(), changeRuleUpdatedAt()),
                  {sumCap(secondNagAfterDueMs), secondNagAfterDueMs, nextAt, now, id});
            recordPending(*_db, id, true);
        }
        return _byIds(ids);
    });
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

QList<ReminderDatabase::PendingDelivery> ReminderDatabase::pendingDeliveries()
try {
    // Nearly every tick finds nothing pending: that answer costs one read,
    // not a write transaction.
    if (!SQLite::Statement(*_db, "SELECT 1 FROM pending_deliveries LIMIT 1").executeStep())
        return {};
    return _transaction([&]() -> QList<PendingDelivery> {
        _exec(QStringLiteral("DELETE FROM pending_deliveries WHERE reminder_id NOT IN "
                             "(SELECT id FROM reminders WHERE status = 'sent')"),
              {});
        SQLite::Statement select(*_db, "SELECT reminder_id, is_nag FROM pending_deliveries ORDER BY reminder_id ASC");
        QList<qint64> ids;
        QSet<qint64> nags;
        while (select.executeStep()) {
            ids.append(select.getColumn(0).getInt64());
            if (select.getColumn(1).getInt() != 0)
                nags.insert(ids.constLast());
        }
        if (ids.isEmpty())
            return {};
        QList<PendingDelivery> pending;
        for (Reminder &reminder : _byIds(ids)) {
            const bool isNag = nags.contains(reminder.id);
            pending.append({std::move(reminder), isNag});
        }
        return pending;
    });
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

void ReminderDatabase::confirmDelivery(qint64 id)
{
    _exec(QStringLiteral("DELETE FROM pending_deliveries WHERE reminder_id = ?"), {id});
}

void ReminderDatabase::armDormantNags(qint64 nextAt)
{
    _exec(QStringLiteral("UPDATE reminders SET next_nag_at = ? WHERE status = 'sent' AND next_nag_at IS NULL"),
          {nextAt});
}

bool ReminderDatabase::planFirstNag(qint64 id, qint64 nextNagAt, qint64 now)
{
    return _exec(QStringLiteral("UPDATE reminders SET next_nag_at = ?, %1, dirty = 1 WHERE id = ? AND status = 'sent'")
                     .arg(changeRuleUpdatedAt()),
                 {nextNagAt, now, id})
           > 0;
}

QList<Reminder> ReminderDatabase::_byIds(const QList<qint64> &ids)
{
    QStringList placeholders;
    QVariantList parameters;
    for (const qint64 id : ids) {
        placeholders << QStringLiteral("?");
        parameters << id;
    }
    return _query(QStringLiteral("SELECT * FROM reminders WHERE id IN (%1) ORDER BY id ASC")
                      .arg(placeholders.join(QStringLiteral(", "))),
                  parameters);
}

} // namespace korvanta
