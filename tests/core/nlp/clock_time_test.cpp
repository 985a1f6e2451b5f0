// Clock times in each family, and the shared part-of-day rules.
#include "nlp/clock_time.h"
#include "nlp_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

// One input with its expected matches written as a single string, which keeps the table readable.
// `explicitStarts` holds offsets where a match must count as explicit whatever its own form.
struct ClockCase
{
    const char *input;
    const char *times; ///< "HH:MM!" per match (! = explicit), blank-separated
    QList<qsizetype> explicitStarts = {};
};

// Writes the matches in the order found, so the tables check order as well as values. No match
// gives an empty string, which is how the rows for rejected input are written.
QString describe(const QList<detail::TimeComponent> &found)
{
    QStringList parts;
    for (const detail::TimeComponent &t : found)
        parts << QStringLiteral("%1:%2%3")
                     .arg(t.hour, 2, 10, QLatin1Char('0'))
                     .arg(t.minute, 2, 10, QLatin1Char('0'))
                     .arg(t.isExplicit ? QStringLiteral("!") : QString());
    return parts.join(u' ');
}

// A time is explicit when its hour can be read only one way, as with 13 or 0, or when a part of
// the day or am/pm settles it. "в 10" stays open. A bare "08:30" is explicit but "в 08:30" is not,
// and "в 06:00" becomes so only through offset 0. At night 12 turns into 0 while 11 stays 11, and
// "pm" wins over a following "in the morning". Hour 25, minute 75 and the "в" inside "ов" give no
// match.
const ClockCase cases[] = {
    {"в 10", "10:00"},
    {"в 10:30", "10:30"},
    {"в 08:30", "08:30"},
    {"в 3 дня", "15:00!"},
    {"в 7:30 вечера", "19:30!"},
    {"в 12 ночи", "00:00!"},
    {"в 11 ночи", "11:00!"},
    {"в 12 дня", "12:00!"},
    {"в 0", "00:00!"},
    {"в 13", "13:00!"},
    {"в 25", ""},
    {"в 10:75", ""},
    {"ов 10", ""},
    {"в 06:00", "06:00!", {0}},
    {"at 5 pm", "17:00!"},
    {"7:30pm", "19:30!"},
    {"7:30 a.m.", "07:30!"},
    {"at 12 am", "00:00!"},
    {"at 12 pm", "12:00!"},
    {"at 9 in the evening", "21:00!"},
    {"at 11 at night", "11:00!"},
    {"at 12 at night", "00:00!"},
    {"at 7 pm in the morning", "19:00!"},
    {"at 5", "05:00"},
    {"at 24", ""},
    {"7", ""},
    {"à 8 heures du soir", "20:00!"},
    {"à 12h du matin", "00:00!"},
    {"à 15h30", "15:30!"},
    {"à 9h", "09:00"},
    {"à 9:15", "09:15"},
    {"à 3 de l'après-midi", "15:00!"},
    {"12:00", "12:00"},
    {"08:30", "08:30!"},
    {"18:45", "18:45!"},
    {"0:05", "00:05!"},
    {"1:2:3", ""},
    {"в 9 и в 18:30", "09:00 18:30!"},
    {"18:45 и в 9", "18:45! 09:00"},
};

TEST(ExtractTimeComponents, ReadsEachFamily)
{
    for (const ClockCase &c : cases) {
        SCOPED_TRACE(c.input);
        const QSet<qsizetype> starts(c.explicitStarts.begin(), c.explicitStarts.end());
        EXPECT_EQ(describe(_extractTimeComponents(QString::fromUtf8(c.input), starts)), QString::fromUtf8(c.times));
    }
}

TEST(ExtractTimeComponents, KeepsOffsetsAndTextOfTheMatch)
{
    // "call " takes offsets 0 to 4, so the match starts at 5. "at 7:30pm" is nine characters long,
    // and `end` is one past the last of them, 14.
    const QList<detail::TimeComponent> found = _extractTimeComponents(QStringLiteral("call at 7:30pm now"), {});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].start, 5);
    EXPECT_EQ(found[0].end, 14);
    EXPECT_EQ(found[0].text, QStringLiteral("at 7:30pm"));
}

TEST(ApplyRuMeridiem, ShiftsByPartWord)
{
    // "дня" and "вечера" add 12 to hours below 12, so 11 becomes 23 while 12 stays. "утра" and
    // "ночи" change only 12, to 0. Case is ignored, but the word must fit: "полдня" contains "дня"
    // and still leaves 7 alone.
    const struct
    {
        int hour;
        const char *word;
        int result;
    } cases[] = {{5, "", 5},      {5, "вечера", 17}, {11, "дня", 23},  {12, "дня", 12}, {3, "ДНЁМ", 15},
                 {12, "утра", 0}, {12, "ночи", 0},   {11, "ночи", 11}, {7, "утра", 7},  {7, "полдня", 7}};
    for (const auto &c : cases)
        EXPECT_EQ(_applyRuMeridiem(c.hour, QString::fromUtf8(c.word)), c.result) << c.word << ' ' << c.hour;
}

TEST(PartOfDayHour, FixedHoursForKnownPhrases)
{
    // Outer spaces and case are ignored, but the inside of the phrase must match exactly: "в
    // полдень" with two spaces is unknown. An unknown phrase gives no value, which differs from
    // midnight's hour 0.
    const struct
    {
        const char *phrase;
        std::optional<int> hour;
    } cases[] = {{"утром", 6},
                 {" Morning ", 6},
                 {"le matin", 6},
                 {"в полдень", 12},
                 {"à midi", 12},
                 {"днём", 15},
                 {"après-midi", 15},
                 {"вечером", 20},
                 {"ce soir", 20},
                 {"tonight", 20},
                 {"ночью", 0},
                 {"midnight", 0},
                 {"la nuit", 0},
                 {"в  полдень", std::nullopt},
                 {"brunch", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(_partOfDayHour(QString::fromUtf8(c.phrase)), c.hour) << c.phrase;
    // The pattern finds the word inside a longer sentence and in capitals. It must not take "дня"
    // in "через 2 дня", where it counts days, for an afternoon.
    EXPECT_TRUE(_partOfDayRe().matches(QStringLiteral("в пятницу ВЕЧЕРОМ")));
    EXPECT_FALSE(_partOfDayRe().matches(QStringLiteral("через 2 дня")));
}

} // namespace
} // namespace korvanta
