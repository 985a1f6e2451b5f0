#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace korvanta {

/// Local wall-clock arithmetic. Every date the parser builds goes through
/// here, so that the two days a year when the clocks change are handled in
/// one place:
/// - fields beyond their range carry into the next unit (day 31 of a 30-day
///   month is the 1st of the next one, hour 24 is midnight of the next day);
/// - a reading that the spring change skips (02:30 on that night) moves
///   forward by the length of the gap (03:30);
/// - a reading that the autumn change repeats is one of its two moments.
///
/// Moments are built in an explicit zone, normally `localZone()` taken once
/// per operation: a QDateTime in local time asks the C library for every
/// conversion, and the C library looks at the zone file each time.
///
/// Dates outside years 1 to 9999 are not representable: the builders give
/// nothing for them, and callers drop what they were building.
namespace calendar {

inline constexpr int minYear = 1;
inline constexpr int maxYear = 9999;

/// How long the system's zone setting is trusted without looking again.
inline constexpr std::chrono::seconds zoneRecheckInterval{60};

/// The process's zone: TZ as it is now, or the system's setting as it was at
/// most `zoneRecheckInterval` ago.
///
/// Local time has one source, the one every QDateTime in Qt::LocalTime
/// reads. On Linux that is the zone database, which QTimeZone reads too. On
/// Windows it is the C runtime, which honours TZ before the Windows setting,
/// while QTimeZone knows only the Windows setting; there the answer is the
/// invalid zone, which every function here takes as "local time as the C
/// runtime sees it".
QTimeZone localZone();
/// `moment` in the process's zone.
QDateTime inLocalZone(const QDateTime &moment);
/// The zone the builders take to stay in `moment`'s time: its own zone, or
/// the invalid one (local time) for a moment in local time.
QTimeZone zoneOf(const QDateTime &moment);
/// The moment at `msecs` since the epoch in `zone` (local time when invalid).
QDateTime atInstant(qint64 msecs, const QTimeZone &zone);
/// `moment` in `zone` (local time when invalid).
QDateTime inZone(const QDateTime &moment, const QTimeZone &zone);

/// The moment that reads `date` `time` in `zone`; nothing outside the range.
std::optional<QDateTime> atWallClock(QDate date, QTime time, const QTimeZone &zone);
/// The moment that reads the given fields in `zone` after carrying overflow
/// (months into years, days into months, seconds into minutes into hours
/// into days); nothing outside the range.
std::optional<QDateTime> fromFields(const QTimeZone &zone, qint64 year, qint64 month, qint64 day, qint64 hour = 0,
                                    qint64 minute = 0, qint64 second = 0, qint64 msec = 0);
/// `date` at hour:minute:00 in `zone` (carrying overflow).
std::optional<QDateTime> onDate(QDate date, int hour, int minute, const QTimeZone &zone);

/// The same wall-clock reading `days` calendar days later.
std::optional<QDateTime> addDaysOnClock(const QDateTime &moment, qint64 days);
/// The same date with the hour `hours` further on the clock (the "afternoon
/// reading" of a morning hour, for instance).
std::optional<QDateTime> addHoursOnClock(const QDateTime &moment, int hours);
/// An exact duration; nothing when the result leaves the range.
std::optional<QDateTime> addExact(const QDateTime &moment, qint64 msecs);

/// True when `moment` lies in the representable range.
bool inRange(const QDateTime &moment);

} // namespace calendar
} // namespace korvanta
