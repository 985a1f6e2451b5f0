#include "calendar/icalendar_import.h"

#include "calendar/icalendar_export.h"
#include "nlp/local_calendar.h"
#include "recurrence/recurrence.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <libical/ical.h>

#include <algorithm>
#include <memory>

namespace korvanta {

namespace {

struct ComponentFree
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

struct IteratorFree
{
    void operator()(icalrecur_iterator *iterator) const { icalrecur_iterator_free(iterator); }
};

/// The namespace of the name-based sync ids given to other programs' UIDs.
/// Fixed for good: changing it would make every earlier import new again.
const QUuid foreignUidNamespace = QUuid::fromString(u"8f0d6c52-3b7e-4f1a-9c2d-5e4a7b9d1c63");

/// Occurrences walked at most to find the next one ahead.
constexpr int maxOccurrencesWalked = 100'000;

/// A component failed; the reason goes into the skipped line.
struct Skip
{
    QString reason;
};

/// How the times of one property are read: in UTC, in a named zone, on the
/// local wall clock (floating), or as a whole day.
struct TimeFrame
{
    enum class Kind { utc, zone, floating, date } kind = Kind::utc;
    icaltimezone *zone = nullptr;
    int morningHour = 9;
};

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

TimeFrame frameOf(icalproperty *property, icaltimetype time, icalcomponent *calendar, int morningHour)
{
    if (time.is_date)
        return {TimeFrame::Kind::date, nullptr, morningHour};
    if (icaltime_is_utc(time))
        return {TimeFrame::Kind::utc, nullptr, morningHour};
    icalparameter *tzidParameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!tzidParameter)
        return {TimeFrame::Kind::floating, nullptr, morningHour};
    const char *tzid = icalparameter_get_tzid(tzidParameter);
    icaltimezone *zone = tzid ? icalcomponent_get_timezone(calendar, tzid) : nullptr;
    if (!zone && tzid)
        zone = icaltimezone_get_builtin_timezone(tzid);
    if (!zone && tzid)
        zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
    if (!zone)
        throw Skip{QStringLiteral("unknown time zone \"%1\"").arg(text(tzid))};
    return {TimeFrame::Kind::zone, zone, morningHour};
}

/// `time` as a reading of the local wall clock: a floating time as it
/// stands, a whole day at the morning hour, a zoned or UTC time (`at`, its
/// instant) as the local zone reads it.
FloatingDateTime floatingOf(icaltimetype time, const TimeFrame &frame, qint64 at)
{
    switch (frame.kind) {
    case TimeFrame::Kind::floating:
        return {QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second)};
    case TimeFrame::Kind::date: return {QDate(time.year, time.month, time.day), QTime(frame.morningHour, 0)};
    case TimeFrame::Kind::utc:
    case TimeFrame::Kind::zone: break;
    }
    const QDateTime local = calendar::inLocalZone(QDateTime::fromMSecsSinceEpoch(at, QTimeZone::utc()));
    return {local.date(), local.time()};
}

QString outOfYears()
{
    return QStringLiteral("its time lies outside the years 1970 to %1").arg(icalendarLatestYear);
}

/// The instant `time` names in `frame`, in milliseconds.
qint64 instantOf(icaltimetype time, const TimeFrame &frame)
{
    // Nothing is due before the epoch, and libical writes no year past
    // icalendarLatestYear: such a reminder could never be exported again.
    if (time.year < 1970 || time.year > icalendarLatestYear)
        throw Skip{outOfYears()};
    qint64 ms = 0;
    switch (frame.kind) {
    case TimeFrame::Kind::utc: ms = qint64(icaltime_as_timet(time)) * 1000; break;
    case TimeFrame::Kind::zone: ms = qint64(icaltime_as_timet_with_zone(time, frame.zone)) * 1000; break;
    case TimeFrame::Kind::floating:
    case TimeFrame::Kind::date: {
        const QDate date(time.year, time.month, time.day);
        const QTime clock = frame.kind == TimeFrame::Kind::date ? QTime(frame.morningHour, 0)
                                                                : QTime(time.hour, time.minute, time.second);
        const std::optional<QDateTime> local = calendar::atWallClock(date, clock, calendar::localZone());
        if (!date.isValid() || !clock.isValid() || !local)
            throw Skip{QStringLiteral("its time is not a valid date-time")};
        ms = local->toMSecsSinceEpoch();
    }
    }
    Reminder probe;
    probe.dueAt = ms;
    if (!calendarCanCarry(probe))
        throw Skip{outOfYears()};
    return ms;
}

