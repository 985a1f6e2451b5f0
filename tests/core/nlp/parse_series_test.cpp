// Lines that make a series: the rule, the first occurrence and the title
// for every family of phrases in the three languages, and the lines that
// look like one but keep their one-off reading.
#include "nlp/parse_reminder.h"
#include "nlp_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::local;
using testing::reading;
using testing::ScopedTimeZone;

// Feeds lines to parseReminder and checks whether they become a series, with which rule, first
// occurrence and title. Two tables, one of series and one of lines that must not become one,
// instantiate the same parameterized test, so each row runs as a test of its own. The null fields
// of a row choose the path: no due means no result, no rule means a one-off, and otherwise the
// rule and its start are compared too. Rows are plain text and become moments only inside the
// test, after it has set the zone.
struct SeriesCase
{
    // UTF-8 in one of three languages; the test passes `en` for all of them, so the phrase itself
    // must show its language.
    const char *input;
    const char *rule; ///< canonical text; nullptr: a one-off
    // Local reading of the first occurrence or of the one-off moment; nullptr means that the line
    // gives no result at all.
    const char *due;
    // What remains once the phrases of time and repetition are cut; not looked at when `due` is
    // null.
    const char *title;
    const char *now = "2027-01-06T10:15:00"; ///< a Wednesday
};

// Adds nothing to the base; it ties the row type to the test name that TEST_P and both
// instantiations below refer to.
class ParseSeries : public ::testing::TestWithParam<SeriesCase>
{};

