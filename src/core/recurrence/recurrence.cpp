#include "recurrence/recurrence.h"

#include "nlp/local_calendar.h"

#include <libical/ical.h>

#include <QHash>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <tuple>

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
    // Through the calendar: on Windows the local zone is Qt's local time,
    // which no QTimeZone stands for.
    const QDateTime moment = calendar::atInstant(ms, zone);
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

/// A start for the iterator at or before `from`, within about one period of
/// it, that yields the same occurrences from there on: the series start
/// moved by a whole multiple of its interval, so the grid of days, weeks,
/// months or years the rule expands in stays where it was. libical's own
/// jump (set_start) walks there period by period, which for a short interval
/// looked at years later costs hundreds of microseconds. Nothing when no
/// such start lies after the series start (or the moved day does not exist
/// often enough, a 29 February): the caller jumps instead.
std::optional<FloatingDateTime> movedStart(const Recurrence &series, const FloatingDateTime &from)
{
    const FloatingDateTime &start = series.start;
    const RecurrenceRule &rule = series.rule;
    const qint64 n = rule.interval;
    const QDateTime startClock(start.date, start.time, Qt::UTC);
    qint64 periods = 0; // whole intervals from the start to `from`, at most
    std::function<std::optional<FloatingDateTime>(qint64)> movedBy;
    switch (rule.frequency) {
    case RecurrenceFrequency::minutely:
    case RecurrenceFrequency::hourly: {
        const qint64 unit = (rule.frequency == RecurrenceFrequency::minutely ? 60 : 3600) * n;
        periods = startClock.secsTo(QDateTime(from.date, from.time, Qt::UTC)) / unit;
        movedBy = [&, unit](qint64 k) -> std::optional<FloatingDateTime> {
            const QDateTime moved = startClock.addSecs(k * unit);
            return FloatingDateTime{moved.date(), moved.time()};
        };
        break;
    }
    case RecurrenceFrequency::daily:
    case RecurrenceFrequency::weekly: {
        const qint64 days = (rule.frequency == RecurrenceFrequency::daily ? 1 : 7) * n;
        periods = start.date.daysTo(from.date) / days;
        movedBy = [&, days](qint64 k) -> std::optional<FloatingDateTime> {
            return FloatingDateTime{start.date.addDays(k * days), start.time};
        };
        break;
    }
    case RecurrenceFrequency::monthly:
    case RecurrenceFrequency::yearly: {
        const qint64 months = (rule.frequency == RecurrenceFrequency::monthly ? 1 : 12) * n;
        periods =
            (qint64(from.date.year() - start.date.year()) * 12 + (from.date.month() - start.date.month())) / months;
        movedBy = [&, months](qint64 k) -> std::optional<FloatingDateTime> {
            const qint64 month = start.date.month() - 1 + k * months;
            const QDate moved(start.date.year() + int(month / 12), int(month % 12) + 1, start.date.day());
            if (!moved.isValid())
                return std::nullopt;
            return FloatingDateTime{moved, start.time};
        };
        break;
    }
    }
    for (qint64 k = periods, tries = 0; k > 0 && tries < 16; --k, ++tries) {
        const std::optional<FloatingDateTime> moved = movedBy(k);
        if (moved && *moved <= from)
            return moved;
    }
    return std::nullopt;
}

/// `rule` as libical's own structure: what icalrecurrencetype_from_string
/// reads from its canonical text, without writing and reading that text
/// for every question.
icalrecurrencetype icalRule(const RecurrenceRule &rule)
{
    icalrecurrencetype r;
    icalrecurrencetype_clear(&r);
    switch (rule.frequency) {
    case RecurrenceFrequency::minutely: r.freq = ICAL_MINUTELY_RECURRENCE; break;
    case RecurrenceFrequency::hourly: r.freq = ICAL_HOURLY_RECURRENCE; break;
    case RecurrenceFrequency::daily: r.freq = ICAL_DAILY_RECURRENCE; break;
    case RecurrenceFrequency::weekly: r.freq = ICAL_WEEKLY_RECURRENCE; break;
    case RecurrenceFrequency::monthly: r.freq = ICAL_MONTHLY_RECURRENCE; break;
    case RecurrenceFrequency::yearly: r.freq = ICAL_YEARLY_RECURRENCE; break;
    }
    r.interval = short(rule.interval);
    if (rule.count)
        r.count = *rule.count;
    if (rule.until)
        r.until = toIcal(*rule.until);
    if (rule.byMonth)
        r.by_month[0] = short(*rule.byMonth);
    if (rule.byMonthDay)
        r.by_month_day[0] = short(*rule.byMonthDay);
    // libical's BYDAY code: its weekday (Sunday 1 … Saturday 7) plus eight
    // times the place in the month, negative for a place from the end.
    for (qsizetype i = 0; i < rule.byDay.size(); ++i) {
        const RecurrenceWeekday &weekday = rule.byDay.at(i);
        const int day = weekday.day % 7 + 1;
        r.by_day[i] = short(weekday.ordinal < 0 ? -(day - 8 * weekday.ordinal) : day + 8 * weekday.ordinal);
    }
    return r;
}

