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

/// The last year libical reads and writes: a time past it is written as
/// "00000000T000000", which no program reads back.
inline constexpr int icalendarLatestYear = 3000;

/// Whether `reminder`'s due instant lies in the years an iCalendar file can
/// carry (1970 to icalendarLatestYear, in UTC).
bool calendarCanCarry(const Reminder &reminder);

/// `text` as an iCalendar text value can carry it (RFC 5545 allows no
/// control character but the tab there): every line break, CR LF or a lone
/// CR, as one LF (written as "\n"), and the other control characters left
/// out. Both directions apply it, so what comes in goes out the same.
QString calendarText(const QString &text);

/// Writes `reminders` as one iCalendar object (RFC 5545, through libical):
/// one VTODO each with UID = sync id, SUMMARY, DUE in UTC, STATUS
/// (NEEDS-ACTION, COMPLETED or CANCELLED), the origin as DESCRIPTION and its
/// link as URL, for a series its start as a floating DTSTART and its RRULE,
/// and, for a reminder that can still fall due (scheduled or
/// delivered), a VALARM with an absolute TRIGGER;VALUE=DATE-TIME at the due
/// instant: calendar programs remind only on an alarm, and several ignore a
/// trigger relative to DUE. `now` stamps the file (DTSTAMP). iCalendar
/// counts in whole seconds; the milliseconds of an instant are dropped.
/// A reminder it cannot carry (calendarCanCarry) is left out.
QByteArray exportICalendar(const QList<Reminder> &reminders, qint64 now);

} // namespace korvanta
