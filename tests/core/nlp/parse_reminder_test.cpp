// Whole-line parses: title and due moment for each family and language.
#include "nlp/parse_reminder.h"
#include "nlp_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::local;
using testing::reading;
using testing::ScopedTimeZone;

// Runs whole lines through parseReminder and checks the title left over and the due moment. Tables
// of rows per language feed expectParse, which turns the row's `now` into a local moment, parses,
// compares, and then asks parseWhen for the same moment. Rows hold only text, so the zone in force
// when expectParse runs decides what they mean; tests that need a certain zone set it first. The
// last tests cover offsets too large for the calendar and malformed text.
struct ParseCase
{
    const char *input;
    const char *title; ///< nullptr: the parse gives nothing
    // Local wall-clock reading to the second, the form reading() returns; unused when the title is
    // null.
    const char *due;
    const char *now = "2026-05-13T10:15:00"; ///< a Wednesday
    // Doesn't limit which phrases are understood: the Russian table runs with `en`, and "meeting
    // at 5" is parsed under `ru`.
    AppLang lang = AppLang::en;
    // Hour given to a date without a time. The row that passes 30 still expects 09:00, so a value
    // outside the day must not reach the result.
    int morningHour = 9;
};

// A row with a null title expects no result and returns early, so parseWhen is compared only for
// lines that do parse.
void expectParse(const ParseCase &c)
{
    SCOPED_TRACE(std::string(c.input) + " at " + c.now);
    const std::optional<ParsedReminder> parsed =
        parseReminder(QString::fromUtf8(c.input), c.morningHour, c.lang, local(c.now));
    if (!c.title) {
        // The streamed values are evaluated only if the expectation fails, which is exactly when
        // `parsed` holds something to print.
        EXPECT_FALSE(parsed.has_value()) << parsed->text.toStdString() << " " << reading(parsed->due).toStdString();
        return;
    }
    // A failure here leaves only this helper, so the caller's loop goes on to the next row.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->text, QString::fromUtf8(c.title));
    EXPECT_EQ(reading(parsed->due), QString::fromLatin1(c.due));
    // Compares the moments themselves, where the check above sees only text cut to seconds.
    EXPECT_EQ(parseWhen(QString::fromUtf8(c.input), c.morningHour, c.lang, local(c.now)), parsed->due);
}

