// Display texts of due moments, the card's due text and the presets.
#include "nlp/format_when.h"
#include "nlp_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::local;
using testing::reading;
using testing::ScopedTimeZone;

// Checks the display texts built from a time left or a due moment, and the moments that preset
// names give. Each test walks literal cases and passes `now` in, so results don't depend on the
// clock. Wall-clock strings enter through local() and leave through reading(), so both ends use
// the zone in force. The stability test feeds formatRelativeStableForMs back into formatRelative,
// and the clock-change test must set its zone before it calls local().
constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;

// Part seconds are dropped before minutes round up: 999 ms gives 0 min, 30 s gives 1 min, and 59
// min 1 s becomes 60 min, shown as 1 h. From 24 h on, the text counts days rounded at the half: 35
// h is 1, 36 h is 2.
TEST(FormatRelative, RoundsStartedMinutesUpAndDaysToTheNearest)
{
    const struct
    {
        qint64 left;
        const char *ru;
        const char *en;
        const char *fr;
    } cases[] = {
        {-1, "просрочено", "overdue", "en retard"},
        {0, "через 0 мин", "in 0 min", "dans 0 min"},
        {999, "через 0 мин", "in 0 min", "dans 0 min"},
        {30 * second, "через 1 мин", "in 1 min", "dans 1 min"},
        {59 * minute + second, "через 1 ч", "in 1 h", "dans 1 h"},
        {2 * hour + 5 * minute, "через 2 ч 5 мин", "in 2 h 5 m", "dans 2 h 5 min"},
        {3 * hour, "через 3 ч", "in 3 h", "dans 3 h"},
        {23 * hour + 59 * minute, "через 23 ч 59 мин", "in 23 h 59 m", "dans 23 h 59 min"},
        {24 * hour, "через 1 дн.", "in 1 d", "dans 1 j"},
        {35 * hour, "через 1 дн.", "in 1 d", "dans 1 j"},
        {36 * hour, "через 2 дн.", "in 2 d", "dans 2 j"},
        {59 * hour, "через 2 дн.", "in 2 d", "dans 2 j"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(formatRelative(c.left, AppLang::ru), QString::fromUtf8(c.ru));
        EXPECT_EQ(formatRelative(c.left, AppLang::en), QString::fromUtf8(c.en));
        EXPECT_EQ(formatRelative(c.left, AppLang::fr), QString::fromUtf8(c.fr));
    }
}

TEST(FormatRelative, StaysTheSameExactlyAsLongAsItSays)
{
    constexpr qint64 day = 24 * hour;
    // Values sit on and beside the steps, such as 999, 1000 and 1001, where the minute count goes
    // from 0 to 1.
    const qint64 lefts[] = {
        0,
        999,
        1000,
        1001,
        60 * second,
        60 * second + 1,
        61 * second,
        61 * second + 1,
        59 * minute + second,
        hour,
        hour + second + 1,
        2 * hour + 5 * minute + 500,
        23 * hour + 59 * minute + second,
        day,
        day + second + 1,
        35 * hour + 59 * minute,
        36 * hour,
        36 * hour + second + 1,
        59 * hour + 59 * minute,
        60 * hour + 7,
        10 * day + 7 * second + 3,
    };
    const auto texts = [](qint64 left) {
        return QStringList{formatRelative(left, AppLang::ru), formatRelative(left, AppLang::en),
                           formatRelative(left, AppLang::fr)};
    };
    for (const qint64 left : lefts) {
        SCOPED_TRACE(left);
        const qint64 stable = formatRelativeStableForMs(left);
        // A result of 0 would make the last check below compare a text with itself.
        ASSERT_GE(stable, 1);
        // The text is a step function of the time left, so its two ends
        // and a point between them tell the whole interval.
        EXPECT_EQ(texts(left - (stable - 1)), texts(left));
        EXPECT_EQ(texts(left - (stable - 1) / 2), texts(left));
        // The lists differ as soon as one language changes, while the equalities above need all
        // three to hold. For 999 the answer is 1000, as 999 - 1000 = -1 is overdue.
        EXPECT_NE(texts(left - stable), texts(left)) << "it changes the moment it says";
    }
    EXPECT_GE(formatRelativeStableForMs(3 * day), 11 * hour) << "a text of days lasts hours, not a minute";
    EXPECT_EQ(formatRelativeStableForMs(-1), std::numeric_limits<qint64>::max()) << "overdue stays overdue";
}

// The day label follows the calendar date and is the same word in each language: 00:30 is
// "tomorrow" though only 14 h 15 min away. A past date gives "other" with the overdue text.
TEST(FormatWhen, LabelsInEachLanguage)
{
    const QDateTime now = local("2026-05-13T10:15:00");
    const struct
    {
        const char *due;
        AppLang lang;
        FormattedWhen expected;
    } cases[] = {
        {"2026-05-13T12:20:00", AppLang::en, {"today", "Wed, 13 May", "12:20", "in 2 h 5 m"}},
        {"2026-05-14T00:30:00", AppLang::ru, {"tomorrow", "чт, 14 мая", "00:30", "через 14 ч 15 мин"}},
        {"2026-03-02T09:05:00", AppLang::fr, {"other", "lun., 2 mars", "09:05", "en retard"}},
        {"2026-07-18T18:00:00", AppLang::fr, {"other", "sam., 18 juillet", "18:00", "dans 66 j"}},
        {"2026-08-01T18:00:00", AppLang::ru, {"other", "сб, 1 августа", "18:00", "через 80 дн."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.due);
        EXPECT_EQ(formatWhen(local(c.due), c.lang, now), c.expected);
    }
}

// The date decides, not the time left: 07:00 today has passed but is still named today, midnight
// belongs to tomorrow, and yesterday is written as a date.
TEST(FmtDue, NamesTodayAndTomorrowOrTheDate)
{
    const QDateTime now = local("2026-05-13T10:15:00");
    const struct
    {
        const char *due;
        AppLang lang;
        const char *text;
    } cases[] = {
        {"2026-05-13T18:30:00", AppLang::ru, "сегодня в 18:30"},
        {"2026-05-14T00:00:00", AppLang::en, "tomorrow at 00:00"},
        {"2026-05-14T09:00:00", AppLang::fr, "demain à 09:00"},
        {"2026-05-13T07:00:00", AppLang::fr, "aujourd’hui à 07:00"},
        {"2026-05-16T10:00:00", AppLang::fr, "sam., 16 mai à 10:00"},
        {"2026-05-12T10:00:00", AppLang::en, "Tue, 12 May at 10:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatDue(local(c.due).toMSecsSinceEpoch(), c.lang, now), QString::fromUtf8(c.text)) << c.due;
}

// Offsets keep the seconds of `at`, while named times start on the full hour. Evening must lie
// strictly ahead, so 19:00:00 exactly moves to the next day. "tom9" takes the morning hour passed
// in, 7, and names are case-sensitive.
TEST(PresetDue, EachPresetName)
{
    const struct
    {
        const char *name;
        const char *due;
        const char *at = "2026-05-13T10:15:30";
    } cases[] = {
        {"10m", "2026-05-13T10:25:30"},
        {"15m", "2026-05-13T10:30:30"},
        {"1h", "2026-05-13T11:15:30"},
        {"evening", "2026-05-13T19:00:00"},
        {"evening", "2026-05-14T19:00:00", "2026-05-13T19:00:00"},
        {"tomorrow", "2026-05-14T07:00:00"},
        {"tom", "2026-05-14T07:00:00"},
        {"tom9", "2026-05-14T07:00:00"},
        {"Tom9", "none"},
        {"", "none"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reading(presetDue(QString::fromLatin1(c.name), 7, 19, local(c.at))), QString::fromLatin1(c.due))
            << c.name << " at " << c.at;
}

TEST(PresetDue, EveningKeepsItsHourOverAClockChange)
{
    // The eastern United States, as both platforms' zone databases name it.
    const ScopedTimeZone zone("EST5EDT");
    // These 22 hours on the clock last 23, so adding a 22-hour duration would land on 18:00.
    EXPECT_EQ(reading(presetDue(QStringLiteral("evening"), 9, 19, local("2026-10-31T21:00:00"))),
              QStringLiteral("2026-11-01T19:00:00"));
    // An exact hour after 01:30 skips the missing 02:00–03:00 and reads 03:30.
    EXPECT_EQ(reading(presetDue(QStringLiteral("1h"), 9, 19, local("2026-03-08T01:30:00"))),
              QStringLiteral("2026-03-08T03:30:00"));
}

} // namespace
} // namespace korvanta
