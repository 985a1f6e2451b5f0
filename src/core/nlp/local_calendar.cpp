#include "nlp/local_calendar.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace korvanta::calendar {

namespace {

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 epochJulianDay = 2'440'588; // 1970-01-01

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

bool dateInRange(QDate date)
{
    return date.isValid() && date.year() >= minYear && date.year() <= maxYear;
}

} // namespace

QTimeZone localZone()
{
#ifdef Q_OS_WIN
    return {};
#else
    // Finding the system zone costs far more than a parse when TZ is unset
    // (Qt looks through the zone files), so the answer is kept: until TZ
    // changes, and for at most `zoneRecheckInterval` otherwise.
    struct Cached
    {
        std::optional<std::string> tz;
        std::chrono::steady_clock::time_point resolvedAt;
        std::optional<QTimeZone> zone;
    };
    thread_local Cached cached;
    const char *env = std::getenv("TZ");
    const std::optional<std::string> tz = env ? std::optional<std::string>(env) : std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    if (!cached.zone || tz != cached.tz || now - cached.resolvedAt >= zoneRecheckInterval) {
        // An invalid zone (an unknown name) makes the builders fall back to
        // local time as the C library sees it.
        cached = {tz, now, QTimeZone::systemTimeZone()};
    }
    return *cached.zone;
#endif
}

QDateTime inLocalZone(const QDateTime &moment)
{
    return inZone(moment, localZone());
}

QTimeZone zoneOf(const QDateTime &moment)
{
    // QDateTime::timeZone() answers the system's zone for a moment in local
    // time, which on Windows is not the zone its readings come from.
    return moment.timeSpec() == Qt::LocalTime ? QTimeZone() : moment.timeZone();
}

QDateTime atInstant(qint64 msecs, const QTimeZone &zone)
{
    return zone.isValid() ? QDateTime::fromMSecsSinceEpoch(msecs, zone)
                          : QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

QDateTime inZone(const QDateTime &moment, const QTimeZone &zone)
{
    return zone.isValid() ? moment.toTimeZone(zone) : moment.toLocalTime();
}

bool inRange(const QDateTime &moment)
{
    return moment.isValid() && dateInRange(moment.date());
}

std::optional<QDateTime> atWallClock(QDate date, QTime time, const QTimeZone &zone)
{
    if (!dateInRange(date) || !time.isValid())
        return std::nullopt;
    const QDateTime built = zone.isValid() ? QDateTime(date, time, zone) : QDateTime(date, time, Qt::LocalTime);
    // The reading as milliseconds of a clock that never changes; the built
    // moment reads the same when its instant plus its offset gives it back.
    const qint64 naive = (date.toJulianDay() - epochJulianDay) * msPerDay + time.msecsSinceStartOfDay();
    if (built.isValid() && built.toMSecsSinceEpoch() + qint64(built.offsetFromUtc()) * 1000 == naive)
        return std::optional(built); // the date was checked above

    // The reading falls into a gap the spring change skips: keep the offset in
    // force before the gap, which moves the reading on by the gap's length.
    const QDateTime dayBefore = QDateTime::fromMSecsSinceEpoch(naive - 2 * msPerDay, Qt::UTC);
    const int offsetBefore = zone.isValid() ? zone.offsetFromUtc(dayBefore) : dayBefore.toLocalTime().offsetFromUtc();
    const qint64 instant = naive - qint64(offsetBefore) * 1000;
    const QDateTime moved = atInstant(instant, zone);
    return inRange(moved) ? std::optional(moved) : std::nullopt;
}

std::optional<QDateTime> fromFields(const QTimeZone &zone, qint64 year, qint64 month, qint64 day, qint64 hour,
                                    qint64 minute, qint64 second, qint64 msec)
{
    // Anything this far out is beyond the range whatever the carries do.
    constexpr qint64 sane = 1'000'000'000;
    if (std::abs(year) > sane || std::abs(month) > sane || std::abs(day) > sane || std::abs(hour) > sane
        || std::abs(minute) > sane || std::abs(second) > sane || std::abs(msec) > sane)
        return std::nullopt;
    const qint64 timeMs = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    const qint64 carryDays = floorDiv(timeMs, msPerDay);
    const qint64 dayMs = timeMs - carryDays * msPerDay;
    const qint64 months = year * 12 + (month - 1);
    const qint64 y = floorDiv(months, 12);
    if (y < minYear - 1 || y > maxYear + 1)
        return std::nullopt;
    const QDate first(int(y), int(months - y * 12 + 1), 1);
    const QDate date = first.addDays(day - 1 + carryDays);
    return atWallClock(date, QTime::fromMSecsSinceStartOfDay(int(dayMs)), zone);
}

std::optional<QDateTime> onDate(QDate date, int hour, int minute, const QTimeZone &zone)
{
    if (!date.isValid())
        return std::nullopt;
    return fromFields(zone, date.year(), date.month(), date.day(), hour, minute);
}

std::optional<QDateTime> addDaysOnClock(const QDateTime &moment, qint64 days)
{
    if (!moment.isValid() || std::abs(days) > 10'000'000)
        return std::nullopt;
    return atWallClock(moment.date().addDays(days), moment.time(), zoneOf(moment));
}

std::optional<QDateTime> addHoursOnClock(const QDateTime &moment, int hours)
{
    if (!moment.isValid())
        return std::nullopt;
    const QDate d = moment.date();
    const QTime t = moment.time();
    return fromFields(zoneOf(moment), d.year(), d.month(), d.day(), t.hour() + hours, t.minute(), t.second(), t.msec());
}

std::optional<QDateTime> addExact(const QDateTime &moment, qint64 msecs)
{
    if (!moment.isValid())
        return std::nullopt;
    qint64 result = 0;
    if (qAddOverflow(moment.toMSecsSinceEpoch(), msecs, &result))
        return std::nullopt;
    // Far beyond year 9999 in either direction: do not ask the zone.
    constexpr qint64 limit = 400'000'000'000'000LL;
    if (result > limit || result < -limit)
        return std::nullopt;
    const QDateTime out = atInstant(result, zoneOf(moment));
    return inRange(out) ? std::optional(out) : std::nullopt;
}

} // namespace korvanta::calendar
