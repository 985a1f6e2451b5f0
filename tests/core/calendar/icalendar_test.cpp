// Reminders to iCalendar and back, checked with libical's own validation and
// against a calendar written by hand from RFC 5545's examples.
#include "calendar/icalendar_export.h"
#include "calendar/icalendar_import.h"
#include "recurrence/recurrence.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace korvanta;

namespace {

qint64 utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch();
}

const qint64 now = utc(2027, 1, 4, 14, 0);

Reminder reminder(qint64 id, const char *text, qint64 dueAt, ReminderStatus status)
{
    Reminder r;
    r.id = id;
    r.syncId = QStringLiteral("0000000%1-aaaa-4bbb-8ccc-1234567890ab").arg(id);
    r.text = QString::fromUtf8(text);
    r.dueAt = dueAt;
    r.status = status;
    r.createdAt = utc(2026, 12, 1);
    r.updatedAt = utc(2026, 12, 2, 8, 30);
    return r;
}

/// One reminder in every state, one with an origin and a link.
QList<Reminder> everyState()
{
    QList<Reminder> all = {
        reminder(1, "позвонить маме — в 9", utc(2027, 1, 5, 9), ReminderStatus::scheduled),
        reminder(2, "overdue, with; commas\\and \"quotes\"", utc(2027, 1, 3, 18), ReminderStatus::sent),
        reminder(3, "rendez-vous à 15 h", utc(2026, 12, 20, 15), ReminderStatus::done),
        reminder(4, "thrown away", utc(2027, 2, 1, 7), ReminderStatus::cancelled),
        reminder(5, "an undated note", utc(2027, 3, 1, 12), ReminderStatus::note),
    };
    all[1].origin = QStringLiteral("Anna Petrova (Telegram)");
    all[1].originUrl = QStringLiteral("https://t.me/c/1/2");
    return all;
}

struct ComponentFree
{
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};

QByteArray wrap(const QByteArray &components, const char *prodid = "-//Elsewhere//EN")
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:" + QByteArray(prodid) + "\r\n" + components + "END:VCALENDAR\r\n";
}

class LocalZone
{
public:
    explicit LocalZone(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        qputenv("TZ", "UTC");
        tzset();
    }
};

} // namespace

TEST(ICalendarExport, WritesAValidVTodoPerReminderWithAnAbsoluteAlarmWhereItCanFallDue)
{
    const QByteArray text = exportICalendar(everyState(), now);
    EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR\r\n"));
    EXPECT_TRUE(text.contains("PRODID:-//Korvanta//korvanta-cli//EN\r\n"));

    std::unique_ptr<icalcomponent, ComponentFree> parsed(icalparser_parse_string(text.constData()));
    ASSERT_TRUE(parsed);
    // libical's check of RFC 5545's cardinalities (one UID and DTSTAMP per
    // VTODO, ACTION, TRIGGER and DESCRIPTION in a display alarm, …).
    EXPECT_EQ(icalrestriction_check(parsed.get()), 1);
    EXPECT_EQ(icalcomponent_count_errors(parsed.get()), 0) << text.toStdString();

    const char *statuses[] = {"NEEDS-ACTION", "NEEDS-ACTION", "COMPLETED", "CANCELLED", "NEEDS-ACTION"};
    const bool alarms[] = {true, true, false, false, false};
    const QList<Reminder> written = everyState();
    int i = 0;
    for (icalcomponent *todo = icalcomponent_get_first_component(parsed.get(), ICAL_VTODO_COMPONENT); todo;
         todo = icalcomponent_get_next_component(parsed.get(), ICAL_VTODO_COMPONENT), ++i) {
        SCOPED_TRACE(i);
        const Reminder &r = written[i];
        EXPECT_EQ(QString::fromUtf8(icalcomponent_get_uid(todo)), r.syncId);
        EXPECT_EQ(QString::fromUtf8(icalcomponent_get_summary(todo)), r.text);
        const icaltimetype due = icalcomponent_get_due(todo);
        EXPECT_TRUE(icaltime_is_utc(due));
        EXPECT_EQ(qint64(icaltime_as_timet(due)) * 1000, r.dueAt);
        EXPECT_STREQ(icalproperty_status_to_string(icalcomponent_get_status(todo)), statuses[i]);
        icalcomponent *alarm = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT);
        ASSERT_EQ(alarm != nullptr, alarms[i]);
        if (alarm) {
            const icaltriggertype trigger =
                icalproperty_get_trigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
            EXPECT_FALSE(icaltime_is_null_time(trigger.time)) << "absolute, not relative to DUE";
            EXPECT_EQ(qint64(icaltime_as_timet(trigger.time)) * 1000, r.dueAt);
        }
    }
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(text.contains("DESCRIPTION:Anna Petrova (Telegram)\r\n"));

    // A synced reminder may be due beyond what libical writes; it is left
    // out rather than written as a time no program reads.
    QList<Reminder> beyond = everyState();
    beyond.append(reminder(6, "in the year 5000", utc(5000, 1, 1), ReminderStatus::scheduled));
    EXPECT_FALSE(calendarCanCarry(beyond.last()));
    const QByteArray withBeyond = exportICalendar(beyond, now);
    EXPECT_FALSE(withBeyond.contains("year 5000"));
    EXPECT_FALSE(withBeyond.contains("00000000T000000"));
    EXPECT_TRUE(text.contains("TRIGGER;VALUE=DATE-TIME:20270105T090000Z\r\n"));
}