// A bare hour leans to the afternoon: "в 9" gives 21:00 at 08:00 as at 10:15, and 09:00 next day
// once 21:00 has passed. "сегодня" takes 09:00, then 12:00, and after that nothing. A past date
// without a year moves to 2027, but one with its year written gives nothing. Wednesday said on a
// Wednesday means next week unless a part of the day is still ahead. The first day named wins, and
// later ones stay in the title.
const ParseCase russian[] = {
    {"завтра в 9 позвонить маме", "позвонить маме", "2026-05-14T09:00:00"},
    {"купить хлеб в 9", "купить хлеб", "2026-05-13T21:00:00"},
    {"в 9", "", "2026-05-13T21:00:00", "2026-05-13T08:00:00"},
    {"в 9", "", "2026-05-14T09:00:00", "2026-05-13T22:00:00"},
    {"в 12", "", "2026-05-14T12:00:00", "2026-05-13T13:00:00"},
    {"в 9 утра пробежка", "пробежка", "2026-05-14T09:00:00"},
    {"08:30 планёрка", "планёрка", "2026-05-14T08:30:00", "2026-05-13T09:00:00"},
    {"в 21 час ужин", "час ужин", "2026-05-13T21:00:00"},
    {"завтра купить хлеб в 10", "купить хлеб", "2026-05-14T10:00:00"},
    {"в 10 завтра", "завтра", "2026-05-13T22:00:00"},
    {"завтра", "", "2026-05-14T09:00:00"},
    {"завтра", "", "2026-05-14T09:00:00", "2026-05-13T10:15:00", AppLang::en, 30},
    {"завтра утром", "", "2026-05-14T06:00:00"},
    {"завтра вечером", "", "2026-05-14T20:00:00"},
    {"сегодня", "", "2026-05-13T09:00:00", "2026-05-13T08:00:00"},
    {"сегодня", "", "2026-05-13T12:00:00", "2026-05-13T10:00:00"},
    {"сегодня", nullptr, nullptr, "2026-05-13T13:00:00"},
    {"сегодня в 9", nullptr, nullptr, "2026-05-13T22:00:00"},
    {"через 2 часа созвон", "созвон", "2026-05-13T12:15:00"},
    {"через полчаса чай", "чай", "2026-05-13T10:45:00"},
    {"через 5 минут", "", "2026-05-13T10:20:07", "2026-05-13T10:15:07"},
    {"через 0 минут", nullptr, nullptr},
    {"5м чай", "чай", "2026-05-13T10:20:00"},
    {"через 3 дня отпуск", "отпуск", "2026-05-16T09:00:00"},
    {"послезавтра отчёт", "отчёт", "2026-05-15T09:00:00"},
    {"5 мая сдать отчёт", "сдать отчёт", "2027-05-05T09:00:00"},
    {"13 мая", "", "2026-05-13T12:00:00"},
    {"31 апреля", "", "2027-05-01T09:00:00"},
    {"5 мая 2025 забытое", nullptr, nullptr},
    {"15.06 в 18:30 ужин", "ужин", "2026-06-15T18:30:00"},
    {"в 10.05 встреча", "в встреча", "2027-05-10T09:00:00"},
    {"в пятницу вечером кино", "кино", "2026-05-15T20:00:00"},
    {"в среду", "", "2026-05-20T09:00:00"},
    {"в среду вечером", "", "2026-05-13T20:00:00"},
    {"в пятницу ночью", "", "2026-05-15T00:00:00"},
    {"в понедельник и во вторник", "во вторник", "2026-05-18T09:00:00"},
    {"напомни мне, пожалуйста, про встречу завтра утром", "встречу", "2026-05-14T06:00:00"},
    {"Напомни мне купить молоко завтра, пожалуйста!", "купить молоко ,", "2026-05-14T09:00:00"},
    {"в 5 часов вечера тренировка", "тренировка", "2026-05-13T17:00:00"},
    {"в пять часов тренировка", "тренировка", "2026-05-13T17:00:00"},
    {"в шесть часов утра пробежка", "пробежка", "2026-05-14T06:00:00"},
    {"в час обед", "обед", "2026-05-13T13:00:00"},
    {"в час ночи звонок", "звонок", "2026-05-14T01:00:00"},
    {"план -- черновик завтра", "план — черновик", "2026-05-14T09:00:00"},
    {"ЗАВТРА В 9 ПОЗВОНИТЬ", "ПОЗВОНИТЬ", "2026-05-14T09:00:00"},
    {"Через ЧАС обед", "обед", "2026-05-13T11:15:00"},
    {"5 МАЯ В ПЯТЬ ЧАСОВ ВЕЧЕРА", "", "2027-05-05T17:00:00"},
    {"В ПЯТНИЦУ", "", "2026-05-15T09:00:00"},
    {"1.2.3", nullptr, nullptr},
    {"просто заметка", nullptr, nullptr},
    {"   ", nullptr, nullptr},
};

