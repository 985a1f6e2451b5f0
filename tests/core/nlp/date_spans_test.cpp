// Span search: overlaps, clock-time attachment, flags and the calendar steps.
#include "nlp/date_spans.h"
#include "nlp_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::local;
using testing::reading;

/// "text|due|flags" for every span, flags as letters: D fixesDay, W weekday,
/// T hasTime, E timeExplicit, O offset, B bare tomorrow.
QStringList describe(const QString &text, const char *now = "2026-05-13T10:15:00")
{
    // Flags are added in the fixed order D, W, T, E, O, B, and the expected strings rely on it: a
    // weekday with an explicit time is "WTE", never "TEW".
    QStringList out;
    for (const detail::SpanMatch &s : _findDateAndRelativeSpans(text, local(now), {})) {
        QString flags;
        flags += s.fixesDay ? u"D" : u"";
        flags += s.isWeekday ? u"W" : u"";
        flags += s.hasTime ? u"T" : u"";
        flags += s.timeExplicit ? u"E" : u"";
        flags += s.isOffset ? u"O" : u"";
        flags += s.bareTomorrow ? u"B" : u"";
        // start is inclusive and end is exclusive, both counted in the text that was passed in, so
        // cutting that range out must give exactly the span's own text. The check is non-fatal, so
        // the whole list is still compared afterwards.
        EXPECT_EQ(text.mid(s.start, s.end - s.start), s.text);
        // reading() prints whole seconds only. Milliseconds are invisible in this form, which is
        // why the minute offset has a test of its own below.
        out << s.text + u'|' + reading(s.due) + u'|' + flags;
    }
    return out;
}

// An empty spans list is an expectation too: the search must find nothing in that text.
struct SpanCase
{
    const char *text;
    QStringList spans;
    const char *now = "2026-05-13T10:15:00"; // a Wednesday
};

QStringList l(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

// A time joins the day it follows: "завтра в 9" is one span, while "в 10 завтра" stays two. "через
// 2 часа" already carries an explicit time, so "в 5" is not drawn into it. "сегодня в 9" at 22:00
// becomes 21:00 of the same day, although that has passed. "31.04" rolls over to 1 May, which lies
// behind 13 May 2026 and so moves to 2027. "sun and sat" keeps the order of the text, not of the
// dates.
const SpanCase cases[] = {
    {"завтра", l({"завтра|2026-05-14T12:00:00|DB"})},
    {"завтра утром", l({"завтра утром|2026-05-14T06:00:00|DTE"})},
    {"завтра в 9", l({"завтра в 9|2026-05-14T09:00:00|DT"})},
    {"завтра утром, в 7:30 и 12:00",
     l({"завтра утром, в 7:30|2026-05-14T07:30:00|DTE", "12:00|2026-05-13T12:00:00|T"})},
    {"сегодня в 9", l({"сегодня в 9|2026-05-13T21:00:00|DT"}), "2026-05-13T22:00:00"},
    {"сегодня утром", l({"сегодня утром|2026-05-14T06:00:00|DTE"})},
    {"в 10 завтра", l({"в 10|2026-05-13T10:00:00|T", "завтра|2026-05-14T12:00:00|DB"})},
    {"в 10.05", l({"10.05|2027-05-10T12:00:00|D"})},
    {"через 2 часа в 5", l({"через 2 часа|2026-05-13T12:15:00|DTEO", "в 5|2026-05-13T05:00:00|T"})},
    {"через месяц", l({})},
    {"через 1 месяц", l({"через 1 месяц|2026-06-13T12:00:00|D"})},
    {"in 2 weeks", l({"in 2 weeks|2026-05-27T12:00:00|D"})},
    {"в пятницу вечером", l({"в пятницу вечером|2026-05-15T20:00:00|WTE"})},
    {"wednesday", l({"wednesday|2026-05-20T12:00:00|W"})},
    {"wednesday evening", l({"wednesday evening|2026-05-13T20:00:00|WTE"})},
    {"wednesday morning", l({"wednesday morning|2026-05-20T06:00:00|WTE"})},
    {"вечером в 8", l({"вечером в 8|2026-05-13T20:00:00|TE"})},
    {"утром в 8", l({"утром в 8|2026-05-14T08:00:00|TE"})},
    {"31.04", l({"31.04|2027-05-01T12:00:00|D"})},
    {"13.13", l({})},
    {"1.2.3", l({})},
    {"05.06.2026", l({"05.06.2026|2026-06-05T12:00:00|D"})},
    {"13 мая", l({"13 мая|2026-05-13T12:00:00|D"})},
    {"12 мая", l({"12 мая|2027-05-12T12:00:00|D"})},
    {"sun and sat", l({"sun|2026-05-17T12:00:00|W", "sat|2026-05-16T12:00:00|W"})},
    {"may 5", l({"may 5|2027-05-05T12:00:00|D"})},
    {"le 1er mai 2027", l({"le 1er mai 2027|2027-05-01T12:00:00|D"})},
    {"ce soir", l({"ce soir|2026-05-14T20:00:00|DTE"}), "2026-05-13T21:00:00"},
};

TEST(FindDateAndRelativeSpans, ResolvesAndReducesSpans)
{
    for (const SpanCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(QString::fromUtf8(c.text), c.now), c.spans);
    }
}