/// Readings in order, field by field: libical's are floating and
/// normalised.
auto fieldsOf(const icaltimetype &t)
{
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

/// One walk of libical's iterator along a series, from its start or from
/// near a later reading, bounded by `candidateLimit` candidates and by the
/// last year the calendar knows.
class Walk
{
public:
    /// From `series.start`, or (`from` set) from as close to `from` as the
    /// rule allows; COUNT counts from the start, so a COUNT series always
    /// walks from there.
    explicit Walk(const Recurrence &series, const std::optional<FloatingDateTime> &from = std::nullopt)
    {
        const bool jumps = from && !series.rule.count && series.start < *from;
        const std::optional<FloatingDateTime> moved = jumps ? movedStart(series, *from) : std::nullopt;
        m_iterator.reset(icalrecur_iterator_new(icalRule(series.rule), toIcal(moved ? *moved : series.start)));
        if (!m_iterator) {
            icalerror_clear_errno();
            return;
        }
        if (jumps && !moved)
            icalrecur_iterator_set_start(m_iterator.get(), toIcal(*from));
    }

    /// The next candidate; nothing at the end of the series or of the walk.
    std::optional<icaltimetype> next()
    {
        if (!m_iterator || m_walked >= Recurrence::candidateLimit)
            return std::nullopt;
        ++m_walked;
        const icaltimetype next = icalrecur_iterator_next(m_iterator.get());
        if (icaltime_is_null_time(next) || next.year > calendar::maxYear)
            return std::nullopt;
        return next;
    }

private:
    std::unique_ptr<icalrecur_iterator, IteratorDeleter> m_iterator;
    int m_walked = 0;
};

/// Occurrences of `series` at or after `from`, at most `limit`, the
/// iterator started as close to `from` as its rule allows.
QList<FloatingDateTime> walk(const Recurrence &series, const FloatingDateTime &from, int limit)
{
    const icaltimetype since = toIcal(from);
    Walk walk(series, from);
    QList<FloatingDateTime> occurrences;
    while (occurrences.size() < limit) {
        const std::optional<icaltimetype> next = walk.next();
        if (!next)
            break;
        if (fieldsOf(since) <= fieldsOf(*next)) {
            const FloatingDateTime occurrence = fromIcal(*next);
            if (!occurrence.isValid())
                break;
            occurrences.append(occurrence);
        }
    }
    return occurrences;
}

/// The last occurrence of a series with COUNT, learnt by its first walk
/// from the start and kept per thread for the next questions, which then
/// walk from near their answer with that occurrence as UNTIL. A fixed table
/// (a new series takes the place of the one whose slot it shares) keeps
/// each question's cost bounded: nothing is ever cleared in bulk.
class CountEnds
{
public:
    struct End
    {
        Recurrence series;
        /// Nothing when fewer than COUNT occurrences lie within reach.
        std::optional<FloatingDateTime> last;
    };

    static CountEnds &ofThisThread()
    {
        thread_local CountEnds ends;
        return ends;
    }

    const End *find(const Recurrence &series) const
    {
        const std::optional<End> &slot = m_slots[slotOf(series)];
        return slot && slot->series == series ? &*slot : nullptr;
    }
    void remember(const Recurrence &series, std::optional<FloatingDateTime> last)
    {
        m_slots[slotOf(series)] = End{series, last};
    }

private:
    static size_t slotOf(const Recurrence &series)
    {
        const RecurrenceRule &rule = series.rule;
        size_t hash = qHashMulti(0, series.start.date.toJulianDay(), series.start.time.msecsSinceStartOfDay(),
                                 int(rule.frequency), rule.interval, rule.count.value_or(0),
                                 rule.byMonthDay.value_or(0), rule.byMonth.value_or(0));
        for (const RecurrenceWeekday &weekday : rule.byDay)
            hash = qHashMulti(hash, weekday.day, weekday.ordinal);
        return hash % slotCount;
    }

    static constexpr size_t slotCount = 256;
    std::array<std::optional<End>, slotCount> m_slots;
};

/// The first question about a COUNT series after its start: one walk from
/// the start answers it on the way and goes on to the series' end, which
/// is kept for the next questions.
QList<FloatingDateTime> walkCountFromStart(const Recurrence &series, const FloatingDateTime &from, int limit)
{
    const icaltimetype since = toIcal(from);
    Walk walk(series);
    QList<FloatingDateTime> occurrences;
    std::optional<icaltimetype> last;
    int walked = 0;
    while (const std::optional<icaltimetype> next = walk.next()) {
        ++walked;
        last = next;
        if (occurrences.size() < limit && fieldsOf(since) <= fieldsOf(*next))
            occurrences.append(fromIcal(*next));
    }
    const bool complete = last && walked == *series.rule.count;
    CountEnds::ofThisThread().remember(series, complete ? std::optional(fromIcal(*last)) : std::nullopt);
    return occurrences;
}

} // namespace

QList<FloatingDateTime> detail::expandOccurrences(const Recurrence &series, const FloatingDateTime &from, int limit)
{
    if (!series.rule.count || !(series.start < from))
        return walk(series, from, limit);
    const CountEnds::End *end = CountEnds::ofThisThread().find(series);
    if (!end)
        return walkCountFromStart(series, from, limit);
    if (!end->last)
        return walk(series, from, limit); // fewer than COUNT within reach: walk them
    if (*end->last < from)
        return {};
    Recurrence bounded = series;
    bounded.rule.count.reset();
    bounded.rule.until = *end->last;
    return walk(bounded, from, limit);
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

std::optional<Recurrence> Recurrence::startingAt(const FloatingDateTime &first, const RecurrenceRule &rule)
{
    if (!first.isValid() || !rule.problem().isEmpty() || (rule.until && *rule.until < first))
        return std::nullopt;
    return Recurrence{first, rule};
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
    // Each candidate costs libical a calendar step: ask for one, and one
    // more only when the first is not after all.
    FloatingDateTime from = readingOf(afterMs, zone);
    for (int round = 0; round < 4; ++round) {
        const QList<FloatingDateTime> candidates = detail::expandOccurrences(*this, from, round == 0 ? 1 : 4);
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