// "tonight" is 20:00 and moves a day on once that has passed, as the 20:30 row shows, while
// "friday night" is the midnight that opens Friday. A date and a time may stand apart with the
// title between them. Tabs and wide or non-breaking spaces count as spaces, and runs of them
// shrink to one in the title.
const ParseCase english[] = {
    {"call mom tomorrow at 5pm", "call mom", "2026-05-14T17:00:00"},
    {"remind me to buy milk at 7", "buy milk", "2026-05-13T19:00:00"},
    {"at 12 am backup", "backup", "2026-05-14T00:00:00"},
    {"at 9 in the evening walk", "walk", "2026-05-13T21:00:00"},
    {"in 10 minutes check oven", "check oven", "2026-05-13T10:25:00"},
    {"in half an hour tea", "tea", "2026-05-13T10:45:00"},
    {"in 2 weeks renew passport", "renew passport", "2026-05-27T09:00:00"},
    {"in a month dentist", "dentist", "2026-06-13T09:00:00"},
    {"next monday standup", "standup", "2026-05-18T09:00:00"},
    {"this wednesday", "", "2026-05-20T09:00:00"},
    {"sat brunch", "brunch", "2026-05-16T09:00:00"},
    {"friday night", "", "2026-05-15T00:00:00"},
    {"May 20th, 2026 dentist at 14:30", "dentist", "2026-05-20T14:30:00"},
    {"on 3rd of June pay rent", "pay rent", "2026-06-03T09:00:00"},
    {"may 5 taxes", "taxes", "2027-05-05T09:00:00"},
    {"tonight party", "party", "2026-05-13T20:00:00"},
    {"tonight party", "party", "2026-05-14T20:00:00", "2026-05-13T20:30:00"},
    {"this evening", "", "2026-05-13T20:00:00"},
    {"tomorrow morning run", "run", "2026-05-14T06:00:00"},
    {"please water plants tomorrow please", "water plants", "2026-05-14T09:00:00"},
    {"meeting at 5", "meeting", "2026-05-13T17:00:00", "2026-05-13T10:15:00", AppLang::ru},
    {"NEXT MONDAY AT 7 PM", "", "2026-05-18T19:00:00"},
    {"call\u00a0mom tomorrow\u00a0at 5pm\u2003now", "call mom now", "2026-05-14T17:00:00"},
    {"call\tmom\u3000at 5pm,buy  milk", "call mom ,buy milk", "2026-05-13T17:00:00"},
    {"buy milk,tomorrow,now", "buy milk, ,now", "2026-05-14T09:00:00"},
    {"MAY 5, 2027", "", "2027-05-05T09:00:00"},
    {"IN HALF AN HOUR", "", "2026-05-13T10:45:00"},
    {"Tonight", "", "2026-05-13T20:00:00"},
    {"buy milk", nullptr, nullptr},
    {"at 24", nullptr, nullptr},
};

