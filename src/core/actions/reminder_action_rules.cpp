#include "actions/reminder_action_rules.h"

#include "nlp/local_calendar.h"

#include <QDateTime>

#include <algorithm>

namespace korvanta::reminder_action_rules {

qint64 snoozeTarget(qint64 now, qint64 minutes)
{
    const qint64 clamped = std::clamp<qint64>(minutes, minSnoozeMinutes, maxSnoozeMinutes);
    return QDateTime::fromMSecsSinceEpoch(now).addSecs(clamped * 60).toMSecsSinceEpoch();
}

bool canRescheduleTo(qint64 dueAt, qint64 now)
{
    return dueAt > now;
}

qint64 restoreTarget(const Reminder &reminder, qint64 now)
{
    // A series comes back at its next occurrence; one that has ended comes
    // back as a one-off would.
    if (reminder.recurrence) {
        if (const std::optional<qint64> next = reminder.recurrence->nextAfter(now, calendar::localZone()))
            return *next;
    }
    return now >= reminder.dueAt ? now + restoreGraceMs : reminder.dueAt;
}

std::optional<QString> renameText(const QString &text, const QString &typed)
{
    QString next = typed.trimmed();
    // Compared before folding: an untouched field on a text that still holds
    // "--" (as the bot may have stored it) must not count as a rename.
    if (next.isEmpty() || next == text)
        return std::nullopt;
    next.replace(QStringLiteral("--"), QStringLiteral("—"));
    return next;
}

bool renameTakes(ReminderStatus status)
{
    return status == ReminderStatus::scheduled || status == ReminderStatus::sent || status == ReminderStatus::note;
}

bool snoozeTakes(ReminderStatus status)
{
    return renameTakes(status);
}

bool restoreTakes(ReminderStatus status)
{
    return status == ReminderStatus::done || status == ReminderStatus::cancelled;
}

} // namespace korvanta::reminder_action_rules