// The checks go from the general to the particular: is there a result, its moment and title, and
// only then the rule. A row that fails an ASSERT ends its own test and leaves the other rows
// running.
TEST_P(ParseSeries, GivesTheRuleTheFirstOccurrenceAndTheTitle)
{
    // Must be constructed before local() reads `now`. Being a local object, it puts the previous
    // zone back on each way out, early returns included.
    ScopedTimeZone zone("Europe/Paris");
    const SeriesCase c = GetParam();
    // The 9 is the morning hour, which explains the 09:00 in rows that name no time.
    const std::optional<ParsedReminder> parsed =
        parseReminder(QString::fromUtf8(c.input), 9, AppLang::en, local(c.now));
    // Comes first because such rows have a null title as well, and there is no result to read.
    if (!c.due) {
        EXPECT_FALSE(parsed);
        return;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(reading(parsed->due), QString::fromLatin1(c.due));
    EXPECT_EQ(parsed->text, QString::fromUtf8(c.title));
    // By now the moment and title have matched, so a one-off only has to prove that no recurrence
    // came with them.
    if (!c.rule) {
        EXPECT_FALSE(parsed->recurrence);
        return;
    }
    ASSERT_TRUE(parsed->recurrence);
    // The canonical text leaves out an interval of 1 and lists weekdays from Monday, so different
    // phrasings share one expected string: "weekly" and "раз в неделю" both give FREQ=WEEKLY.
    EXPECT_EQ(parsed->recurrence->rule.toText(), QString::fromLatin1(c.rule));
    // The series starts at its first occurrence.
    EXPECT_EQ(parsed->recurrence->start.toIsoText(), reading(parsed->due));
}

// Bare intervals first fall one whole step ahead: "every other week" from 6 January gives the
// 20th. With a weekday or a day of the month, the nearest match counts, so "every 2 weeks on
// friday" starts on the 8th. A time already past today moves to the next match: daily at 9 gives
// the 7th at 10:15, but the 6th at 08:59. "каждые 2 часа в 9" counts from 09:00 and lands on
// 11:00. Hours are taken as written, so "at 5" is 05:00, and an end date includes its whole day.
const SeriesCase families[] = {
    {"каждый понедельник в 9 позвонить маме", "FREQ=WEEKLY;BYDAY=MO", "2027-01-11T09:00:00", "позвонить маме"},
    {"every day at 9 standup", "FREQ=DAILY", "2027-01-07T09:00:00", "standup"},
    {"tous les lundis à 9h appeler maman", "FREQ=WEEKLY;BYDAY=MO", "2027-01-11T09:00:00", "appeler maman"},
    {"каждые 2 часа пить воду", "FREQ=HOURLY;INTERVAL=2", "2027-01-06T12:15:00", "пить воду"},
    {"every 2 weeks on friday report", "FREQ=WEEKLY;INTERVAL=2;BYDAY=FR", "2027-01-08T09:00:00", "report"},
    {"le 1er de chaque mois payer le loyer", "FREQ=MONTHLY;BYMONTHDAY=1", "2027-02-01T09:00:00", "payer le loyer"},
    {"every morning meds", "FREQ=DAILY", "2027-01-07T06:00:00", "meds"},
    {"каждое утро зарядка", "FREQ=DAILY", "2027-01-07T06:00:00", "зарядка"},
    {"tous les matins médicaments", "FREQ=DAILY", "2027-01-07T06:00:00", "médicaments"},
    {"every weekday at 10 standup", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "2027-01-07T10:00:00", "standup"},
    {"по будням в 10 планёрка", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "2027-01-07T10:00:00", "планёрка"},
    {"en semaine à 8h réveil", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "2027-01-07T08:00:00", "réveil"},
    {"every weekend hike", "FREQ=WEEKLY;BYDAY=SA,SU", "2027-01-09T09:00:00", "hike"},
    {"по выходным пробежка", "FREQ=WEEKLY;BYDAY=SA,SU", "2027-01-09T09:00:00", "пробежка"},
    {"le week-end marché", "FREQ=WEEKLY;BYDAY=SA,SU", "2027-01-09T09:00:00", "marché"},
    {"mondays gym", "FREQ=WEEKLY;BYDAY=MO", "2027-01-11T09:00:00", "gym"},
    {"every mon and thu at 7pm gym", "FREQ=WEEKLY;BYDAY=MO,TH", "2027-01-07T19:00:00", "gym"},
    {"каждую среду и пятницу в 18 бассейн", "FREQ=WEEKLY;BYDAY=WE,FR", "2027-01-06T18:00:00", "бассейн"},
    {"по пн и чт йога", "FREQ=WEEKLY;BYDAY=MO,TH", "2027-01-07T09:00:00", "йога"},
    {"les lundis et jeudis piscine", "FREQ=WEEKLY;BYDAY=MO,TH", "2027-01-07T09:00:00", "piscine"},
    {"chaque lundi et jeudi piscine", "FREQ=WEEKLY;BYDAY=MO,TH", "2027-01-07T09:00:00", "piscine"},
    {"every 3 days water plants", "FREQ=DAILY;INTERVAL=3", "2027-01-09T09:00:00", "water plants"},
    {"every other week cleaning", "FREQ=WEEKLY;INTERVAL=2", "2027-01-20T09:00:00", "cleaning"},
    {"every 30 minutes stretch", "FREQ=MINUTELY;INTERVAL=30", "2027-01-06T10:45:00", "stretch"},
    {"every 6 months dentist", "FREQ=MONTHLY;INTERVAL=6", "2027-07-06T09:00:00", "dentist"},
    {"каждые 3 недели стрижка", "FREQ=WEEKLY;INTERVAL=3", "2027-01-27T09:00:00", "стрижка"},
    {"раз в две недели отчёт", "FREQ=WEEKLY;INTERVAL=2", "2027-01-20T09:00:00", "отчёт"},
    {"раз в полгода врач", "FREQ=MONTHLY;INTERVAL=6", "2027-07-06T09:00:00", "врач"},
    {"tous les 2 jours arroser", "FREQ=DAILY;INTERVAL=2", "2027-01-08T09:00:00", "arroser"},
    {"une semaine sur deux ménage", "FREQ=WEEKLY;INTERVAL=2", "2027-01-20T09:00:00", "ménage"},
    {"toutes les 30 minutes pause", "FREQ=MINUTELY;INTERVAL=30", "2027-01-06T10:45:00", "pause"},
    {"every week review", "FREQ=WEEKLY", "2027-01-13T09:00:00", "review"},
    {"weekly review", "FREQ=WEEKLY", "2027-01-13T09:00:00", "review"},
    {"every month invoice", "FREQ=MONTHLY", "2027-02-06T09:00:00", "invoice"},
    {"monthly invoice", "FREQ=MONTHLY", "2027-02-06T09:00:00", "invoice"},
    {"every year taxes", "FREQ=YEARLY", "2028-01-06T09:00:00", "taxes"},
    {"annually taxes", "FREQ=YEARLY", "2028-01-06T09:00:00", "taxes"},
    {"every hour stretch", "FREQ=HOURLY", "2027-01-06T11:15:00", "stretch"},
    {"каждую неделю отчёт", "FREQ=WEEKLY", "2027-01-13T09:00:00", "отчёт"},
    {"еженедельно отчёт", "FREQ=WEEKLY", "2027-01-13T09:00:00", "отчёт"},
    {"раз в неделю отчёт", "FREQ=WEEKLY", "2027-01-13T09:00:00", "отчёт"},
    {"каждый месяц счёт", "FREQ=MONTHLY", "2027-02-06T09:00:00", "счёт"},
    {"ежемесячно счёт", "FREQ=MONTHLY", "2027-02-06T09:00:00", "счёт"},
    {"каждый год налог", "FREQ=YEARLY", "2028-01-06T09:00:00", "налог"},
    {"каждый час вода", "FREQ=HOURLY", "2027-01-06T11:15:00", "вода"},
    {"chaque semaine bilan", "FREQ=WEEKLY", "2027-01-13T09:00:00", "bilan"},
    {"toutes les semaines bilan", "FREQ=WEEKLY", "2027-01-13T09:00:00", "bilan"},
    {"tous les mois facture", "FREQ=MONTHLY", "2027-02-06T09:00:00", "facture"},
    {"tous les ans impôts", "FREQ=YEARLY", "2028-01-06T09:00:00", "impôts"},
    {"chaque année impôts", "FREQ=YEARLY", "2028-01-06T09:00:00", "impôts"},
    {"toutes les heures eau", "FREQ=HOURLY", "2027-01-06T11:15:00", "eau"},
    {"every 15th rent", "FREQ=MONTHLY;BYMONTHDAY=15", "2027-01-15T09:00:00", "rent"},
    {"on the 15th of every month rent", "FREQ=MONTHLY;BYMONTHDAY=15", "2027-01-15T09:00:00", "rent"},
    {"every month on the 1st rent", "FREQ=MONTHLY;BYMONTHDAY=1", "2027-02-01T09:00:00", "rent"},
    {"каждое 15 число аренда", "FREQ=MONTHLY;BYMONTHDAY=15", "2027-01-15T09:00:00", "аренда"},
    {"15 числа каждого месяца аренда", "FREQ=MONTHLY;BYMONTHDAY=15", "2027-01-15T09:00:00", "аренда"},
    {"каждый месяц 1-го аренда", "FREQ=MONTHLY;BYMONTHDAY=1", "2027-02-01T09:00:00", "аренда"},
    {"le 15 de chaque mois loyer", "FREQ=MONTHLY;BYMONTHDAY=15", "2027-01-15T09:00:00", "loyer"},
    {"tous les 15 du mois loyer", "FREQ=MONTHLY;BYMONTHDAY=15", "2027-01-15T09:00:00", "loyer"},
    {"chaque mois le 1er loyer", "FREQ=MONTHLY;BYMONTHDAY=1", "2027-02-01T09:00:00", "loyer"},
    {"every last day of the month report", "FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-31T09:00:00", "report"},
    {"on the last day of every month report", "FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-31T09:00:00", "report"},
    {"в последний день месяца отчёт", "FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-31T09:00:00", "отчёт"},
    {"каждый последний день месяца отчёт", "FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-31T09:00:00", "отчёт"},
    {"le dernier jour du mois rapport", "FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-31T09:00:00", "rapport"},
    {"chaque dernier jour du mois rapport", "FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-31T09:00:00", "rapport"},
    {"every first monday board", "FREQ=MONTHLY;BYDAY=1MO", "2027-02-01T09:00:00", "board"},
    {"every 3rd friday of the month lunch", "FREQ=MONTHLY;BYDAY=3FR", "2027-01-15T09:00:00", "lunch"},
    {"every last friday drinks", "FREQ=MONTHLY;BYDAY=-1FR", "2027-01-29T09:00:00", "drinks"},
    {"каждый первый понедельник месяца совет", "FREQ=MONTHLY;BYDAY=1MO", "2027-02-01T09:00:00", "совет"},
    {"в последнюю пятницу каждого месяца пятница", "FREQ=MONTHLY;BYDAY=-1FR", "2027-01-29T09:00:00", ""},
    {"le premier lundi du mois conseil", "FREQ=MONTHLY;BYDAY=1MO", "2027-02-01T09:00:00", "conseil"},
    {"chaque dernier vendredi du mois apéro", "FREQ=MONTHLY;BYDAY=-1FR", "2027-01-29T09:00:00", "apéro"},
    {"every 8 march flowers", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "flowers"},
    {"every march 8th flowers", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "flowers"},
    {"every year on 8 march flowers", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "flowers"},
    {"каждое 8 марта цветы", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "цветы"},
    {"каждый год 8 марта цветы", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "цветы"},
    {"ежегодно 8 марта цветы", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "цветы"},
    {"tous les 8 mars fleurs", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "fleurs"},
    {"chaque 8 mars fleurs", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "fleurs"},
    {"tous les ans le 8 mars fleurs", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "fleurs"},
    {"every day at 9 standup until 1 june", "FREQ=DAILY;UNTIL=20270601T235959", "2027-01-07T09:00:00", "standup"},
    {"every day at 9 standup 5 times", "FREQ=DAILY;COUNT=5", "2027-01-07T09:00:00", "standup"},
    {"каждый день в 9 зарядка до 1 июня", "FREQ=DAILY;UNTIL=20270601T235959", "2027-01-07T09:00:00", "зарядка"},
    {"каждый день в 9 зарядка 5 раз", "FREQ=DAILY;COUNT=5", "2027-01-07T09:00:00", "зарядка"},
    {"tous les jours à 9h sport jusqu'au 1er juin", "FREQ=DAILY;UNTIL=20270601T235959", "2027-01-07T09:00:00", "sport"},
    {"tous les jours à 9h sport 5 fois", "FREQ=DAILY;COUNT=5", "2027-01-07T09:00:00", "sport"},
    {"every monday starting 1 march gym", "FREQ=WEEKLY;BYDAY=MO", "2027-03-01T09:00:00", "gym"},
    {"каждый понедельник начиная с 1 марта зал", "FREQ=WEEKLY;BYDAY=MO", "2027-03-01T09:00:00", "зал"},
    {"tous les lundis à partir du 1er mars gym", "FREQ=WEEKLY;BYDAY=MO", "2027-03-01T09:00:00", "gym"},
    {"every day at 5 wake", "FREQ=DAILY", "2027-01-07T05:00:00", "wake"},
    {"every monday", "FREQ=WEEKLY;BYDAY=MO", "2027-01-11T09:00:00", ""},
    {"every day tomorrow at 8 run", "FREQ=DAILY", "2027-01-07T08:00:00", "run"},
    // The 31st skips a short month; a daylight-saving week keeps 09:00.
    {"every 31st rent", "FREQ=MONTHLY;BYMONTHDAY=31", "2027-03-31T09:00:00", "rent", "2027-02-10T10:15:00"},
    {"every day at 9 standup", "FREQ=DAILY", "2027-03-28T09:00:00", "standup", "2027-03-27T10:00:00"},
    {"every day at 9 standup", "FREQ=DAILY", "2027-01-06T09:00:00", "standup", "2027-01-06T08:59:00"},
    {"каждые 2 часа в 9 вода", "FREQ=HOURLY;INTERVAL=2", "2027-01-06T11:00:00", "вода"},
    {"every 2 hours from tomorrow at 8 water", "FREQ=HOURLY;INTERVAL=2", "2027-01-07T08:00:00", "water"},
};
// Copies the rows and names each test by its index, so a row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Families, ParseSeries, ::testing::ValuesIn(families));

// Offsets such as "через неделю" and a single weekday happen once, though they resemble the series
// phrases above. When the repetition is refused, the rest of the line decides: "every 0 days
// water" has no other time and gives nothing, while "every 0 days at 9 water" keeps "at 9". That
// hour then follows the one-off rule and becomes 21:00, not the 09:00 that a daily series would
// use. With "at 9", a step of 10 minutes is refused, while the table above accepts 2 hours.
const SeriesCase oneOffs[] = {
    {"every 0 days water", nullptr, nullptr, nullptr},
    {"every 100000 years water", nullptr, nullptr, nullptr},
    {"через неделю отчёт", nullptr, "2027-01-13T09:00:00", "отчёт"},
    {"через день отчёт", nullptr, "2027-01-07T09:00:00", "отчёт"},
    {"le lundi réunion", nullptr, "2027-01-11T09:00:00", "réunion"},
    {"next monday meeting", nullptr, "2027-01-11T09:00:00", "meeting"},
    {"monday meeting", nullptr, "2027-01-11T09:00:00", "meeting"},
    // An absurd interval keeps the line's one-off reading, words and all.
    {"every 0 days at 9 water", nullptr, "2027-01-06T21:00:00", "every 0 days water"},
    {"every 1000 days at 9 water", nullptr, "2027-01-06T21:00:00", "every 1000 days water"},
    {"every 10 minutes at 9 stretch", nullptr, "2027-01-06T21:00:00", "every 10 minutes stretch"},
    {"every day 0 times at 9 x", nullptr, "2027-01-06T21:00:00", "every day 0 times x"},
};
// Uses the same test body under its own prefix, so the two groups can be filtered apart when
// running.
INSTANTIATE_TEST_SUITE_P(OneOffs, ParseSeries, ::testing::ValuesIn(oneOffs));

} // namespace
} // namespace korvanta