// Elided words are cut with the phrase, so "d'appeler Paul" leaves "appeler Paul". `now` is
// repeated in the rows because `lang` comes after it in the initializer.
const ParseCase french[] = {
    {"demain à 15h30 réunion", "réunion", "2026-05-14T15:30:00", "2026-05-13T10:15:00", AppLang::fr},
    {"rappelle-moi d'appeler Paul dans 2 heures", "appeler Paul", "2026-05-13T12:15:00", "2026-05-13T10:15:00",
     AppLang::fr},
    {"samedi prochain marché", "marché", "2026-05-16T09:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"le 1er juin anniversaire", "anniversaire", "2026-06-01T09:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"ce soir cinéma", "cinéma", "2026-05-13T20:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"à 9h café", "café", "2026-05-13T21:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"à 8 heures du soir", "", "2026-05-13T20:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"après-demain l'examen", "examen", "2026-05-15T09:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"dans une demi-heure sortir le chien", "sortir le chien", "2026-05-13T10:45:00", "2026-05-13T10:15:00",
     AppLang::fr},
    {"vendredi soir s'il te plaît", "", "2026-05-15T20:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"DEMAIN À 15H30", "", "2026-05-14T15:30:00", "2026-05-13T10:15:00", AppLang::fr},
    {"LE 1ER JUIN", "", "2026-06-01T09:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"DANS UNE DEMI-HEURE", "", "2026-05-13T10:45:00", "2026-05-13T10:15:00", AppLang::fr},
    {"Samedi Matin", "", "2026-05-16T06:00:00", "2026-05-13T10:15:00", AppLang::fr},
    {"acheter du pain", nullptr, nullptr, "2026-05-13T10:15:00", AppLang::fr},
};

// Sets no zone: `now` and the result are both read as local time, so the expected texts hold in
// the machine's own zone.
TEST(ParseReminder, Russian)
{
    for (const ParseCase &c : russian)
        expectParse(c);
}

TEST(ParseReminder, English)
{
    for (const ParseCase &c : english)
        expectParse(c);
}

TEST(ParseReminder, French)
{
    for (const ParseCase &c : french)
        expectParse(c);
}

// The two clock changes of 2026 in the zone "EST5EDT" (the eastern United
// States, a name both Linux's zone files and the Windows C runtime read):
// 8 March 02:00 → 03:00 and 1 November 02:00 → 01:00. A move to the next day or to the afternoon keeps
// the wall-clock reading; minute and hour offsets stay exact durations.
const ParseCase easternUs[] = {
    // Autumn: a day of 25 hours.
    {"в 12 обед", "обед", "2026-11-01T12:00:00", "2026-10-31T13:15:00"},
    {"утром зарядка", "зарядка", "2026-11-01T06:00:00", "2026-10-31T07:00:00"},
    {"tonight", "", "2026-11-01T20:00:00", "2026-10-31T21:00:00"},
    {"at 8 am", "", "2026-11-01T08:00:00", "2026-10-31T09:00:00"},
    {"через 1 день", "", "2026-11-01T09:00:00", "2026-10-31T10:00:00"},
    {"in 24 hours", "", "2026-11-01T09:00:00", "2026-10-31T10:00:00"},
    // Spring: a day of 23 hours, with 02:00–03:00 missing.
    {"tonight", "", "2026-03-08T20:00:00", "2026-03-07T21:00:00"},
    {"at 2:30 am", "", "2026-03-08T03:30:00", "2026-03-07T10:00:00"},
    {"завтра в 2:30", "", "2026-03-08T03:30:00", "2026-03-07T10:00:00"},
    {"сегодня в 1", "", "2026-03-08T13:00:00", "2026-03-08T03:30:00"},
    {"через 2 часа", "", "2026-03-08T04:30:00", "2026-03-08T01:30:00"},
    {"in 24 hours", "", "2026-03-08T11:00:00", "2026-03-07T10:00:00"},
};

TEST(ParseReminder, KeepsTheWallClockAcrossDaylightSavingChanges)
{
    // Must come before the loop, where local() converts the rows. From 31 October 10:00, 24 exact
    // hours end at 09:00 because 01:00–02:00 runs twice; "через 1 день" reaches the same reading
    // through the morning hour. In spring, 02:30 doesn't exist and becomes 03:30.
    const ScopedTimeZone zone("EST5EDT");
    for (const ParseCase &c : easternUs)
        expectParse(c);
}

// An offset, a part of the day and a day with an hour must still agree with local() and reading()
// when the zone name means nothing.
TEST(ParseReminder, AnUnknownZoneNameFallsBackToTheLibraryLocalTime)
{
    const ScopedTimeZone zone("Nowhere/Zone");
    // The type is spelled out because a braced list of bare braces gives the loop no element type
    // to deduce.
    for (const ParseCase &c :
         {ParseCase{"in 10 minutes tea", "tea", "2026-05-13T10:25:00"}, ParseCase{"tonight", "", "2026-05-13T20:00:00"},
          ParseCase{"завтра в 9", "", "2026-05-14T09:00:00"}})
        expectParse(c);
}

TEST(ParseReminder, OffsetsBeyondTheCalendarAreSkipped)
{
    const QDateTime now = local("2026-05-13T10:15:00");
    // The numbers fail at different stages: the first doesn't fit 64 bits, the last fits but
    // overflows once minutes become milliseconds, and 4000000 days is about 10950 years.
    for (const char *input : {"через 99999999999999999999999 дней", "in 999999999999 months", "dans 4000000 jours",
                              "через 9223372036854775807 минут"}) {
        SCOPED_TRACE(input);
        EXPECT_FALSE(parseReminder(QString::fromUtf8(input), 9, AppLang::en, now).has_value());
    }
    // The other spans of the line still count.
    const std::optional<ParsedReminder> parsed =
        parseReminder(QStringLiteral("in 999999999999 months or tomorrow"), 9, AppLang::en, now);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(reading(parsed->due), QStringLiteral("2026-05-14T09:00:00"));
    // Only the span that gave the date is cut; the refused offset stays in the title as typed.
    EXPECT_EQ(parsed->text, QStringLiteral("in 999999999999 months or"));
}

TEST(ParseReminder, BrokenSurrogatesDoNotHideTheTime)
{
    // A high surrogate with no low one after it, added as a QChar because decoding UTF-8 wouldn't
    // produce it.
    QString input = QStringLiteral("call ") + QChar(0xD83D) + QStringLiteral(" tomorrow at 5pm");
    const std::optional<ParsedReminder> parsed = parseReminder(input, 9, AppLang::en, local("2026-05-13T10:15:00"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(reading(parsed->due), QStringLiteral("2026-05-14T17:00:00"));
    // The lone half comes back as one replacement character, and the words around it are parsed as
    // usual.
    EXPECT_EQ(parsed->text, QStringLiteral("call ") + QChar(QChar::ReplacementCharacter));
}

} // namespace
} // namespace korvanta