// An offset of zero is still a span here, and its due moment is now itself. The moments are
// compared directly because reading() would hide a lost .250.
TEST(FindDateAndRelativeSpans, MinuteOffsetsKeepTheSeconds)
{
    const QList<detail::SpanMatch> spans =
        _findDateAndRelativeSpans(QStringLiteral("in 0 minutes"), local("2026-05-13T10:15:42.250"), {});
    // A fatal check, since spans[0] below must not be read from an empty list.
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans[0].due, local("2026-05-13T10:15:42.250"));
}

TEST(CalendarSteps, AddMonthsClampsTheDay)
{
    // 31 January plus one month would be 31 February; the day is cut to 28, not carried into
    // March.
    EXPECT_EQ(reading(_addMonths(local("2026-01-31T12:00:00"), 1)), QStringLiteral("2026-02-28T12:00:00"));
    // 2028 is a leap year, so the same step stops at 29.
    EXPECT_EQ(reading(_addMonths(local("2028-01-31T12:00:00"), 1)), QStringLiteral("2028-02-29T12:00:00"));
    // November plus 3 is month 14, that is February of the next year. The day drops from 30 to 28
    // and the time of day stays as it was, seconds included.
    EXPECT_EQ(reading(_addMonths(local("2026-11-30T08:30:15"), 3)), QStringLiteral("2027-02-28T08:30:15"));
    // Stepping back works the same way: March minus 3 is month 0, which is December of the year
    // before.
    EXPECT_EQ(reading(_addMonths(local("2026-03-15T12:00:00"), -3)), QStringLiteral("2025-12-15T12:00:00"));
    // 96,000 months are 8,000 years and would land in the year 10026; the result is empty instead
    // of a date.
    EXPECT_EQ(_addMonths(local("2026-03-15T12:00:00"), 12 * 8000), std::nullopt);
}

TEST(CalendarSteps, DaysInMonth)
{
    EXPECT_EQ(_daysInMonth(2026, 2), 28);
    EXPECT_EQ(_daysInMonth(2028, 2), 29);
    EXPECT_EQ(_daysInMonth(2026, 4), 30);
    // Months outside 1 to 12 are accepted and give 31, which is also the length of the January or
    // December they would wrap to.
    EXPECT_EQ(_daysInMonth(2026, 13), 31);
    EXPECT_EQ(_daysInMonth(2026, 0), 31);
}

TEST(CalendarSteps, ResolveWeekdayAndMonthDay)
{
    const QDateTime now = local("2026-05-13T10:15:00"); // Wednesday
    // Day 3 is Wednesday, which is today. Without an hour the answer is a week later, even though
    // noon is still ahead at 10:15.
    EXPECT_EQ(reading(resolveWeekday(3, std::nullopt, now)), QStringLiteral("2026-05-20T12:00:00"));
    // With an hour, today counts as long as that hour is still to come: 20:00 is ahead, so it
    // stays on 13 May, while 6:00 in the next check has passed and moves to 20 May.
    EXPECT_EQ(reading(resolveWeekday(3, 20, now)), QStringLiteral("2026-05-13T20:00:00"));
    EXPECT_EQ(reading(resolveWeekday(3, 6, now)), QStringLiteral("2026-05-20T06:00:00"));
    // Tuesday was yesterday, so the next one is six days on: 13 + 6 = 19 May.
    EXPECT_EQ(reading(resolveWeekday(2, std::nullopt, now)), QStringLiteral("2026-05-19T12:00:00"));
    EXPECT_EQ(reading(resolveMonthDay(5, 13, std::nullopt, now)), QStringLiteral("2026-05-13T12:00:00"));
    // Without a year, a day that has passed moves to the next year; a year that is given, as in
    // the next check, is kept even when it is past.
    EXPECT_EQ(reading(resolveMonthDay(1, 1, std::nullopt, now)), QStringLiteral("2027-01-01T12:00:00"));
    EXPECT_EQ(reading(resolveMonthDay(1, 1, 2020, now)), QStringLiteral("2020-01-01T12:00:00"));
    // February 2026 has 28 days, so day 30 runs on to 2 March. This differs from _addMonths, which
    // cuts the day to the end of the month.
    EXPECT_EQ(reading(resolveMonthDay(2, 30, 2026, now)), QStringLiteral("2026-03-02T12:00:00"));
}

} // namespace
} // namespace korvanta