TEST(ICalendarRoundTrip, GivesBackTitlesInstantsStatesAndSyncIds)
{
    const QList<Reminder> original = everyState();
    const ICalendarImport back = readICalendar(exportICalendar(original, now), now, 9);
    EXPECT_TRUE(back.skipped.isEmpty()) << back.skipped.join(u'\n').toStdString();
    ASSERT_EQ(back.reminders.size(), original.size());
    for (qsizetype i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.reminders[i].syncId, original[i].syncId);
        EXPECT_EQ(back.reminders[i].text, original[i].text);
        EXPECT_EQ(back.reminders[i].dueAt, original[i].dueAt);
        EXPECT_EQ(back.reminders[i].status, original[i].status);
        EXPECT_EQ(back.reminders[i].origin, original[i].origin);
        EXPECT_EQ(back.reminders[i].originUrl, original[i].originUrl);
    }
}

TEST(ICalendarRoundTrip, LineBreaksOfEveryKindComeBackAsOneAndControlCharactersStayOut)
{
    Reminder r = reminder(1, "", utc(2027, 1, 5, 9), ReminderStatus::scheduled);
    r.text = QStringLiteral("one\r\ntwo\rthree\nfour\x01\x1b[2J\tfive");
    const QByteArray text = exportICalendar({r}, now);
    EXPECT_FALSE(text.contains('\x1b'));
    const ICalendarImport back = readICalendar(text, now, 9);
    ASSERT_EQ(back.reminders.size(), 1);
    EXPECT_EQ(back.reminders[0].text, QStringLiteral("one\ntwo\nthree\nfour[2J\tfive"));
    EXPECT_EQ(calendarText(back.reminders[0].text), back.reminders[0].text);
}

