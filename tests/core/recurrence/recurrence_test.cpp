#include "recurrence/recurrence.h"

#include "../nlp/nlp_test_support.h"
#include "nlp/local_calendar.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::ScopedTimeZone;

FloatingDateTime floating(const char *iso)
{
    return FloatingDateTime::fromIsoText(QString::fromLatin1(iso)).value();
}

qint64 instant(const char *iso)
{
    return testing::local(iso).toMSecsSinceEpoch();
}

QString reading(std::optional<qint64> ms)
{
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
              : QStringLiteral("none");
}

struct RuleText
{
    const char *text;
    const char *canonical; // nullptr: refused
};

class RecurrenceRuleText : public ::testing::TestWithParam<RuleText>
{};

TEST_P(RecurrenceRuleText, ReadsTheSubsetAndWritesItCanonically)
{
    const RuleText c = GetParam();
    QString why;
    const std::optional<RecurrenceRule> rule = RecurrenceRule::fromText(QString::fromLatin1(c.text), &why);
    if (!c.canonical) {
        EXPECT_FALSE(rule) << rule->toText().toStdString();
        EXPECT_FALSE(why.isEmpty());
        return;
    }
    ASSERT_TRUE(rule) << why.toStdString();
    EXPECT_EQ(rule->toText(), QString::fromLatin1(c.canonical));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RecurrenceRuleText,
    ::testing::Values(RuleText{"FREQ=WEEKLY;BYDAY=TH,MO", "FREQ=WEEKLY;BYDAY=MO,TH"},
                      RuleText{"count=10;interval=2;freq=daily", "FREQ=DAILY;INTERVAL=2;COUNT=10"},
                      RuleText{"FREQ=DAILY;INTERVAL=1", "FREQ=DAILY"},
                      RuleText{"FREQ=MONTHLY;BYDAY=-1FR", "FREQ=MONTHLY;BYDAY=-1FR"},
                      RuleText{"FREQ=MONTHLY;BYDAY=+3FR", "FREQ=MONTHLY;BYDAY=3FR"},
                      RuleText{"FREQ=YEARLY;BYMONTHDAY=8;BYMONTH=3", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8"},
                      RuleText{"FREQ=MONTHLY;BYMONTHDAY=-1;UNTIL=20270601",
                               "FREQ=MONTHLY;BYMONTHDAY=-1;UNTIL=20270601T235959"},
                      RuleText{"FREQ=MINUTELY;INTERVAL=15", "FREQ=MINUTELY;INTERVAL=15"},
                      RuleText{"FREQ=MINUTELY;INTERVAL=14", nullptr}, RuleText{"FREQ=DAILY;INTERVAL=0", nullptr},
                      RuleText{"FREQ=DAILY;INTERVAL=1000", nullptr}, RuleText{"FREQ=DAILY;COUNT=0", nullptr},
                      RuleText{"FREQ=DAILY;COUNT=2;UNTIL=20270601", nullptr}, RuleText{"FREQ=SECONDLY", nullptr},
                      RuleText{"FREQ=MONTHLY;BYSETPOS=1", nullptr}, RuleText{"FREQ=MONTHLY;BYDAY=5MO", nullptr},
                      RuleText{"FREQ=WEEKLY;BYDAY=1MO", nullptr}, RuleText{"FREQ=MONTHLY;BYMONTH=3", nullptr},
                      RuleText{"FREQ=MONTHLY;BYMONTHDAY=32", nullptr}, RuleText{"FREQ=WEEKLY;BYDAY=MO,MO", nullptr},
                      RuleText{"FREQ=DAILY;FREQ=DAILY", nullptr}, RuleText{"FREQ=DAILY;UNTIL=20271301", nullptr},
                      RuleText{"BYDAY=MO", nullptr}, RuleText{"", nullptr}, RuleText{"FREQ=DAILY;X-NAME=1", nullptr},
                      RuleText{"FREQ=DAILY;UNTIL=20270601T120000Z", nullptr}));

TEST(Recurrence, RefusesSeriesWithoutAnyOccurrence)
{
    QString why;
    EXPECT_FALSE(Recurrence::fromText(u"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", u"2027-01-10T09:00:00", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(Recurrence::fromText(u"FREQ=DAILY;UNTIL=20270101", u"2027-01-10T09:00:00"));
    EXPECT_FALSE(Recurrence::fromText(u"FREQ=DAILY", u"2027-01-10 09:00"));
    EXPECT_TRUE(Recurrence::fromText(u"FREQ=DAILY;UNTIL=20270110", u"2027-01-10T09:00:00"));
}

struct NextCase
{
    const char *rule;
    const char *start;
    const char *after;
    const char *next; // "none" when the series has ended
    const char *zone = "Europe/Paris";
    const char *skipped = nullptr; // a reading the zone's spring change skips
};

class RecurrenceNext : public ::testing::TestWithParam<NextCase>
{};

TEST_P(RecurrenceNext, FindsTheFirstOccurrenceStrictlyAfter)
{
    const NextCase c = GetParam();
    ScopedTimeZone zone(c.zone);
    if (c.skipped) {
        // A C runtime that reads only POSIX zones with US rules from TZ
        // (Windows') has no such gap in a European zone: the case says nothing there.
        const FloatingDateTime gap = floating(c.skipped);
        const std::optional<QDateTime> moved = calendar::atWallClock(gap.date, gap.time, calendar::localZone());
        if (moved && moved->time() == gap.time)
            GTEST_SKIP() << "the local clock does not skip " << c.skipped << " in " << c.zone;
    }
    const std::optional<Recurrence> series =
        Recurrence::fromText(QString::fromLatin1(c.rule), QString::fromLatin1(c.start));
    ASSERT_TRUE(series);
    EXPECT_EQ(reading(series->nextAfter(instant(c.after), calendar::localZone())), QString::fromLatin1(c.next));
}

INSTANTIATE_TEST_SUITE_P(
    Families, RecurrenceNext,
    ::testing::Values(
        NextCase{"FREQ=DAILY", "2027-01-04T09:00:00", "2027-01-04T09:00:00", "2027-01-05T09:00:00"},
        NextCase{"FREQ=DAILY", "2027-01-04T09:00:00", "2027-01-04T08:59:59", "2027-01-04T09:00:00"},
        NextCase{"FREQ=DAILY", "2020-01-04T09:00:00", "2027-01-06T10:00:00", "2027-01-07T09:00:00"},
        // Floating time: still 09:00 after the clocks go forward (28 March 2027).
        NextCase{"FREQ=DAILY", "2027-03-20T09:00:00", "2027-03-27T09:30:00", "2027-03-28T09:00:00"},
        // The reading the change skips moves on by the gap.
        NextCase{"FREQ=DAILY", "2027-03-20T02:30:00", "2027-03-27T03:00:00", "2027-03-28T03:30:00", "Europe/Paris",
                 "2027-03-28T02:30:00"},
        // The same where the clocks go forward on 14 March 2027, in a zone every C runtime reads.
        NextCase{"FREQ=DAILY", "2027-03-10T02:30:00", "2027-03-13T03:00:00", "2027-03-14T03:30:00", "EST5EDT",
                 "2027-03-14T02:30:00"},
        NextCase{"FREQ=WEEKLY;BYDAY=MO,TH", "2027-01-04T09:00:00", "2027-01-04T09:00:00", "2027-01-07T09:00:00"},
        NextCase{"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "2027-01-04T09:00:00", "2027-01-08T10:00:00",
                 "2027-01-11T09:00:00"},
        NextCase{"FREQ=WEEKLY;INTERVAL=2;BYDAY=FR", "2027-01-08T09:00:00", "2027-01-08T10:00:00",
                 "2027-01-22T09:00:00"},
        // The 31st skips the months without one.
        NextCase{"FREQ=MONTHLY;BYMONTHDAY=31", "2027-01-31T09:00:00", "2027-01-31T10:00:00", "2027-03-31T09:00:00"},
        NextCase{"FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-31T09:00:00", "2027-01-31T10:00:00", "2027-02-28T09:00:00"},
        NextCase{"FREQ=MONTHLY;BYDAY=-1FR", "2027-01-29T09:00:00", "2027-01-29T10:00:00", "2027-02-26T09:00:00"},
        NextCase{"FREQ=MONTHLY;BYDAY=3FR", "2027-01-15T09:00:00", "2027-01-15T10:00:00", "2027-02-19T09:00:00"},
        NextCase{"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00", "2027-03-08T10:00:00",
                 "2028-03-08T09:00:00"},
        NextCase{"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "2028-02-29T09:00:00", "2028-03-01T00:00:00",
                 "2032-02-29T09:00:00"},
        NextCase{"FREQ=HOURLY;INTERVAL=2", "2027-01-04T10:15:00", "2027-01-04T13:00:00", "2027-01-04T14:15:00"},
        NextCase{"FREQ=MINUTELY;INTERVAL=30", "2020-01-04T10:15:00", "2027-01-04T13:00:00", "2027-01-04T13:15:00"},
        NextCase{"FREQ=DAILY;COUNT=3", "2027-01-04T09:00:00", "2027-01-05T09:00:00", "2027-01-06T09:00:00"},
        NextCase{"FREQ=DAILY;COUNT=3", "2027-01-04T09:00:00", "2027-01-06T09:00:00", "none"},
        NextCase{"FREQ=DAILY;UNTIL=20270106", "2027-01-04T09:00:00", "2027-01-06T09:00:00", "none"},
        NextCase{"FREQ=DAILY;UNTIL=20270106", "2027-01-04T09:00:00", "2027-01-05T09:00:00", "2027-01-06T09:00:00"}));

// 2100 has no 29 February: its weeks after February still start on their
// day (libical without ICU counted one too many days in such a year).
TEST(Recurrence, WeeksAfterFebruaryOfACenturyYearStartOnTheirDay)
{
    ScopedTimeZone zone("Europe/Paris");
    const QTimeZone tz = calendar::localZone();
    const Recurrence fridays = *Recurrence::fromText(u"FREQ=WEEKLY;BYDAY=FR", u"2027-01-08T09:00:00");
    EXPECT_EQ(reading(fridays.nextAfter(instant("2100-09-01T00:00:00"), tz)), "2100-09-03T09:00:00");
    const Recurrence weekdays = *Recurrence::fromText(u"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", u"2027-01-04T09:00:00");
    EXPECT_EQ(reading(weekdays.nextAfter(instant("2100-03-01T10:00:00"), tz)), "2100-03-02T09:00:00");
}

TEST(Recurrence, LatestBetweenIsWhereASeriesStandsAfterAGap)
{
    ScopedTimeZone zone("Europe/Paris");
    const QTimeZone tz = calendar::localZone();
    const Recurrence daily = *Recurrence::fromText(u"FREQ=DAILY", u"2027-01-04T09:00:00");
    EXPECT_EQ(reading(daily.latestBetween(instant("2027-01-04T09:00:00"), instant("2027-01-10T10:00:00"), tz)),
              "2027-01-10T09:00:00");
    EXPECT_EQ(reading(daily.latestBetween(instant("2027-01-04T09:00:00"), instant("2027-01-05T08:00:00"), tz)), "none");
    // Ten years of quarter hours are not walked one by one.
    const Recurrence quarter = *Recurrence::fromText(u"FREQ=MINUTELY;INTERVAL=15", u"2017-01-04T09:00:00");
    EXPECT_EQ(reading(quarter.latestBetween(instant("2017-01-04T09:00:00"), instant("2027-01-10T10:07:00"), tz)),
              "2027-01-10T10:00:00");
    const Recurrence leap = *Recurrence::fromText(u"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", u"2028-02-29T09:00:00");
    EXPECT_EQ(reading(leap.latestBetween(instant("2028-02-29T09:00:00"), instant("2041-01-01T00:00:00"), tz)),
              "2040-02-29T09:00:00");
}

} // namespace
} // namespace korvanta

namespace korvanta {
namespace {

// The iterator starts near the question instead of at the series start;
// whatever it skips, the answer must be the one a walk from the start gives.
TEST(Recurrence, JumpingAheadGivesWhatAWalkFromTheStartGives)
{
    ScopedTimeZone zone("Europe/Paris");
    const QTimeZone tz = calendar::localZone();
    const char *rules[] = {"FREQ=DAILY;INTERVAL=3",
                           "FREQ=WEEKLY;BYDAY=MO,TH",
                           "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,FR",
                           "FREQ=MONTHLY;BYMONTHDAY=31",
                           "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR",
                           "FREQ=MONTHLY;BYDAY=3WE",
                           "FREQ=MONTHLY;BYMONTHDAY=-1",
                           "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29",
                           "FREQ=YEARLY;INTERVAL=3",
                           "FREQ=HOURLY;INTERVAL=7",
                           "FREQ=MINUTELY;INTERVAL=45",
                           "FREQ=DAILY;COUNT=300",
                           "FREQ=WEEKLY;BYDAY=SA,SU;UNTIL=20300101"};
    for (const char *text : rules) {
        SCOPED_TRACE(text);
        const Recurrence series = *Recurrence::fromText(QString::fromLatin1(text), u"2027-01-29T09:30:00");
        QList<qint64> walked;
        for (const FloatingDateTime &o : detail::expandOccurrences(series, series.start, 3000))
            walked.append(calendar::atWallClock(o.date, o.time, tz)->toMSecsSinceEpoch());
        ASSERT_GT(walked.size(), 10);
        for (int i = 0; i < 200; ++i) {
            const qint64 after = walked.first() + (walked.last() - walked.first()) / 200 * i + 12'345;
            const auto expected = std::upper_bound(walked.begin(), walked.end(), after);
            const std::optional<qint64> next = series.nextAfter(after, tz);
            if (expected == walked.end())
                continue;
            ASSERT_TRUE(next) << reading(after).toStdString();
            EXPECT_EQ(reading(*next), reading(*expected)) << "after " << reading(after).toStdString();
        }
    }
}

} // namespace
} // namespace korvanta
