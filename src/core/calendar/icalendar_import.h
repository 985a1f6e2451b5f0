#pragma once

#include "store/reminder_database.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace korvanta {

/// The text as a whole is not an iCalendar object Korvanta can read (not
/// iCalendar at all, cut off, too large); nothing of it is used.
class ICalendarError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// What an iCalendar text holds for the store, and what it left out.
struct ICalendarImport
{
    /// Ready for ReminderDatabase::importReminders, in the file's order.
    QList<ReminderDatabase::ImportedReminder> reminders;
    /// One line per component left out: which one ("VEVENT "Standup"") and why.
    QStringList skipped;
    /// One line per component taken with a change the user should know of
    /// (a repeating one taken as its next occurrence, a task already overdue).
    QStringList notes;
};

/// Reads an iCalendar text (RFC 5545, through libical) into reminders: every
/// VTODO with a due time (DUE, or DTSTART with DURATION) and every VEVENT
/// that starts after `now` becomes one, titled by its SUMMARY; a date
/// without a time stands for `morningHour` o'clock of that day, a floating
/// time for the local zone's. A repeating component (RRULE) is taken as its
/// next occurrence after `now`. The sync id of a component of a Korvanta
/// file (its own PRODID) is its UID; any other UID is turned into a stable
/// name-based UUID, so importing the same file again finds the same ids.
/// A component without a usable time or title, in an unknown time zone,
/// outside the years 1970 to 3000 (icalendarLatestYear), or already seen (the same UID twice, an
/// exception with RECURRENCE-ID) is skipped with a line in `skipped`.
/// Throws ICalendarError when the text is not iCalendar or is cut off.
ICalendarImport readICalendar(QByteArrayView text, qint64 now, int morningHour);

/// Texts larger than this are refused whole, before parsing.
inline constexpr qsizetype icalendarMaxBytes = 256 * 1024 * 1024;
/// Titles longer than this are skipped: no chat or notification shows them.
inline constexpr qsizetype icalendarMaxTitle = 4096;

} // namespace korvanta