TEST(ICalendarRoundTrip, LongTitlesFoldIntoWholeCharactersAndInstantsAcrossTheClockChangesStay)
{
    // In a zone both platforms' C runtimes read, at its clock changes of
    // 2027: the last second before the spring change, its first, and both
    // instants that read 01:30 in the autumn.
    const LocalZone newYork("EST5EDT");
    const struct
    {
        const char *title;
        qint64 dueAt;
    } cases[] = {
        {"позвонить маме и напомнить про день рождения бабушки, купить торт «Наполеон» и цветы",
         utc(2027, 3, 14, 6, 59, 59)},
        {"rendez-vous à 15 h près de l’église Saint-Étienne-du-Mont pour l’œuvre de Noël, apporter les bûches",
         utc(2027, 3, 14, 7)},
        {"🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂 four octets each, no space to fold at", utc(2027, 11, 7, 5, 30)},
        {"an English title of plain ASCII words, long enough to be folded at least once by the writer",
         utc(2027, 11, 7, 6, 30)},
    };
    QList<Reminder> written;
    for (const auto &c : cases)
        written.append(reminder(written.size() + 1, c.title, c.dueAt, ReminderStatus::scheduled));
    // A series on the wall clock, standing at its first occurrence after
    // the spring change: 09:00 EDT.
    Reminder daily = reminder(written.size() + 1, "каждый день в 9", utc(2027, 3, 15, 13), ReminderStatus::scheduled);
    daily.recurrence = Recurrence::make({QDate(2027, 3, 10), QTime(9, 0)}, *RecurrenceRule::fromText(u"FREQ=DAILY"));
    written.append(daily);
    const QByteArray text = exportICalendar(written, now);

    // RFC 5545: lines of at most 75 octets, folded between characters.
    int folds = 0;
    for (const QByteArray &line : text.split('\n')) {
        EXPECT_LE(line.size(), 76) << line.toStdString(); // with its CR
        EXPECT_TRUE(line.isEmpty() || line.endsWith('\r')) << line.toStdString();
        EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character split: " << line.toStdString();
        folds += line.startsWith(' ');
    }
    EXPECT_GE(folds, 8);

    const ICalendarImport back = readICalendar(text, now, 9);
    ASSERT_EQ(back.reminders.size(), written.size()) << back.skipped.join(u'\n').toStdString();
    for (qsizetype i = 0; i < back.reminders.size(); ++i) {
        SCOPED_TRACE(written[i].text.toStdString());
        EXPECT_EQ(back.reminders[i].text, written[i].text);
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(back.reminders[i].dueAt, QTimeZone::utc()),
                  QDateTime::fromMSecsSinceEpoch(written[i].dueAt, QTimeZone::utc()));
        EXPECT_EQ(back.reminders[i].recurrence, written[i].recurrence.toOptional());
    }
}

TEST(ICalendarRoundTrip, DropsOnlyTheMillisecondsICalendarCannotHold)
{
    Reminder r = reminder(1, "x", utc(2027, 1, 5, 9, 0, 7) + 999, ReminderStatus::scheduled);
    const ICalendarImport back = readICalendar(exportICalendar({r}, now), now, 9);
    ASSERT_EQ(back.reminders.size(), 1);
    EXPECT_EQ(back.reminders[0].dueAt, utc(2027, 1, 5, 9, 0, 7));
}

