#include "calendar/icalendar_export.h"

#include <libical/ical.h>

#include <memory>

namespace korvanta {

namespace {

struct ComponentFree
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

/// The first instant past the years a calendar file can carry.
constexpr qint64 pastLatestYear = 32'535'216'000'000; // 3001-01-01T00:00:00Z

bool carried(qint64 ms)
{
    return ms >= 0 && ms < pastLatestYear;
}

icaltimetype utcTime(qint64 ms)
{
    // Rounded down to the second, as every instant of the store is.
    const qint64 seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    return icaltime_from_timet_with_zone(time_t(seconds), 0, icaltimezone_get_utc_timezone());
}

icalproperty_status icalStatus(ReminderStatus status)
{
    switch (status) {
    case ReminderStatus::done: return ICAL_STATUS_COMPLETED;
    case ReminderStatus::cancelled: return ICAL_STATUS_CANCELLED;
    case ReminderStatus::scheduled:
    case ReminderStatus::sent:
    case ReminderStatus::note: break;
    }
    return ICAL_STATUS_NEEDSACTION;
}

bool canFallDue(ReminderStatus status)
{
    return status == ReminderStatus::scheduled || status == ReminderStatus::sent;
}

icalcomponent *todoOf(const Reminder &r, icaltimetype stamp)
{
    const QByteArray uid = calendarText(r.syncId).toUtf8();
    const QByteArray summary = calendarText(r.text).toUtf8();
    icalcomponent *todo = icalcomponent_new_vtodo();
    icalcomponent_add_property(todo, icalproperty_new_uid(uid.constData()));
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(stamp));
    // Synced instants may lie beyond what the file carries; these two are
    // only for information.
    if (carried(r.createdAt))
        icalcomponent_add_property(todo, icalproperty_new_created(utcTime(r.createdAt)));
    if (carried(r.updatedAt))
        icalcomponent_add_property(todo, icalproperty_new_lastmodified(utcTime(r.updatedAt)));
    icalcomponent_add_property(todo, icalproperty_new_summary(summary.constData()));
    icalcomponent_add_property(todo, icalproperty_new_due(utcTime(r.dueAt)));
    icalcomponent_add_property(todo, icalproperty_new_status(icalStatus(r.status)));
    if (r.status == ReminderStatus::done && carried(r.updatedAt))
        icalcomponent_add_property(todo, icalproperty_new_completed(utcTime(r.updatedAt)));
    if (r.origin && !r.origin->isEmpty())
        icalcomponent_add_property(todo, icalproperty_new_description(calendarText(*r.origin).toUtf8().constData()));
    if (r.originUrl && !r.originUrl->isEmpty())
        icalcomponent_add_property(todo, icalproperty_new_url(calendarText(*r.originUrl).toUtf8().constData()));
    if (r.recurrence) {
        // The series in its own terms: its first occurrence on the local
        // wall clock (floating, as "every day at 9" stays 09:00 across the
        // change of the clocks) and its rule; DUE is the occurrence now.
        const FloatingDateTime &start = r.recurrence->start;
        icaltimetype first = icaltime_null_time();
        first.year = start.date.year();
        first.month = start.date.month();
        first.day = start.date.day();
        first.hour = start.time.hour();
        first.minute = start.time.minute();
        first.second = start.time.second();
        icalcomponent_add_property(todo, icalproperty_new_dtstart(first));
        const QByteArray rule = r.recurrence->rule.toText().toUtf8();
        icalcomponent_add_property(todo, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.constData())));
    }
    icalproperty *state = icalproperty_new_x(name(r.status).toUtf8().constData());
    icalproperty_set_x_name(state, icalendarStatusProperty);
    icalcomponent_add_property(todo, state);

    if (canFallDue(r.status)) {
        icalcomponent *alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        // DISPLAY alarms must say what they show.
        icalcomponent_add_property(alarm, icalproperty_new_description(summary.constData()));
        icaltriggertype trigger = icaltriggertype_from_int(0);
        trigger.time = utcTime(r.dueAt);
        icalproperty *at = icalproperty_new_trigger(trigger);
        icalproperty_add_parameter(at, icalparameter_new_value(ICAL_VALUE_DATETIME));
        icalcomponent_add_property(alarm, at);
        icalcomponent_add_component(todo, alarm);
    }
    return todo;
}

} // namespace

bool calendarCanCarry(const Reminder &reminder)
{
    return carried(reminder.dueAt);
}

QString calendarText(const QString &text)
{
    QString carried;
    carried.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            carried.append(u'\n');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n' || c == u'\t' || (c.unicode() >= 0x20 && c.unicode() != 0x7F)) {
            carried.append(c);
        }
    }
    return carried;
}

QByteArray exportICalendar(const QList<Reminder> &reminders, qint64 now)
{
    // The calendar is written around its components one at a time, so a
    // large store never stands in memory as one libical tree.
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(icalendarProductId));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    const auto written = [](icalcomponent *component) {
        char *text = icalcomponent_as_ical_string_r(component);
        QByteArray bytes(text);
        icalmemory_free_buffer(text);
        return bytes;
    };
    const QByteArray frame = written(calendar.get());
    const QByteArray end = "END:VCALENDAR\r\n";
    Q_ASSERT(frame.endsWith(end));

    QByteArray out = frame.first(frame.size() - end.size());
    const icaltimetype stamp = utcTime(now);
    for (const Reminder &reminder : reminders) {
        if (!calendarCanCarry(reminder))
            continue;
        Component todo(todoOf(reminder, stamp));
        out += written(todo.get());
    }
    out += end;
    return out;
}

} // namespace korvanta
