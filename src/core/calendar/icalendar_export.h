#pragma once

#include "models/reminder.h"

#include <QByteArray>
#include <QList>

namespace korvanta {

/// The product identifier Korvanta writes into its calendar files; an import
/// that finds it trusts the file's UIDs to be sync ids.
inline constexpr char icalendarProductId[] = "-//Korvanta//korvanta-cli//EN";
/// Keeps a reminder's own state through a calendar program, beside the
/// STATUS that program understands (which has no "note" nor "delivered").
inline constexpr char icalendarStatusProperty[] = "X-KORVANTA-STATUS";

/// Writes `reminders` as one iCalendar object (RFC 5545, through libical):
/// one VTODO each with UID = sync id, SUMMARY, DUE in UTC, STATUS
/// (NEEDS-ACTION, COMPLETED or CANCELLED), the origin as DESCRIPTION and its
/// link as URL, and, for a reminder that can still fall due (scheduled or
/// delivered), a VALARM with an absolute TRIGGER;VALUE=DATE-TIME at the due
/// instant: calendar programs remind only on an alarm, and several ignore a
/// trigger relative to DUE. `now` stamps the file (DTSTAMP). iCalendar
/// counts in whole seconds; the milliseconds of an instant are dropped.
QByteArray exportICalendar(const QList<Reminder> &reminders, qint64 now);

} // namespace korvanta