// Written by hand from the examples of RFC 5545 (sections 3.6.1, 3.6.2,
// 3.6.5, 3.8.5.3 and 4): another program's calendar, with a time zone of its
// own, whole days, series, an exception and a journal entry.
TEST(ICalendarImport, ReadsACalendarWrittenFromTheRfcExamples)
{
    QFile file(QStringLiteral(KORVANTA_CALENDAR_FIXTURES "/rfc5545_examples.ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 at = utc(1997, 10, 1);
    const ICalendarImport read = readICalendar(file.readAll(), at, 8);

    const struct
    {
        const char *title;
        qint64 dueAt;
        ReminderStatus status;
    } expected[] = {
        {"Submit Quebec Income Tax Return for 2006", utc(2007, 5, 1, 8), ReminderStatus::scheduled},
        {"Submit Revised Internet-Draft", utc(2007, 7, 9, 13), ReminderStatus::done},
        {"Our Blissful Anniversary", utc(1997, 11, 2, 8), ReminderStatus::scheduled},
        {"XYZ Project Review", utc(1998, 3, 12, 13, 30), ReminderStatus::scheduled},      // EST
        {"Last work day of the month", utc(1997, 10, 31, 14), ReminderStatus::scheduled}, // next after now
        {"Bastille Day Party", utc(1998, 7, 14, 17, 30), ReminderStatus::scheduled},      // EDT
    };
    ASSERT_EQ(read.reminders.size(), std::size(expected)) << read.skipped.join(u'\n').toStdString();
    for (qsizetype i = 0; i < read.reminders.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(read.reminders[i].text, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(read.reminders[i].dueAt, QTimeZone::utc()),
                  QDateTime::fromMSecsSinceEpoch(expected[i].dueAt, QTimeZone::utc()));
        EXPECT_EQ(read.reminders[i].status, expected[i].status);
        EXPECT_FALSE(read.reminders[i].origin) << "another program's DESCRIPTION is not an origin";
    }
    ASSERT_EQ(read.skipped.size(), 3) << read.skipped.join(u'\n').toStdString();
    EXPECT_TRUE(read.skipped[0].startsWith(u"VEVENT 3 \"Annual Employee Review\": the event started in the past"));
    EXPECT_TRUE(read.skipped[1].startsWith(u"VEVENT 4 \"Laurel is in sensitivity awareness class.\": the event "
                                           u"started in the past"));
    EXPECT_TRUE(read.skipped[2].contains(u"RECURRENCE-ID")) << read.skipped[2].toStdString();
    // The yearly anniversary is a series; the last work day of the month
    // (BYSETPOS) is beyond what a series keeps: its next occurrence only,
    // and said so.
    ASSERT_TRUE(read.reminders[2].recurrence);
    EXPECT_EQ(read.reminders[2].recurrence->rule.toText(), QStringLiteral("FREQ=YEARLY"));
    EXPECT_EQ(read.reminders[2].recurrence->start.toIsoText(), QStringLiteral("1997-11-02T08:00:00"));
    EXPECT_FALSE(read.reminders[4].recurrence);
    ASSERT_EQ(read.notes.size(), 1) << read.notes.join(u'\n').toStdString();
    EXPECT_TRUE(read.notes[0].contains(u"BYSETPOS=-1")) << read.notes[0].toStdString();
}

TEST(ICalendarImport, RefusesAWholeTextThatIsNotACompleteCalendar)
{
    const struct
    {
        const char *name;
        QByteArray text;
        const char *reason;
    } cases[] = {
        {"empty", "", "does not begin with BEGIN:VCALENDAR"},
        {"plain text", "call mom tomorrow at 9\n", "does not begin with BEGIN:VCALENDAR"},
        {"a vCard", "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\n", "does not begin with BEGIN:VCALENDAR"},
        {"cut off", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:a\r\nSUMMARY:x\r\nDUE:20300101T100000Z\r\n",
         "cut off"},
        {"unclosed component",
         "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:a\r\nSUMMARY:x\r\nDUE:20300101T100000Z\r\nEND:VCALENDAR\r\n",
         "could not read"},
        {"a NUL byte", QByteArray("BEGIN:VCALENDAR\r\nSUMMARY:a\0b\r\nEND:VCALENDAR\r\n", 42), "NUL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readICalendar(c.text, now, 9);
            ADD_FAILURE() << "read without complaint";
        } catch (const ICalendarError &error) {
            EXPECT_TRUE(QByteArrayView(error.what()).contains(c.reason)) << error.what();
        }
    }
}

TEST(ICalendarImport, SkipsWhatItCannotUseWithTheReason)
{
    const struct
    {
        const char *name;
        QByteArray component;
        const char *reason;
    } cases[] = {
        {"task without a due time", "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:someday\r\nEND:VTODO\r\n", "no due time"},
        {"unreadable due time", "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:x\r\nDUE:soon\r\nEND:VTODO\r\n",
         "Can't parse as DATE-TIME"},
        {"unknown zone", "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:x\r\nDUE;TZID=Mars/Olympus:20300101T100000\r\nEND:VTODO\r\n",
         "unknown time zone \"Mars/Olympus\""},
        {"past event", "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:x\r\nDTSTART:20200101T100000Z\r\nEND:VEVENT\r\n",
         "started in the past"},
        {"cancelled event",
         "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:x\r\nSTATUS:CANCELLED\r\nDTSTART:20300101T100000Z\r\nEND:VEVENT\r\n",
         "cancelled"},
        {"no title", "BEGIN:VTODO\r\nUID:1\r\nDUE:20300101T100000Z\r\nEND:VTODO\r\n", "no title"},
        {"no UID", "BEGIN:VTODO\r\nSUMMARY:x\r\nDUE:20300101T100000Z\r\nEND:VTODO\r\n", "no UID"},
        {"title beyond any screen",
         "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:" + QByteArray(1'100'000, 'x') + "\r\nDUE:20300101T100000Z\r\nEND:VTODO\r\n",
         "longer than 4096"},
        {"unreadable rule",
         "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:x\r\nDTSTART:20300101T100000Z\r\nRRULE:FREQ=SOMETIMES\r\nEND:VEVENT\r\n",
         "RRULE cannot be read"},
        {"series over",
         "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:x\r\nDTSTART:20200101T100000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"
         "END:VEVENT\r\n",
         "no occurrence ahead"},
        {"past what libical writes", "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:x\r\nDUE:30010101T000000Z\r\nEND:VTODO\r\n",
         "outside the years 1970 to 3000"},
        {"past libical's years in a zone",
         "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:x\r\nDUE;TZID=Europe/Paris:40600202T100000\r\nEND:VTODO\r\n",
         "outside the years 1970 to 3000"},
        {"the last hour it writes", "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:x\r\nDUE:30001231T230000Z\r\nEND:VTODO\r\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ICalendarImport read = readICalendar(wrap(c.component), now, 9);
        if (QByteArrayView(c.reason).isEmpty()) {
            EXPECT_EQ(read.reminders.size(), 1);
            continue;
        }
        EXPECT_TRUE(read.reminders.isEmpty());
        ASSERT_EQ(read.skipped.size(), 1);
        EXPECT_TRUE(read.skipped[0].contains(QString::fromUtf8(c.reason))) << read.skipped[0].toStdString();
        EXPECT_LT(read.skipped[0].size(), 400) << "a huge value is not quoted whole";
    }
}

TEST(ICalendarImport, AnOpenTaskAlreadyDueComesInOverdueAndIsSaidSo)
{
    const ICalendarImport read =
        readICalendar(wrap("BEGIN:VTODO\r\nUID:1\r\nSUMMARY:late\r\nDUE:20200101T100000Z\r\nEND:VTODO\r\n"
                           "BEGIN:VTODO\r\nUID:2\r\nSUMMARY:old and done\r\nSTATUS:COMPLETED\r\n"
                           "DUE:20200101T100000Z\r\nEND:VTODO\r\n"),
                      now, 9);
    ASSERT_EQ(read.reminders.size(), 2);
    EXPECT_EQ(read.reminders[0].dueAt, utc(2020, 1, 1, 10));
    EXPECT_EQ(read.reminders[1].status, ReminderStatus::done);
    ASSERT_EQ(read.notes.size(), 1);
    EXPECT_TRUE(read.notes[0].contains(u"overdue"));
}

TEST(ICalendarImport, OtherProgramsUidsBecomeStableIdsAndTheSameUidCountsOnce)
{
    const QByteArray text = wrap("BEGIN:VTODO\r\nUID:task-1@example.com\r\nSUMMARY:a\r\nDUE:20300101T100000Z\r\n"
                                 "END:VTODO\r\n"
                                 "BEGIN:VTODO\r\nUID:task-2@example.com\r\nSUMMARY:b\r\nDUE:20300101T100000Z\r\n"
                                 "END:VTODO\r\n"
                                 "BEGIN:VEVENT\r\nUID:task-1@example.com\r\nSUMMARY:a again\r\n"
                                 "DTSTART:20300101T100000Z\r\nEND:VEVENT\r\n");
    const ICalendarImport first = readICalendar(text, now, 9);
    const ICalendarImport again = readICalendar(text, now + 3'600'000, 9);
    ASSERT_EQ(first.reminders.size(), 2);
    ASSERT_EQ(again.reminders.size(), 2);
    EXPECT_EQ(first.reminders[0].syncId, again.reminders[0].syncId);
    EXPECT_EQ(first.reminders[1].syncId, again.reminders[1].syncId);
    EXPECT_NE(first.reminders[0].syncId, first.reminders[1].syncId);
    EXPECT_EQ(first.reminders[0].syncId.size(), 36);
    ASSERT_EQ(first.skipped.size(), 1);
    EXPECT_TRUE(first.skipped[0].contains(u"UID of an earlier component"));

    // A sync id only counts as one when Korvanta wrote the file.
    const QByteArray uuid = "0000000a-aaaa-4bbb-8ccc-1234567890ab";
    const QByteArray todo = "BEGIN:VTODO\r\nUID:" + uuid + "\r\nSUMMARY:a\r\nDUE:20300101T100000Z\r\nEND:VTODO\r\n";
    EXPECT_EQ(readICalendar(wrap(todo, icalendarProductId), now, 9).reminders[0].syncId, QString::fromLatin1(uuid));
    EXPECT_NE(readICalendar(wrap(todo), now, 9).reminders[0].syncId, QString::fromLatin1(uuid));
}

TEST(ICalendarImport, FloatingTimesAndWholeDaysAreLocal)
{
    // Central European time written as a POSIX zone, the one form both
    // platforms' C runtimes read from TZ (Windows' takes no zone name).
    const LocalZone paris("CET-1CEST,M3.5.0,M10.5.0/3");
    const ICalendarImport read =
        readICalendar(wrap("BEGIN:VTODO\r\nUID:1\r\nSUMMARY:floating\r\nDUE:20270701T093000\r\nEND:VTODO\r\n"
                           "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:birthday\r\nDTSTART;VALUE=DATE:20270110\r\nEND:VEVENT\r\n"
                           "BEGIN:VTODO\r\nUID:3\r\nSUMMARY:zoned\r\nDUE;TZID=Asia/Tokyo:20270110T090000\r\n"
                           "END:VTODO\r\n"),
                      now, 7);
    ASSERT_EQ(read.reminders.size(), 3) << read.skipped.join(u'\n').toStdString();
    EXPECT_EQ(read.reminders[0].dueAt, utc(2027, 7, 1, 7, 30)); // CEST
    EXPECT_EQ(read.reminders[1].dueAt, utc(2027, 1, 10, 6));    // 07:00 CET
    EXPECT_EQ(read.reminders[2].dueAt, utc(2027, 1, 10, 0));    // 09:00 JST
}

TEST(ICalendarImport, ARuleASeriesKeepsBecomesOneAndAnyOtherItsNextOccurrence)
{
    const struct
    {
        const char *name;
        QByteArray component;
        qint64 dueAt;
        const char *series; ///< the series' rule and start, or nothing for its next occurrence only
    } cases[] = {
        {"weekly in a zone, started years ago",
         "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:standup\r\nDTSTART;TZID=Europe/Berlin:20200106T093000\r\n"
         "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nEND:VEVENT\r\n",
         utc(2027, 1, 11, 8, 30), "FREQ=WEEKLY;BYDAY=MO from 2020-01-06T08:30:00"},
        {"a task repeats its due time",
         "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:report\r\nDTSTART:20261201T080000Z\r\nDUE:20261201T120000Z\r\n"
         "RRULE:FREQ=MONTHLY\r\nEND:VTODO\r\n",
         utc(2027, 2, 1, 12), "FREQ=MONTHLY from 2026-12-01T12:00:00"},
        {"every 7 minutes since 1970",
         "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:tick\r\nDTSTART:19700101T000000Z\r\nRRULE:FREQ=MINUTELY;INTERVAL=7\r\n"
         "END:VEVENT\r\n",
         // the first multiple of 7 minutes since the epoch after now
         (now / 420'000 + 1) * 420'000, nullptr},
        {"the next one excluded",
         "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:daily\r\nDTSTART:20261201T150000Z\r\nRRULE:FREQ=DAILY\r\n"
         "EXDATE:20270104T150000Z\r\nEND:VEVENT\r\n",
         utc(2027, 1, 5, 15), nullptr},
        {"daily in a zone since summer, one left out",
         "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:pills\r\nDTSTART;TZID=Europe/Paris:20260701T090000\r\nRRULE:FREQ=DAILY\r\n"
         "EXDATE;TZID=Europe/Paris:20270105T090000\r\nEND:VEVENT\r\n",
         utc(2027, 1, 6, 8), nullptr}, // 09:00 CET, where the start was 09:00 CEST
        {"the last work day of the month",
         "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:invoice\r\nDTSTART:20261201T080000Z\r\nDUE:20261201T120000Z\r\n"
         "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\r\nEND:VTODO\r\n",
         utc(2027, 1, 29, 12), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ICalendarImport read = readICalendar(wrap(c.component), now, 9);
        ASSERT_EQ(read.reminders.size(), 1) << read.skipped.join(u'\n').toStdString();
        const ReminderDatabase::ImportedReminder &r = read.reminders[0];
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(r.dueAt, QTimeZone::utc()),
                  QDateTime::fromMSecsSinceEpoch(c.dueAt, QTimeZone::utc()));
        if (c.series) {
            ASSERT_TRUE(r.recurrence);
            EXPECT_EQ(r.recurrence->rule.toText() + QStringLiteral(" from ") + r.recurrence->start.toIsoText(),
                      QString::fromUtf8(c.series));
            EXPECT_TRUE(read.notes.isEmpty()) << read.notes.join(u'\n').toStdString();
        } else {
            EXPECT_FALSE(r.recurrence);
            ASSERT_EQ(read.notes.size(), 1);
            EXPECT_TRUE(read.notes[0].contains(u"next occurrence only")) << read.notes[0].toStdString();
        }
    }
}

TEST(ICalendarRoundTrip, ASeriesKeepsItsRuleStartAndOccurrenceInEveryState)
{
    const Recurrence weekly = *Recurrence::make({QDate(2026, 12, 7), QTime(9, 0)},
                                                *RecurrenceRule::fromText(u"FREQ=WEEKLY;BYDAY=MO,TH;COUNT=20"));
    QList<Reminder> series;
    for (const ReminderStatus status : {ReminderStatus::scheduled, ReminderStatus::sent, ReminderStatus::done,
                                        ReminderStatus::cancelled, ReminderStatus::note}) {
        Reminder r = reminder(series.size() + 1, "planning", utc(2027, 1, 7, 9), status);
        r.recurrence = weekly;
        r.occurrenceAt = r.dueAt;
        series.append(r);
    }
    const QByteArray text = exportICalendar(series, now);
    EXPECT_TRUE(text.contains("DTSTART:20261207T090000\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("RRULE:FREQ=WEEKLY;COUNT=20;BYDAY=MO,TH\r\n")
                || text.contains("RRULE:FREQ=WEEKLY;BYDAY=MO,TH;COUNT=20\r\n"))
        << text.toStdString();
    std::unique_ptr<icalcomponent, ComponentFree> parsed(icalparser_parse_string(text.constData()));
    EXPECT_EQ(icalrestriction_check(parsed.get()), 1);
    EXPECT_EQ(icalcomponent_count_errors(parsed.get()), 0);

    const ICalendarImport back = readICalendar(text, now, 9);
    ASSERT_EQ(back.reminders.size(), series.size());
    EXPECT_TRUE(back.notes.isEmpty()) << back.notes.join(u'\n').toStdString();
    for (qsizetype i = 0; i < series.size(); ++i) {
        SCOPED_TRACE(name(series[i].status).toStdString());
        EXPECT_EQ(back.reminders[i].status, series[i].status);
        EXPECT_EQ(back.reminders[i].dueAt, series[i].dueAt);
        EXPECT_EQ(back.reminders[i].recurrence, weekly);
    }
}
