#include "recurrence/recurrence.h"

#include "nlp/local_calendar.h"

#include <libical/ical.h>

#include <algorithm>
#include <memory>

namespace korvanta {

namespace {

icaltimetype toIcal(const FloatingDateTime &t)
{
    icaltimetype value = icaltime_null_time();
    value.year = t.date.year();
    value.month = t.date.month();
    value.day = t.date.day();
    value.hour = t.time.hour();
    value.minute = t.time.minute();
    value.second = t.time.second();
    value.is_date = 0;
    value.zone = nullptr; // floating
    return value;
}

FloatingDateTime fromIcal(const icaltimetype &t)
{
    return {QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)};
}

/// The wall-clock reading of `ms` in `zone`, seconds kept.
FloatingDateTime readingOf(qint64 ms, const QTimeZone &zone)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms, zone);
    const QTime time = moment.time();
    return {moment.date(), QTime(time.hour(), time.minute(), time.second())};
}

std::optional<qint64> instantOf(const FloatingDateTime &reading, const QTimeZone &zone)
{
    const std::optional<QDateTime> moment = calendar::atWallClock(reading.date, reading.time, zone);
    if (!moment)
        return std::nullopt;
    return moment->toMSecsSinceEpoch();
}

/// More than the longest time between two occurrences of `rule`: a month
/// without the 31st, a year without 29 February (up to eight years), a
/// day more for the clocks' changes.
qint64 longestGapMs(const RecurrenceRule &rule)
{
    constexpr qint64 minute = 60'000, hour = 60 * minute, day = 24 * hour;
    const qint64 n = rule.interval;
    switch (rule.frequency) {
    case RecurrenceFrequency::minutely: return n * minute + day;
    case RecurrenceFrequency::hourly: return n * hour + day;
    case RecurrenceFrequency::daily: return (n + 1) * day;
    case RecurrenceFrequency::weekly: return (7 * n + 1) * day;
    case RecurrenceFrequency::monthly: return (62 * n + 1) * day;
    case RecurrenceFrequency::yearly: return (366 * 8 * n + 1) * day;
    }
    return day;
}

struct IteratorDeleter
{
    void operator()(icalrecur_iterator *iterator) const { icalrecur_iterator_free(iterator); }
};

} // namespace

QList<FloatingDateTime> detail::expandOccurrences(const Recurrence &series, const FloatingDateTime &from, int limit)
{
    const QByteArray text = series.rule.toText().toLatin1();
    icalrecurrencetype rule = icalrecurrencetype_from_string(text.constData());
    if (rule.freq == ICAL_NO_RECURRENCE) {
        icalerror_clear_errno();
        return {};
    }
    std::unique_ptr<icalrecur_iterator, IteratorDeleter> iterator(icalrecur_iterator_new(rule, toIcal(series.start)));
    if (!iterator) {
        icalerror_clear_errno();
        return {};
    }
    if (!series.rule.count && series.start < from)
        icalrecur_iterator_set_start(iterator.get(), toIcal(from));
    QList<FloatingDateTime> occurrences;
    for (int walked = 0; walked < limit; ++walked) {
        const icaltimetype next = icalrecur_iterator_next(iterator.get());
        if (icaltime_is_null_time(next))
            break;
        const FloatingDateTime occurrence = fromIcal(next);
        if (!occurrence.isValid() || occurrence.date.year() > calendar::maxYear)
            break;
        if (from <= occurrence)
            occurrences.append(occurrence);
        if (occurrences.size() >= limit)
            break;
    }
    return occurrences;
}

std::optional<Recurrence> Recurrence::make(const FloatingDateTime &start, const RecurrenceRule &rule, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<Recurrence> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!start.isValid())
        return refuse(QStringLiteral("the series has no valid start"));
    if (const QString reason = rule.problem(); !reason.isEmpty())
        return refuse(reason);
    if (rule.until && *rule.until < start)
        return refuse(QStringLiteral("UNTIL lies before the start"));
    Recurrence series{start, rule};
    if (detail::expandOccurrences(series, start, 1).isEmpty())
        return refuse(QStringLiteral("the rule has no occurrence"));
    return series;
}

std::optional<Recurrence> Recurrence::fromText(QStringView ruleText, QStringView startText, QString *why)
{
    const std::optional<FloatingDateTime> start = FloatingDateTime::fromIsoText(startText);
    if (!start) {
        if (why)
            *why = QStringLiteral("the series start is not a local date-time");
        return std::nullopt;
    }
    const std::optional<RecurrenceRule> rule = RecurrenceRule::fromText(ruleText, why);
    if (!rule)
        return std::nullopt;
    return make(*start, *rule, why);
}

std::optional<qint64> Recurrence::nextAfter(qint64 afterMs, const QTimeZone &zone) const
{
    // The reading of `afterMs` may name an occurrence that is not after it
    // (the same second, or an hour the autumn change repeats): a few more
    // candidates settle it.
    FloatingDateTime from = readingOf(afterMs, zone);
    for (int round = 0; round < 4; ++round) {
        const QList<FloatingDateTime> candidates = detail::expandOccurrences(*this, from, 8);
        if (candidates.isEmpty())
            return std::nullopt;
        for (const FloatingDateTime &candidate : candidates) {
            const std::optional<qint64> at = instantOf(candidate, zone);
            if (at && *at > afterMs)
                return at;
        }
        const FloatingDateTime &last = candidates.constLast();
        const QDateTime later = QDateTime(last.date, last.time, Qt::UTC).addSecs(1);
        from = {later.date(), later.time()};
    }
    return std::nullopt;
}

std::optional<qint64> Recurrence::latestBetween(qint64 afterMs, qint64 untilMs, const QTimeZone &zone) const
{
    if (untilMs <= afterMs)
        return std::nullopt;
    std::optional<qint64> first = nextAfter(afterMs, zone);
    if (!first || *first > untilMs)
        return std::nullopt;
    // A long gap would walk far: start shortly before the end instead,
    // where an occurrence is known to exist if the series reaches it.
    FloatingDateTime from = readingOf(*first, zone);
    if (!rule.count) {
        const FloatingDateTime nearEnd = readingOf(std::max(afterMs, untilMs - longestGapMs(rule)), zone);
        if (from < nearEnd)
            from = nearEnd;
    }
    const QList<FloatingDateTime> candidates = detail::expandOccurrences(*this, from, candidateLimit);
    std::optional<qint64> latest = first;
    for (const FloatingDateTime &candidate : candidates) {
        const std::optional<qint64> at = instantOf(candidate, zone);
        if (!at)
            continue;
        if (*at > untilMs)
            break;
        if (*at > afterMs)
            latest = at;
    }
    return latest;
}

} // namespace korvanta