QString formatInstant(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

/// The instants a component leaves out of its series (EXDATE).
QSet<qint64> exceptionsOf(icalcomponent *component, icalcomponent *calendar, int morningHour)
{
    QSet<qint64> instants;
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype time = icalproperty_get_exdate(p);
        try {
            instants.insert(instantOf(time, frameOf(p, time, calendar, morningHour)));
        } catch (const Skip &) {
            // An exception that names no instant leaves nothing out.
        }
    }
    return instants;
}

/// The first occurrence of `rule` from `start` whose instant plus `offset`
/// lies after `now`.
qint64 nextOccurrence(const icalrecurrencetype &rule, icaltimetype start, const TimeFrame &frame, qint64 offset,
                      qint64 now, const QSet<qint64> &exceptions)
{
    // A series counted in seconds, minutes or hours since long ago starts
    // its walk a whole number of intervals later, close before now: the
    // occurrences stay where they were, the walk stays short. (Series of
    // days and longer reach today within the walk's bound.)
    const qint64 unitSeconds = rule.freq == ICAL_SECONDLY_RECURRENCE   ? 1
                               : rule.freq == ICAL_MINUTELY_RECURRENCE ? 60
                               : rule.freq == ICAL_HOURLY_RECURRENCE   ? 3600
                                                                       : 0;
    if (unitSeconds > 0 && rule.count == 0 && frame.kind != TimeFrame::Kind::date) {
        const qint64 stepMs = qint64(std::max<short>(rule.interval, 1)) * unitSeconds * 1000;
        const qint64 skipTo = now - offset - stepMs;
        const qint64 first = instantOf(start, frame);
        if (skipTo > first) {
            const qint64 skippedSeconds = (skipTo - first) / stepMs * (stepMs / 1000);
            icaltime_adjust(&start, int(skippedSeconds / 86'400), 0, 0, int(skippedSeconds % 86'400));
        }
    }
    std::unique_ptr<icalrecur_iterator, IteratorFree> iterator(icalrecur_iterator_new(rule, start));
    if (!iterator)
        throw Skip{QStringLiteral("its RRULE cannot be read")};
    for (int walked = 0; walked < maxOccurrencesWalked; ++walked) {
        const icaltimetype occurrence = icalrecur_iterator_next(iterator.get());
        if (icaltime_is_null_time(occurrence))
            throw Skip{QStringLiteral("its series has no occurrence ahead")};
        const qint64 at = instantOf(occurrence, frame);
        if (at + offset > now && !exceptions.contains(at))
            return at + offset;
    }
    throw Skip{QStringLiteral("its series has no occurrence ahead (among the next %1)").arg(maxOccurrencesWalked)};
}

bool isSyncId(const QString &uid)
{
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return canonical.match(uid).hasMatch();
}

ReminderStatus statusOf(icalcomponent *component, bool korvanta)
{
    if (korvanta) {
        for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
             p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
            if (qstrcmp(icalproperty_get_x_name(p), icalendarStatusProperty) != 0)
                continue;
            if (std::optional<ReminderStatus> own = enumFromName<ReminderStatus>(text(icalproperty_get_x(p))))
                return *own;
        }
    }
    switch (icalcomponent_get_status(component)) {
    case ICAL_STATUS_COMPLETED: return ReminderStatus::done;
    case ICAL_STATUS_CANCELLED: return ReminderStatus::cancelled;
    default: break;
    }
    return ReminderStatus::scheduled;
}

/// What libical could not read in `component` (its X-LIC-ERROR lines), each
/// cut to a length a message can carry: the value it quotes may be huge.
QStringList parseErrorsOf(icalcomponent *component)
{
    QStringList errors;
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        QString error = text(icalproperty_get_xlicerror(p)).simplified();
        if (error.size() > 160)
            error = error.left(159) + u'…';
        errors << error;
    }
    return errors;
}

