#pragma once

#include "models/reminder.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace korvanta {

/// The rules the user's actions on one reminder follow wherever they are
/// asked for: the program's controller and korvanta-cli both apply them
/// around the same store operations (ReminderDatabase), so a snooze, a
/// reschedule or a restore lands on the same instant from either.
namespace reminder_action_rules {

/// `_snoozeMinutes` takes 1 to 43 200 minutes (30 days); anything outside is
/// clamped to the nearer end.
inline constexpr int minSnoozeMinutes = 1;
inline constexpr int maxSnoozeMinutes = 43'200;
/// A reminder restored after its due instant has passed comes back this far
/// from now.
inline constexpr qint64 restoreGraceMs = 900'000;

/// Where a snooze by `minutes` from `now` lands: the minutes clamped as
/// above, added to the local date-time of `now`.
qint64 snoozeTarget(qint64 now, qint64 minutes);

/// `_rescheduleExact` moves a reminder only to an instant after now.
bool canRescheduleTo(qint64 dueAt, qint64 now);

/// Where `_restoreReminder` without a given instant brings `reminder` back:
/// a series to its next occurrence after now; otherwise its own due instant
/// while that is still ahead, else 15 minutes from now.
qint64 restoreTarget(const Reminder &reminder, qint64 now);

/// The rename dialog's result for `typed` over the current `text`: the typed
/// text trimmed with "--" folded into an em dash, or nothing when it is
/// blank or (before folding) the current text itself.
std::optional<QString> renameText(const QString &text, const QString &typed);

/// The states each store operation takes, as its condition states them:
/// renameReminder and snooze take scheduled, sent and note reminders,
/// restore takes done and cancelled ones; setStatus takes every state.
bool renameTakes(ReminderStatus status);
bool snoozeTakes(ReminderStatus status);
bool restoreTakes(ReminderStatus status);

} // namespace reminder_action_rules

} // namespace korvanta
