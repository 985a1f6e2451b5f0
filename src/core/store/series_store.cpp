// The store side of recurring reminders: creating a series, Done moving it
// on, replacing its rule, and catching up with occurrences that came while
// it waited.
#include "store/reminder_database.h"

#include "nlp/local_calendar.h"
#include "store/internal/connection.h"
#include "store/internal/reminder_query.h"

namespace korvanta {

namespace {

QVariant ruleText(const std::optional<Recurrence> &series)
{
    return series ? QVariant(series->rule.toText()) : QVariant();
}

QVariant startText(const std::optional<Recurrence> &series)
{
    return series ? QVariant(series->start.toIsoText()) : QVariant();
}

} // namespace

Reminder ReminderDatabase::createSeries(qint64 dueAt, const QString &text, const Recurrence &series)
{
    const qint64 now = _now();
    const QString syncId = generateUuidV4();
    _exec(QStringLiteral("INSERT INTO reminders (sync_id, text, origin, origin_url, due_at, status, created_at, "
                         "updated_at, dirty, recurrence_rule, recurrence_start, occurrence_at) "
                         "VALUES (?, ?, NULL, NULL, ?, 'scheduled', ?, ?, 1, ?, ?, ?)"),
          {syncId, foldDashes(text), dueAt, now, now, ruleText(series), startText(series), dueAt});
    const std::optional<Reminder> created = getReminder(_db->getLastInsertRowid());
    if (!created)
        throw StoreError("the created reminder could not be read back");
    return *created;
}

ReminderDatabase::Completion ReminderDatabase::completeOccurrence(qint64 id, qint64 now)
{
    const std::optional<Reminder> reminder = getReminder(id);
    if (!reminder)
        return {};
    const bool waiting = reminder->status == ReminderStatus::scheduled || reminder->status == ReminderStatus::sent;
    if (reminder->recurrence && waiting) {
        const qint64 after = std::max(now, reminder->occurrenceAt.value_or(reminder->dueAt));
        if (const std::optional<qint64> next = reminder->recurrence->nextAfter(after, calendar::localZone())) {
            const bool changed =
                _exec(QStringLiteral("UPDATE reminders SET status = 'scheduled', due_at = ?, occurrence_at = ?, "
                                     "next_nag_at = NULL, nag_count = 0, updated_at = MAX(updated_at + 1, ?), "
                                     "dirty = 1 WHERE id = ? AND status IN ('scheduled', 'sent')"),
                      {*next, *next, now, id})
                > 0;
            return {changed, changed ? std::optional(*next) : std::nullopt};
        }
    }
    return {setStatus(id, ReminderStatus::done), std::nullopt};
}

bool ReminderDatabase::setSeries(qint64 id, const std::optional<Recurrence> &series, qint64 dueAt)
{
    return _exec(QStringLiteral("UPDATE reminders SET status = 'scheduled', due_at = ?, occurrence_at = ?, "
                                "recurrence_rule = ?, recurrence_start = ?, next_nag_at = NULL, nag_count = 0, "
                                "updated_at = MAX(updated_at + 1, ?), dirty = 1 "
                                "WHERE id = ? AND status IN ('sent', 'scheduled', 'note')"),
                 {dueAt, series ? QVariant(dueAt) : QVariant(), ruleText(series), startText(series), _now(), id})
           > 0;
}

QList<qint64> ReminderDatabase::advanceOverdueSeries(qint64 now)
try {
    // Most ticks find no series waiting: one indexed read answers that.
    const QList<Reminder> waiting =
        _query(QStringLiteral("SELECT * FROM reminders WHERE recurrence_rule IS NOT NULL AND "
                              "(status = 'sent' OR (status = 'scheduled' AND due_at <= ?))"),
               {now});
    if (waiting.isEmpty())
        return {};
    const QTimeZone zone = calendar::localZone();
    return _transaction([&] {
        QList<qint64> moved;
        SQLite::Statement update(*_db, "UPDATE reminders SET status = 'scheduled', due_at = ?, occurrence_at = ?, "
                                       "next_nag_at = NULL, nag_count = 0, updated_at = MAX(updated_at + 1, ?), "
                                       "dirty = 1 WHERE id = ? AND status IN ('scheduled', 'sent')");
        for (const Reminder &reminder : waiting) {
            if (!reminder.recurrence)
                continue; // read as a one-off
            const qint64 stoodFor = reminder.occurrenceAt.value_or(reminder.dueAt);
            const std::optional<qint64> latest = reminder.recurrence->latestBetween(stoodFor, now, zone);
            if (!latest)
                continue;
            update.reset();
            update.clearBindings();
            bindAll(update, {*latest, *latest, now, reminder.id});
            if (update.exec() > 0)
                moved.append(reminder.id);
        }
        return moved;
    });
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

} // namespace korvanta