/// The reminder one VTODO or VEVENT stands for; throws Skip.
ReminderDatabase::ImportedReminder reminderOf(icalcomponent *component, icalcomponent *calendar, bool korvanta,
                                              qint64 now, int morningHour, QStringList &notes, const QString &label)
{
    const bool isTodo = icalcomponent_isa(component) == ICAL_VTODO_COMPONENT;
    if (icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY))
        throw Skip{QStringLiteral("it changes one occurrence of a series (RECURRENCE-ID), which is not imported")};

    // A rule libical could not read would otherwise leave a one-off behind.
    for (const QString &error : parseErrorsOf(component)) {
        if (error.contains(QStringLiteral(" RRULE property")))
            throw Skip{QStringLiteral("its RRULE cannot be read (%1)").arg(error)};
    }

    const QString title = calendarText(text(icalcomponent_get_summary(component))).trimmed();
    if (title.isEmpty())
        throw Skip{QStringLiteral("it has no title (SUMMARY)")};
    if (title.size() > icalendarMaxTitle)
        throw Skip{QStringLiteral("its title is longer than %1 characters").arg(icalendarMaxTitle)};

    ReminderDatabase::ImportedReminder reminder;
    reminder.text = title;
    reminder.status = statusOf(component, korvanta);
    if (!isTodo && reminder.status == ReminderStatus::cancelled)
        throw Skip{QStringLiteral("the event is cancelled")};
    if (korvanta) {
        if (const char *origin = icalcomponent_get_description(component); origin && *origin)
            reminder.origin = calendarText(text(origin));
        if (icalproperty *url = icalcomponent_get_first_property(component, ICAL_URL_PROPERTY))
            reminder.originUrl = calendarText(text(icalproperty_get_url(url)));
    }

    // A task is due at DUE (or DTSTART + DURATION); an event at its start.
    icalproperty *dueProperty = icalcomponent_get_first_property(component, ICAL_DUE_PROPERTY);
    icalproperty *startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    icalproperty *whenProperty = isTodo ? (dueProperty ? dueProperty : startProperty) : startProperty;
    const icaltimetype when = isTodo ? icalcomponent_get_due(component) : icalcomponent_get_dtstart(component);
    if (!whenProperty || icaltime_is_null_time(when))
        throw Skip{isTodo ? QStringLiteral("it has no due time (DUE)") : QStringLiteral("it has no start (DTSTART)")};
    const TimeFrame frame = frameOf(whenProperty, when, calendar, morningHour);
    reminder.dueAt = instantOf(when, frame);

    icalproperty *rruleProperty = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
    const bool open = reminder.status == ReminderStatus::scheduled || reminder.status == ReminderStatus::sent;
    if (rruleProperty) {
        const icalrecurrencetype rule = icalproperty_get_rrule(rruleProperty);
        if (rule.freq == ICAL_NO_RECURRENCE)
            throw Skip{QStringLiteral("its RRULE cannot be read")};
        char *ruleText = icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype *>(&rule));
        const QString ruleName = text(ruleText);
        icalmemory_free_buffer(ruleText);

        // A series counts from DTSTART. Korvanta writes its series' start
        // there and the occurrence it stands at as DUE; another program's
        // task repeats its due time, keeping its distance from each start.
        icaltimetype start = when;
        TimeFrame startFrame = frame;
        qint64 offset = 0;
        if (isTodo && startProperty && dueProperty) {
            start = icalcomponent_get_dtstart(component);
            startFrame = frameOf(startProperty, start, calendar, morningHour);
            offset = reminder.dueAt - instantOf(start, startFrame);
        }
        const qint64 first = instantOf(start, startFrame) + offset;
        const FloatingDateTime seriesStart = korvanta || offset == 0
                                                 ? floatingOf(start, startFrame, instantOf(start, startFrame))
                                                 : floatingOf(when, frame, reminder.dueAt);

        QString why;
        std::optional<Recurrence> series;
        if (icalcomponent_get_first_property(component, ICAL_EXDATE_PROPERTY)
            || icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY))
            why = QStringLiteral("it adds or leaves out dates (RDATE, EXDATE)");
        else if (const std::optional<RecurrenceRule> kept = RecurrenceRule::fromText(ruleName, &why))
            series = Recurrence::make(seriesStart, *kept, &why);
        if (series) {
            reminder.recurrence = series;
            // Korvanta's own file says where its series stands; another's
            // comes in at its first occurrence ahead.
            if (!korvanta && open && reminder.dueAt <= now) {
                const std::optional<qint64> next = series->nextAfter(now, calendar::localZone());
                if (!next)
                    throw Skip{QStringLiteral("its series has no occurrence ahead")};
                reminder.dueAt = *next;
            }
        } else if (open) {
            reminder.dueAt = first > now ? first
                                         : nextOccurrence(rule, start, startFrame, offset, now,
                                                          exceptionsOf(component, calendar, morningHour));
            notes << QStringLiteral("%1: repeats (RRULE:%2), which a series here cannot (%3); imported as its next "
                                    "occurrence only, %4")
                         .arg(label, ruleName, why, formatInstant(reminder.dueAt));
        }
    }

    if (!isTodo && reminder.dueAt <= now)
        throw Skip{QStringLiteral("the event started in the past (%1)").arg(formatInstant(reminder.dueAt))};
    if (isTodo && reminder.status == ReminderStatus::scheduled && reminder.dueAt <= now)
        notes << QStringLiteral("%1: was due %2; imported as overdue, it is delivered at once")
                     .arg(label, formatInstant(reminder.dueAt));
    return reminder;
}

