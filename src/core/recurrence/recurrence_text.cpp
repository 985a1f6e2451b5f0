/*
 * Puts a recurrence rule into a Russian, English or French phrase. describeRecurrence picks a
 * phrase builder by the frequency and the fields that are set, then adds the ending for COUNT or
 * UNTIL. The builders fall back on everyUnits for intervals above one and hand their wordings to
 * pickByLang in the order Russian, English, French. They don't validate the rule and rely on
 * describeRecurrence having checked that the fields they read are there.
 */
#include "recurrence/recurrence_text.h"

#include <QLocale>
#include <QStringList>

#include <array>

namespace korvanta {

namespace {

// Words are stored already inflected, since case and gender change the Russian forms in ways that
// can't be built from one stem.
struct WeekdayWords
{
    const char *en;
    const char *ruEvery; ///< "каждый понедельник": the accusative after каждый/каждую/каждое
    const char *ruDative;        ///< "по понедельникам"
    const char *ruOrdinalEnding; ///< "первый", "первую", "первое"
    const char *frPlural;
};

// Monday first, so day 1 is index 0. The English and French columns are plain ASCII and are read
// as Latin-1 below; a word with an accent there would have to go through fromUtf8 instead.
constexpr std::array<WeekdayWords, 7> weekdays{{
    {"Monday", "каждый понедельник", "понедельникам", "ый", "lundis"},
    {"Tuesday", "каждый вторник", "вторникам", "ый", "mardis"},
    {"Wednesday", "каждую среду", "средам", "ую", "mercredis"},
    {"Thursday", "каждый четверг", "четвергам", "ый", "jeudis"},
    {"Friday", "каждую пятницу", "пятницам", "ую", "vendredis"},
    {"Saturday", "каждую субботу", "субботам", "ую", "samedis"},
    {"Sunday", "каждое воскресенье", "воскресеньям", "ое", "dimanches"},
}};

const WeekdayWords &weekday(int day)
{
    // A day outside 1 to 7 falls to the nearest end of the table instead of reading past it.
    return weekdays[std::clamp(day, 1, 7) - 1];
}

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

/// "a, b and c" in the language.
QString joined(const QStringList &items, AppLang lang)
{
    // value(0) gives the single item, or an empty text for an empty list, where indexing would
    // fail.
    if (items.size() < 2)
        return items.value(0);
    const QString conjunction =
        pickByLang(lang, QStringLiteral(" и "), QStringLiteral(" and "), QStringLiteral(" et "));
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + conjunction + items.constLast();
}

/// The Russian noun form for `n`: one (1, 21 …), few (2–4, 22–24 …) or many.
QString russianPlural(int n, const char *one, const char *few, const char *many)
{
    const int tens = n % 100;
    const int units = n % 10;
    // Has to come before the tests on the last digit: 12 ends in 2 but takes the many form, as
    // does 112. After it 21 takes one, 22 few and 25 many.
    if (tens >= 11 && tens <= 14)
        return fromUtf8(many);
    if (units == 1)
        return fromUtf8(one);
    if (units >= 2 && units <= 4)
        return fromUtf8(few);
    return fromUtf8(many);
}

QString englishOrdinal(int n)
{
    const int tens = n % 100;
    // 11, 12 and 13 are caught first, giving "11th" beside "21st" and "12th" beside "22nd".
    const char *suffix = (tens >= 11 && tens <= 13) ? "th"
                         : n % 10 == 1              ? "st"
                         : n % 10 == 2              ? "nd"
                         : n % 10 == 3              ? "rd"
                                                    : "th";
    return QString::number(n) + QLatin1String(suffix);
}

QString monthName(int month, AppLang lang)
{
    const QLocale locale(pickByLang(lang, QLocale::Russian, QLocale::English, QLocale::French));
    // monthName gives the form used inside a date, in Russian the genitive "марта" as in "8
    // марта"; standaloneMonthName would give the nominative.
    return locale.monthName(month, QLocale::LongFormat);
}

/// "Every 2 weeks" and its kin for the unit of `frequency`.
QString everyUnits(RecurrenceFrequency frequency, int n, AppLang lang)
{
    // ruEvery and frEvery are whole phrases for an interval of one; the other forms follow a
    // number. English and French need just the plural there, Russian needs all three forms.
    struct Unit
    {
        const char *enOne, *enMany;
        const char *ruEvery, *ruOne, *ruFew, *ruMany;
        const char *frEvery, *frMany;
    };
    static const Unit minute{"minute", "minutes", "Каждую минуту",      "минуту",
                             "минуты", "минут",   "Toutes les minutes", "minutes"};
    static const Unit hour{"hour", "hours", "Каждый час", "час", "часа", "часов", "Toutes les heures", "heures"};
    static const Unit day{"day", "days", "Каждый день", "день", "дня", "дней", "Tous les jours", "jours"};
    static const Unit week{"week",   "weeks",  "Каждую неделю",       "неделю",
                           "недели", "недель", "Toutes les semaines", "semaines"};
    static const Unit month{"month", "months", "Каждый месяц", "месяц", "месяца", "месяцев", "Tous les mois", "mois"};
    // Russian counts years with a different word in the many form: "2 года" but "5 лет".
    static const Unit year{"year", "years", "Каждый год", "год", "года", "лет", "Tous les ans", "ans"};
    const Unit &u = frequency == RecurrenceFrequency::minutely  ? minute
                    : frequency == RecurrenceFrequency::hourly  ? hour
                    : frequency == RecurrenceFrequency::daily   ? day
                    : frequency == RecurrenceFrequency::weekly  ? week
                    : frequency == RecurrenceFrequency::monthly ? month
                                                                : year;
    // French "minutes", "heures" and "semaines" are feminine.
    const bool feminine = frequency == RecurrenceFrequency::minutely || frequency == RecurrenceFrequency::hourly
                          || frequency == RecurrenceFrequency::weekly;
    if (n == 1) {
        return pickByLang(lang, fromUtf8(u.ruEvery), QStringLiteral("Every ") + fromUtf8(u.enOne), fromUtf8(u.frEvery));
    }
    const QString number = QString::number(n);
    const QString frStart = feminine ? QStringLiteral("Toutes les ") : QStringLiteral("Tous les ");
    // "каждые 2 часа", but "каждый 21 час", "каждую 31 минуту": after a
    // numeral ending in one, каждый agrees with the noun's gender.
    QString ruEvery = QStringLiteral("Каждые ");
    // The agreeing word is cut from the front of the unit's own phrase: for 31 minutes "Каждую
    // минуту" yields "Каждую", giving "Каждую 31 минуту". 11 is excluded and stays "Каждые 11
    // минут".
    if (n % 10 == 1 && n % 100 != 11)
        ruEvery = fromUtf8(u.ruEvery).section(u' ', 0, 0) + u' ';
    return pickByLang(lang, ruEvery + number + u' ' + russianPlural(n, u.ruOne, u.ruFew, u.ruMany),
                      QStringLiteral("Every ") + number + u' ' + fromUtf8(u.enMany),
                      frStart + number + u' ' + fromUtf8(u.frMany));
}

// Expects at least one weekday. The interval is tested before the single-day case, so that a
// Friday rule every second week keeps its number: "Every 2 weeks on Friday".
QString weeklyDays(const RecurrenceRule &rule, AppLang lang)
{
    // Compared as whole lists, so both order and ordinals count. Days in another order than Monday
    // first would not match and would be named one by one.
    static const QList<RecurrenceWeekday> workdays{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    static const QList<RecurrenceWeekday> weekend{{0, 6}, {0, 7}};
    // Limited to an interval of one, because "Weekdays" has no room for "every 2 weeks"; such a
    // rule goes on to the list of days.
    if (rule.interval == 1 && rule.byDay == workdays)
        return pickByLang(lang, QStringLiteral("По будням"), QStringLiteral("Weekdays"), QStringLiteral("En semaine"));
    if (rule.interval == 1 && rule.byDay == weekend)
        return pickByLang(lang, QStringLiteral("По выходным"), QStringLiteral("Weekends"),
                          QStringLiteral("Le week-end"));
    QStringList en, ruDative, fr;
    for (const RecurrenceWeekday &d : rule.byDay) {
        en << QLatin1String(weekday(d.day).en);
        ruDative << fromUtf8(weekday(d.day).ruDative);
        fr << QLatin1String(weekday(d.day).frPlural);
    }
    if (rule.interval > 1) {
        const QString every = everyUnits(RecurrenceFrequency::weekly, rule.interval, lang);
        return pickByLang(lang, every + QStringLiteral(" по ") + joined(ruDative, lang),
                          every + QStringLiteral(" on ") + joined(en, lang),
                          every + QStringLiteral(" les ") + joined(fr, lang));
    }
    // One day uses the accusative phrase, "Каждый понедельник"; several use the dative after "По",
    // as in "По понедельникам и средам".
    if (rule.byDay.size() == 1) {
        return pickByLang(lang, capitalised(fromUtf8(weekday(rule.byDay[0].day).ruEvery)),
                          QStringLiteral("Every ") + en[0], QStringLiteral("Tous les ") + fr[0]);
    }
    return pickByLang(lang, QStringLiteral("По ") + joined(ruDative, lang), QStringLiteral("Every ") + joined(en, lang),
                      QStringLiteral("Les ") + joined(fr, lang));
}

// Words the day of the month when there is one and otherwise the first BYDAY entry, so one of the
// two must be present.
QString monthlyDays(const RecurrenceRule &rule, AppLang lang)
{
    if (rule.byMonthDay) {
        const int day = *rule.byMonthDay;
        if (day == -1)
            return pickByLang(lang, QStringLiteral("В последний день месяца"),
                              QStringLiteral("Every last day of the month"), QStringLiteral("Le dernier jour du mois"));
        // French uses an ordinal for the first of the month alone: "le 1er" but "le 2".
        const QString frDay = day == 1 ? QStringLiteral("1er") : QString::number(day);
        if (rule.interval > 1) {
            const QString every = everyUnits(RecurrenceFrequency::monthly, rule.interval, lang);
            return pickByLang(lang, every + QStringLiteral(" %1-го").arg(day),
                              every + QStringLiteral(" on the ") + englishOrdinal(day),
                              every + QStringLiteral(" le ") + frDay);
        }
        return pickByLang(lang, QStringLiteral("Каждый месяц %1-го").arg(day),
                          QStringLiteral("Every month on the ") + englishOrdinal(day),
                          QStringLiteral("Tous les mois le ") + frDay);
    }
    const RecurrenceWeekday &d = rule.byDay.constFirst();
    // Slot 0 holds "last" and slots 1 to 4 match the ordinal itself; the Russian and French tables
    // below keep the same order.
    static const std::array<const char *, 5> enOrdinals{"last", "first", "second", "third", "fourth"};
    // Russian ordinals by the weekday's gender: masculine, feminine, neuter.
    static const std::array<std::array<const char *, 3>, 5> ruOrdinals{{
        {"последний", "последнюю", "последнее"},
        {"первый", "первую", "первое"},
        {"второй", "вторую", "второе"},
        {"третий", "третью", "третье"},
        {"четвёртый", "четвёртую", "четвёртое"},
    }};
    static const std::array<const char *, 5> frOrdinals{"dernier", "premier", "deuxième", "troisième", "quatrième"};
    // -1 goes to slot 0; the clamp keeps other values inside the five entries.
    const int index = d.ordinal == -1 ? 0 : std::clamp(d.ordinal, 1, 4);
    const WeekdayWords &w = weekday(d.day);
    const QString ruEvery = fromUtf8(w.ruEvery); // "каждую среду"
    const qsizetype space = ruEvery.indexOf(u' ');
    const QString gender = fromUtf8(w.ruOrdinalEnding);
    // The ending serves purely as a marker of gender and is not printed, since "третью" and
    // "последнюю" don't follow one pattern of stem plus ending.
    const int genderIndex = gender == u"ую" ? 1 : gender == u"ое" ? 2 : 0;
    // Puts the ordinal between the two words of the phrase. For the last Wednesday, "каждую среду"
    // splits at 6 into "каждую" and " среду", which gives "каждую последнюю среду"; the second
    // piece brings its own space.
    const QString ru = ruEvery.left(space) + u' ' + fromUtf8(ruOrdinals[index][genderIndex]) + ruEvery.mid(space);
    // French weekdays are all masculine, so one form of each ordinal is enough. Chopping the
    // plural s turns "vendredis" into "vendredi", as in "Chaque dernier vendredi du mois".
    return pickByLang(lang, capitalised(ru),
                      QStringLiteral("Every ") + QLatin1String(enOrdinals[index]) + u' ' + QLatin1String(w.en),
                      QStringLiteral("Chaque ") + fromUtf8(frOrdinals[index]) + u' '
                          + QLatin1String(w.frPlural).chopped(1) + QStringLiteral(" du mois"));
}

// Reads byMonth and byMonthDay without testing them; describeRecurrence calls it when both are
// set.
QString yearlyDate(const RecurrenceRule &rule, AppLang lang)
{
    const int day = *rule.byMonthDay;
    const int month = *rule.byMonth;
    const QString dayText = lang == AppLang::fr && day == 1 ? QStringLiteral("1er") : QString::number(day);
    // The day stands before the month in all three languages: "8 марта", "8 March", "8 mars".
    const QString date = dayText + u' ' + monthName(month, lang);
    if (rule.interval > 1) {
        const QString every = everyUnits(RecurrenceFrequency::yearly, rule.interval, lang);
        return pickByLang(lang, every + u' ' + date, every + QStringLiteral(" on ") + date,
                          every + QStringLiteral(" le ") + date);
    }
    return pickByLang(lang, QStringLiteral("Каждый год ") + date, QStringLiteral("Every year on ") + date,
                      QStringLiteral("Tous les ans le ") + date);
}

// The result starts with its own comma so that it can be appended to any phrase, and is empty for
// a series without an end. COUNT is looked at first; a rule that passes problem() never has both.
QString endOf(const RecurrenceRule &rule, AppLang lang)
{
    if (rule.count) {
        const int n = *rule.count;
        // The few form is the odd one out: "1 раз", "3 раза", "5 раз".
        return pickByLang(lang, QStringLiteral(", %1 ").arg(n) + russianPlural(n, "раз", "раза", "раз"),
                          QStringLiteral(", %1 ").arg(n) + (n == 1 ? QStringLiteral("time") : QStringLiteral("times")),
                          QStringLiteral(", %1 fois").arg(n));
    }
    if (rule.until) {
        // The time of day in UNTIL is left out and the year is always given: 2027-06-01 becomes ",
        // until 1 June 2027" or ", jusqu’au 1er juin 2027".
        const QDate date = rule.until->date;
        const QString dayMonth =
            (lang == AppLang::fr && date.day() == 1 ? QStringLiteral("1er") : QString::number(date.day())) + u' '
            + monthName(date.month(), lang) + u' ' + QString::number(date.year());
        return pickByLang(lang, QStringLiteral(", до ") + dayMonth, QStringLiteral(", until ") + dayMonth,
                          QStringLiteral(", jusqu’au ") + dayMonth);
    }
    return {};
}

} // namespace

QString describeRecurrence(const RecurrenceRule &rule, AppLang lang)
{
    QString text;
    // A weekly rule without weekdays skips this branch and reaches the general wording at the end,
    // "Every week".
    if (rule.frequency == RecurrenceFrequency::weekly && !rule.byDay.isEmpty())
        text = weeklyDays(rule, lang);
    else if (rule.frequency == RecurrenceFrequency::monthly && (rule.byMonthDay || !rule.byDay.isEmpty()))
        text = rule.interval == 1 || rule.byMonthDay ? monthlyDays(rule, lang)
                                                     : everyUnits(rule.frequency, rule.interval, lang);
    else if (rule.frequency == RecurrenceFrequency::yearly && rule.byMonth && rule.byMonthDay)
        text = yearlyDate(rule, lang);
    else
        text = everyUnits(rule.frequency, rule.interval, lang);
    // Added after whichever branch ran, so "Every Monday" with COUNT 5 reads "Every Monday, 5
    // times".
    return text + endOf(rule, lang);
}

} // namespace korvanta