QString labelOf(icalcomponent *component, int ordinal)
{
    QString title = text(icalcomponent_get_summary(component)).simplified();
    if (title.size() > 60)
        title = title.left(59) + u'…';
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QLatin1String(icalcomponent_kind_to_string(icalcomponent_isa(component))))
        .arg(ordinal)
        .arg(title);
}

} // namespace

ICalendarImport readICalendar(QByteArrayView input, qint64 now, int morningHour)
{
    if (input.size() > icalendarMaxBytes)
        throw ICalendarError(
            QStringLiteral("the file is larger than %1 MiB").arg(icalendarMaxBytes / (1024 * 1024)).toStdString());
    QByteArray data = input.toByteArray();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    if (data.contains('\0'))
        throw ICalendarError("not an iCalendar file: it holds a NUL byte");
    const QByteArray trimmed = data.trimmed();
    if (!trimmed.first(std::min<qsizetype>(15, trimmed.size())).toUpper().startsWith("BEGIN:VCALENDAR"))
        throw ICalendarError("not an iCalendar file: it does not begin with BEGIN:VCALENDAR");
    if (!trimmed.last(std::min<qsizetype>(13, trimmed.size())).toUpper().endsWith("END:VCALENDAR"))
        throw ICalendarError("the file is cut off: it does not end with END:VCALENDAR");
    if (morningHour < 0 || morningHour > 23)
        morningHour = 9;

    icalerror_set_errors_are_fatal(0);
    Component root(icalparser_parse_string(data.constData()));
    if (!root)
        throw ICalendarError("not an iCalendar file: libical could not read it");

    QList<icalcomponent *> calendars;
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars << root.get();
    } else {
        for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars << c;
    }
    if (calendars.isEmpty())
        throw ICalendarError("not an iCalendar file: it holds no VCALENDAR");

    ICalendarImport result;
    QSet<QString> seen;
    int ordinal = 0;
    for (icalcomponent *calendar : std::as_const(calendars)) {
        icalproperty *prodid = icalcomponent_get_first_property(calendar, ICAL_PRODID_PROPERTY);
        const bool korvanta = prodid && qstrcmp(icalproperty_get_prodid(prodid), icalendarProductId) == 0;
        for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind != ICAL_VTODO_COMPONENT && kind != ICAL_VEVENT_COMPONENT)
                continue;
            const QString label = labelOf(c, ++ordinal);
            try {
                const QString uid = text(icalcomponent_get_uid(c));
                if (uid.isEmpty())
                    throw Skip{QStringLiteral("it has no UID")};
                const QString syncId =
                    korvanta && isSyncId(uid)
                        ? uid
                        : QUuid::createUuidV5(foreignUidNamespace, uid).toString(QUuid::WithoutBraces);
                if (seen.contains(syncId))
                    throw Skip{QStringLiteral("it has the UID of an earlier component")};
                ReminderDatabase::ImportedReminder reminder =
                    reminderOf(c, calendar, korvanta, now, morningHour, result.notes, label);
                reminder.syncId = syncId;
                seen.insert(syncId);
                result.reminders.append(std::move(reminder));
            } catch (const Skip &skip) {
                QString line = label + QStringLiteral(": ") + skip.reason;
                if (const QStringList errors = parseErrorsOf(c); !errors.isEmpty() && !line.contains(errors.first()))
                    line += QStringLiteral(" (libical: %1)").arg(errors.first());
                result.skipped << line;
            }
        }
    }
    return result;
}

} // namespace korvanta
