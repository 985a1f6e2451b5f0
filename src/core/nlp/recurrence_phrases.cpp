/*
 * Finds the recurrence phrase of a reminder line in English, Russian or French and turns it into a
 * rule plus the span it occupies in the line. A cheap look at the word starts turns away lines
 * that hold none of the known words; the others meet a table of families, each made of gate words,
 * a pattern and a builder that reads the pattern's groups. The phrase that starts furthest left
 * wins, and among those with the same start the longest. Separate functions find a count such as
 * "5 times" and the "until" or "starting" word just before a date.
 */
#include "nlp/recurrence_phrases.h"

#include "nlp/ecma_regex.h"
#include "nlp/text_traits.h"

#include <QHash>

#include <bitset>
#include <functional>
#include <unordered_map>
#include <vector>

namespace korvanta {

using detail::RecurrencePhrase;

namespace {

// Patterns run on the line as typed, not on a lower-cased copy, so this flag is what lets "Every
// Monday" match. The helpers that read captured words lower-case them first for the same reason.
constexpr auto ciu = EcmaRegex::ignoreCase | EcmaRegex::unicode;

// Pattern pieces. A phrase begins and ends at a word's edge in any of the
// three alphabets.
const QString B = QStringLiteral(R"((?<![\p{L}\d]))");
// Without this edge "mon" would match inside "month" and "every week" inside "every weekday". It
// takes up no characters, so it can follow each word of a list without moving the phrase's end.
const QString E = QStringLiteral(R"((?![\p{L}\d]))");
const QString S = QStringLiteral(R"(\s+)");

// Bare alternatives without a group: each user has to wrap them in one, or the `|` would split the
// whole pattern. "un" stands before "une", which works because the space or edge that follows
// fails after "un" and sends the matcher on to "une".
const QString &numberWords()
{
    static const QString words = QStringLiteral(
        R"(\d+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|один|одну|одна|два|две|три|четыре|пять|шесть|семь|восемь|девять|десять|одиннадцать|двенадцать|un|une|deux|trois|quatre|cinq|six|sept|huit|neuf|dix|onze|douze)");
    return words;
}

/// A number written in digits or as one of the words for one to twelve;
/// nothing for digits beyond an int.
std::optional<int> numberOf(const QString &word)
{
    // "six" is entered once and serves English and French alike. A word that numberWords() matches
    // but this table lacks would fall through to toInt(), fail there and drop the phrase.
    static const QHash<QString, int> values = {
        {QStringLiteral("one"), 1},     {QStringLiteral("two"), 2},          {QStringLiteral("three"), 3},
        {QStringLiteral("four"), 4},    {QStringLiteral("five"), 5},         {QStringLiteral("six"), 6},
        {QStringLiteral("seven"), 7},   {QStringLiteral("eight"), 8},        {QStringLiteral("nine"), 9},
        {QStringLiteral("ten"), 10},    {QStringLiteral("eleven"), 11},      {QStringLiteral("twelve"), 12},
        {QStringLiteral("один"), 1},    {QStringLiteral("одну"), 1},         {QStringLiteral("одна"), 1},
        {QStringLiteral("два"), 2},     {QStringLiteral("две"), 2},          {QStringLiteral("три"), 3},
        {QStringLiteral("четыре"), 4},  {QStringLiteral("пять"), 5},         {QStringLiteral("шесть"), 6},
        {QStringLiteral("семь"), 7},    {QStringLiteral("восемь"), 8},       {QStringLiteral("девять"), 9},
        {QStringLiteral("десять"), 10}, {QStringLiteral("одиннадцать"), 11}, {QStringLiteral("двенадцать"), 12},
        {QStringLiteral("un"), 1},      {QStringLiteral("une"), 1},          {QStringLiteral("deux"), 2},
        {QStringLiteral("trois"), 3},   {QStringLiteral("quatre"), 4},       {QStringLiteral("cinq"), 5},
        {QStringLiteral("sept"), 7},    {QStringLiteral("huit"), 8},         {QStringLiteral("neuf"), 9},
        {QStringLiteral("dix"), 10},    {QStringLiteral("onze"), 11},        {QStringLiteral("douze"), 12},
    };
    const QString lower = word.toLower();
    if (const auto it = values.constFind(lower); it != values.constEnd())
        return *it;
    // Nine digits reach at most 999999999, which an int holds; ten could pass 2147483647. The
    // length is tested and not the value, so a 5 padded with zeros to ten digits is refused too.
    if (lower.size() > 9)
        return std::nullopt; // beyond any interval; "every 100000 years" is no series
    bool ok = false;
    const int n = lower.toInt(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// Every weekday form the phrases use: singular, plural, Russian cases and
// abbreviations.
const QString &weekdayWord()
{
    // The group does not capture, so the word can go into any pattern without shifting its group
    // numbers. A form added here needs a matching stem in weekdayOf().
    static const QString w = QStringLiteral(
        R"((?:mondays?|mon|tuesdays?|tues?|wednesdays?|wed|thursdays?|thurs?|thu|fridays?|fri|saturdays?|sat|sundays?|sun|понедельник(?:ам|и|а)?|пн|вторник(?:ам|и|а)?|вт|сред(?:ам|ы|у|а)|ср|четверг(?:ам|и|а)?|чт|пятниц(?:ам|ы|у|а)|пт|суббот(?:ам|ы|у|а)|сб|воскресень(?:ям|я|е)|вс|lundis?|mardis?|mercredis?|jeudis?|vendredis?|samedis?|dimanches?))");
    return w;
}

const QString &listSeparator()
{
    // Takes a comma, a comma with a conjunction, or a conjunction alone, so "mon, wed and fri" is
    // one list. Spaces are optional around the comma but required around a bare conjunction.
    static const QString s = QStringLiteral(R"((?:\s*,\s*(?:(?:and|и|et)\s+)?|\s+(?:and|и|et)\s+))");
    return s;
}

/// A list of one or more weekday words.
QString weekdayList(const QString &word)
{
    // Puts exactly one capturing group around the whole list; the group numbers used by the
    // builders count on that. A separator is taken only together with a weekday after it, so
    // "every mon and walk" ends at "mon" and "and walk" stays in the line.
    return QStringLiteral("(") + word + E + QStringLiteral("(?:") + listSeparator() + word + E + QStringLiteral(")*)");
}

// Monday is 1 and Sunday 7; 0 means no stem fits. Only the beginning of the word is compared, so
// it has to come from weekdayWord(): "month" would give 1 and "march" 2, by the stem of "mardi".
int weekdayOf(const QString &word)
{
    const QString w = word.toLower();
    static const std::vector<std::pair<QStringList, int>> stems = {
        {{QStringLiteral("mo"), QStringLiteral("пон"), QStringLiteral("пн"), QStringLiteral("lun")}, 1},
        {{QStringLiteral("tu"), QStringLiteral("вт"), QStringLiteral("mar")}, 2},
        {{QStringLiteral("we"), QStringLiteral("ср"), QStringLiteral("mer")}, 3},
        {{QStringLiteral("th"), QStringLiteral("чет"), QStringLiteral("чт"), QStringLiteral("jeu")}, 4},
        {{QStringLiteral("fr"), QStringLiteral("пят"), QStringLiteral("пт"), QStringLiteral("ven")}, 5},
        {{QStringLiteral("sa"), QStringLiteral("суб"), QStringLiteral("сб"), QStringLiteral("sam")}, 6},
        {{QStringLiteral("su"), QStringLiteral("вос"), QStringLiteral("вс"), QStringLiteral("dim")}, 7},
    };
    for (const auto &[prefixes, day] : stems) {
        for (const QString &prefix : prefixes) {
            if (w.startsWith(prefix))
                return day;
        }
    }
    return 0;
}

/// The weekdays of a matched list, Monday first, each once.
QList<RecurrenceWeekday> weekdaysOf(const QString &list)
{
    // A repeated regex group keeps only its last item, so the list is captured whole and taken
    // apart here. Commas and conjunctions need no handling, as they match no weekday.
    static const EcmaRegex word(weekdayWord() + E, ciu);
    QList<RecurrenceWeekday> days;
    QRegularExpressionMatchIterator it = word.globalMatch(list);
    while (it.hasNext()) {
        const int day = weekdayOf(it.next().captured(0));
        // The 0 says "no ordinal"; nthWeekday puts 1 to 4 or -1 in that place. For "fri, mon and
        // monday" the loop collects 5 and 1, drops the second 1, and the sort below leaves 1, 5.
        if (day != 0 && !days.contains(RecurrenceWeekday{0, day}))
            days.append({0, day});
    }
    std::sort(days.begin(), days.end(),
              [](const RecurrenceWeekday &a, const RecurrenceWeekday &b) { return a.day < b.day; });
    return days;
}

const QString &unitWord()
{
    static const QString u = QStringLiteral(
        R"((?:minutes?|mins?|hours?|hrs?|days?|weeks?|months?|years?|минут[уы]?|час(?:а|ов)?|день|дня|дней|недел[юиья]|недель|месяц(?:а|ев)?|год(?:а)?|лет|heures?|jours?|semaines?|mois|ans?|ann[ée]es?))");
    return u;
}

// Compares stems, so one entry covers several forms: "дн" takes "дня" and "дней" while "день"
// needs "ден", and "an" takes "an", "ans" and "année". A unit added to unitWord() without a stem
// here would match and then be dropped by everyUnits().
std::optional<RecurrenceFrequency> frequencyOfUnit(const QString &word)
{
    const QString w = word.toLower();
    const auto starts = [&w](std::initializer_list<const char16_t *> stems) {
        for (const char16_t *stem : stems) {
            if (w.startsWith(QStringView(stem)))
                return true;
        }
        return false;
    };
    if (starts({u"min", u"мин"}))
        return RecurrenceFrequency::minutely;
    if (starts({u"hour", u"hr", u"час", u"heure"}))
        return RecurrenceFrequency::hourly;
    if (starts({u"day", u"ден", u"дн", u"jour"}))
        return RecurrenceFrequency::daily;
    if (starts({u"week", u"недел", u"semaine"}))
        return RecurrenceFrequency::weekly;
    if (starts({u"month", u"месяц", u"mois"}))
        return RecurrenceFrequency::monthly;
    if (starts({u"year", u"год", u"лет", u"an"}))
        return RecurrenceFrequency::yearly;
    return std::nullopt;
}

const QString &ordinalWord()
{
    static const QString o = QStringLiteral(
        R"((?:first|1st|second|2nd|third|3rd|fourth|4th|last|перв(?:ый|ую|ое)|втор(?:ой|ую|ое)|трет(?:ий|ью|ье)|четв[её]рт(?:ый|ую|ое)|последн(?:ий|юю|ее)|premi[eè]re?|1er|1re|deuxi[eè]me|seconde?|troisi[eè]me|quatri[eè]me|derni[eè]re?))");
    return o;
}

// Gives 1 to 4, or -1 for "last". The digit stems cover the short forms: "1" takes "1st", "1er"
// and "1re".
int ordinalOf(const QString &word)
{
    const QString w = word.toLower();
    const auto starts = [&w](std::initializer_list<const char16_t *> stems) {
        for (const char16_t *stem : stems) {
            if (w.startsWith(QStringView(stem)))
                return true;
        }
        return false;
    };
    if (starts({u"first", u"1", u"перв", u"prem"}))
        return 1;
    if (starts({u"second", u"2", u"втор", u"deux"}))
        return 2;
    if (starts({u"third", u"3", u"трет", u"trois"}))
        return 3;
    if (starts({u"fourth", u"4", u"четв", u"quatr"}))
        return 4;
    // Reached by "last", "последний" and "dernier", but equally by a word with no stem above. A
    // new ordinal in ordinalWord() therefore needs its own stem, or it would silently mean "last".
    return -1;
}

const QString &monthWord()
{
    static const QString m = QStringLiteral(
        R"((?:january|jan|february|feb|march|mar|april|apr|may|june|jun|july|jul|august|aug|september|sept|sep|october|oct|november|nov|december|dec|января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря|janvier|f[ée]vrier|mars|avril|mai|juin|juillet|ao[ûu]t|septembre|octobre|novembre|d[ée]cembre))");
    return m;
}

// Gives 1 to 12, or 0 when no stem fits. "juin" and "juil" need four letters because "jui" begins
// both June and July in French. "mar" is March here but Tuesday in weekdayOf(), so each function
// must get only words captured by its own pattern.
int monthOf(const QString &word)
{
    const QString w = word.toLower();
    static const std::vector<std::pair<QStringList, int>> stems = {
        {{QStringLiteral("jan"), QStringLiteral("янв")}, 1},
        {{QStringLiteral("feb"), QStringLiteral("fév"), QStringLiteral("fev"), QStringLiteral("фев")}, 2},
        {{QStringLiteral("mar"), QStringLiteral("мар")}, 3},
        {{QStringLiteral("apr"), QStringLiteral("avr"), QStringLiteral("апр")}, 4},
        {{QStringLiteral("may"), QStringLiteral("mai"), QStringLiteral("мая")}, 5},
        {{QStringLiteral("juil"), QStringLiteral("jul"), QStringLiteral("июл")}, 7},
        {{QStringLiteral("jun"), QStringLiteral("juin"), QStringLiteral("июн")}, 6},
        {{QStringLiteral("aug"), QStringLiteral("aoû"), QStringLiteral("aou"), QStringLiteral("авг")}, 8},
        {{QStringLiteral("sep"), QStringLiteral("сен")}, 9},
        {{QStringLiteral("oct"), QStringLiteral("окт")}, 10},
        {{QStringLiteral("nov"), QStringLiteral("ноя")}, 11},
        {{QStringLiteral("dec"), QStringLiteral("déc"), QStringLiteral("дек")}, 12},
    };
    for (const auto &[prefixes, month] : stems) {
        for (const QString &prefix : prefixes) {
            if (w.startsWith(prefix))
                return month;
        }
    }
    return 0;
}

/// The hour of a part-of-day word of a phrase: the parser's fixed hours.
int partOfDayOf(const QString &word)
{
    const QString w = word.toLower();
    if (w.startsWith(u"morn") || w.startsWith(u"утр") || w.startsWith(u"mat"))
        return 6;
    if (w.startsWith(u"after") || w.startsWith(u"apr"))
        return 15;
    if (w.startsWith(u"even") || w.startsWith(u"вечер") || w.startsWith(u"soir"))
        return 20;
    // This 0 is an hour, midnight, and not the "no match" that 0 means in weekdayOf() and
    // monthOf().
    return 0; // night, ночь, nuit
}

using Build = std::function<std::optional<RecurrencePhrase>(const QRegularExpressionMatch &)>;

// One kind of phrase. The gate is tested against a lower-cased copy of the line, the pattern
// against the line itself. Each wording the pattern accepts must contain a gate word, or it is
// never tried, and must also hold a PhraseGate word: "каждые полчаса" passes that first check by
// "кажд" and its family's gate by "полчаса".
struct Family
{
    /// Words one of which the phrase holds: the pattern runs only on a line
    /// that has one (folded text, a bit test for most lines).
    detail::WordSearch::Words gate;
    EcmaRegex pattern;
    // May return nothing although the pattern matched, as for "every 45th"; the search then goes
    // on to the family's next match.
    Build build;
};

// The words have to be in lower case, since they are looked up in the lower-cased line. They are
// read as UTF-8 because many hold Cyrillic or accented letters.
detail::WordSearch::Words gate(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *word : words)
        list << QString::fromUtf8(word);
    return detail::WordSearch::Words(list);
}

// Sets only the span and the frequency; whatever a builder does not add keeps its default. The end
// is one past the last matched character.
RecurrencePhrase phraseOf(const QRegularExpressionMatch &m, RecurrenceFrequency frequency)
{
    RecurrencePhrase phrase;
    phrase.start = m.capturedStart(0);
    phrase.end = m.capturedEnd(0);
    phrase.rule.frequency = frequency;
    return phrase;
}

// Checks the range 1 to 31 without looking at the month, so the day of "every 31 february" passes
// here while that of "every 45th" does not.
std::optional<int> dayOfMonth(const QString &digits)
{
    bool ok = false;
    const int day = digits.toInt(&ok);
    if (!ok || day < 1 || day > 31)
        return std::nullopt;
    return day;
}

/// A weekly series on the weekdays listed in the first group.
std::optional<RecurrencePhrase> weeklyOn(const QRegularExpressionMatch &m)
{
    // Reads the list from group 1, so a pattern paired with this builder must not capture anything
    // before its weekday list.
    RecurrencePhrase phrase = phraseOf(m, RecurrenceFrequency::weekly);
    phrase.rule.byDay = weekdaysOf(m.captured(1));
    return phrase;
}

/// "every N units" and its single-unit and "every other" forms; a weekly
/// one may name its weekdays ("every 2 weeks on friday").
std::optional<RecurrencePhrase> everyUnits(const QRegularExpressionMatch &m, std::optional<int> interval,
                                           const QString &unit, int daysGroup)
{
    const std::optional<RecurrenceFrequency> frequency = frequencyOfUnit(unit);
    // The interval is missing when numberOf() refused its digits. The test asks whether there is a
    // value, not whether that value is zero.
    if (!frequency || !interval)
        return std::nullopt;
    RecurrencePhrase phrase = phraseOf(m, *frequency);
    phrase.rule.interval = *interval;
    // A daysGroup of 0 says that the pattern has no weekday tail. A tail that is in the pattern
    // but took no part in the match has a start of -1.
    if (daysGroup > 0 && m.capturedStart(daysGroup) >= 0) {
        // "every 2 weeks on friday" keeps its tail: weekly, interval 2, weekday 5. In "every day
        // on friday" the rule is daily, so the phrase is cut back to the start of group daysGroup
        // - 1, the " on " before the list, and "on friday" stays in the line. The connector's
        // group must therefore come directly before the list's.
        if (*frequency == RecurrenceFrequency::weekly)
            phrase.rule.byDay = weekdaysOf(m.captured(daysGroup));
        else
            phrase.end = m.capturedStart(daysGroup - 1); // the weekdays stay for the date spans
    }
    return phrase;
}

// The builders stay in a static table after the local variables here are gone, so they capture
// either nothing or group numbers by value. The order of the families matters only when two of
// them yield the same span: the earlier one is then kept.
const std::vector<Family> &families()
{
    const QString every = QStringLiteral(R"((?:every|each|кажд(?:ый|ую|ое|ые|ого)|tous\s+les|toutes\s+les|chaque))");
    const QString nWord = QStringLiteral("(") + numberWords() + QStringLiteral(")");
    // Adds two groups, the connector and the list. After a unit alone they are groups 2 and 3,
    // after a number and a unit 3 and 4; the last argument of everyUnits() has to follow that
    // count.
    const QString weekTail =
        QStringLiteral("(?:(\\s+(?:on|в|во|le|les)\\s+)") + weekdayList(weekdayWord()) + QStringLiteral(")?");
    static const std::vector<Family> all = [&] {
        std::vector<Family> f;
        // Every day / week / month / year / hour (and "every 2 weeks on friday").
        f.push_back(
            {gate({"every", "each", "кажд", "tous", "toutes", "chaque"}),
             EcmaRegex(B + every + S + QStringLiteral("(") + unitWord() + QStringLiteral(")") + E + weekTail, ciu),
             [](const QRegularExpressionMatch &m) { return everyUnits(m, 1, m.captured(1), 3); }});
        f.push_back({gate({"daily", "weekly", "monthly", "yearly", "annually", "hourly", "ежедн", "еженед", "ежемес",
                           "ежегод", "ежечас", "quotidien", "hebdo", "mensuel", "annuel"}),
                     EcmaRegex(B
                                   + QStringLiteral(
                                       "(daily|weekly|monthly|yearly|annually|hourly|ежедневно|еженедельно|ежемесячно|"
                                       "ежегодно|ежечасно|quotidiennement|hebdomadairement|mensuellement|annuellement)")
                                   + E,
                               ciu),
                     [](const QRegularExpressionMatch &m) -> std::optional<RecurrencePhrase> {
                         const QString w = m.captured(1).toLower();
                         const auto is = [&w](std::initializer_list<const char16_t *> stems) {
                             for (const char16_t *stem : stems) {
                                 if (w.startsWith(QStringView(stem)))
                                     return true;
                             }
                             return false;
                         };
                         if (is({u"daily", u"ежедн", u"quot"}))
                             return phraseOf(m, RecurrenceFrequency::daily);
                         if (is({u"week", u"еженед", u"hebdo"}))
                             return phraseOf(m, RecurrenceFrequency::weekly);
                         if (is({u"month", u"ежемес", u"mens"}))
                             return phraseOf(m, RecurrenceFrequency::monthly);
                         if (is({u"hour", u"ежечас"}))
                             return phraseOf(m, RecurrenceFrequency::hourly);
                         // What remains is "yearly", "annually", "ежегодно" and "annuellement". A
                         // word added to the pattern without a test above would end up here as
                         // well.
                         return phraseOf(m, RecurrenceFrequency::yearly);
                     }});
        // Every N units, every other week, once in two weeks.
        f.push_back({gate({"every", "each", "кажд", "tous", "toutes", "chaque"}),
                     EcmaRegex(B + every + S + nWord + S + QStringLiteral("(") + unitWord() + QStringLiteral(")") + E
                                   + weekTail,
                               ciu),
                     [](const QRegularExpressionMatch &m) {
                         // For "toutes les deux semaines" group 1 is "deux", read as 2, and group
                         // 2 is "semaines", which gives a weekly rule with interval 2.
                         return everyUnits(m, numberOf(m.captured(1)), m.captured(2), 4);
                     }});
        // "other" is not a number word, so the interval is fixed at 2 and the groups move down by
        // one: the unit is group 1 and the weekday list group 3.
        f.push_back({gate({"every", "each"}),
                     EcmaRegex(B + QStringLiteral("(?:every|each)\\s+other\\s+(") + unitWord() + QStringLiteral(")") + E
                                   + weekTail,
                               ciu),
                     [](const QRegularExpressionMatch &m) { return everyUnits(m, 2, m.captured(1), 3); }});
        f.push_back({gate({"раз в"}),
                     EcmaRegex(B + QStringLiteral("раз\\s+в\\s+(?:(") + numberWords() + QStringLiteral(")\\s+)?(")
                                   + unitWord() + QStringLiteral(")") + E,
                               ciu),
                     [](const QRegularExpressionMatch &m) {
                         // "раз в неделю" names no number and means an interval of 1. That has to
                         // be decided before numberOf(), which returns nothing for an empty string
                         // and would make everyUnits() refuse the phrase.
                         const std::optional<int> n = m.capturedStart(1) >= 0 ? numberOf(m.captured(1)) : 1;
                         return everyUnits(m, n, m.captured(2), 0);
                     }});
        // "tous les six mois" also matches the number family above with the same span. Both give a
        // monthly rule with interval 6, so it makes no difference which one is kept.
        f.push_back(
            {gate({"полгода", "six mois", "half year"}),
             EcmaRegex(B + QStringLiteral("(?:раз\\s+в\\s+полгода|tous\\s+les\\s+six\\s+mois|every\\s+half\\s+year)")
                           + E,
                       ciu),
             [](const QRegularExpressionMatch &m) { return everyUnits(m, 6, QStringLiteral("month"), 0); }});
        // The interval is a whole number of units, so half an hour has to be counted in minutes:
        // 30 of them.
        f.push_back(
            {gate({"полчаса", "half", "demi-heure"}),
             EcmaRegex(
                 B
                     + QStringLiteral(
                         "(?:кажд(?:ые|ый)\\s+полчаса|every\\s+half\\s+(?:an\\s+)?hour|toutes\\s+les\\s+demi-heures)")
                     + E,
                 ciu),
             [](const QRegularExpressionMatch &m) { return everyUnits(m, 30, QStringLiteral("minute"), 0); }});
        // The unit comes before the number here, so the groups are passed in reverse: "un jour sur
        // deux" has "jour" in group 1 and "deux" in group 2, which makes a daily rule with
        // interval 2.
        f.push_back({gate({"jour sur", "jours sur", "semaine sur", "mois sur", "an sur", "année sur"}),
                     EcmaRegex(B + QStringLiteral("une?\\s+(") + unitWord() + QStringLiteral(")\\s+sur\\s+(")
                                   + numberWords() + QStringLiteral(")") + E,
                               ciu),
                     [](const QRegularExpressionMatch &m) {
                         return everyUnits(m, numberOf(m.captured(2)), m.captured(1), 0);
                     }});
        // Parts of day.
        f.push_back(
            {gate({"every", "each", "кажд", "tous", "toutes", "chaque"}),
             EcmaRegex(B
                           + QStringLiteral(
                               "(?:every|each|кажд(?:ое|ый|ую)|tous\\s+les|chaque)\\s+(mornings?|afternoons?|evenings?|"
                               "nights?|утро|вечер|ночь|matins?|soirs?|nuits?|apr[eè]s-midi)")
                           + E,
                       ciu),
             [](const QRegularExpressionMatch &m) {
                 // The hour travels beside the rule, not in it: "every evening" becomes a plain
                 // daily rule with partOfDayHour 20.
                 RecurrencePhrase phrase = phraseOf(m, RecurrenceFrequency::daily);
                 phrase.partOfDayHour = partOfDayOf(m.captured(1));
                 return std::optional(phrase);
             }});
        // Workdays and weekends.
        f.push_back(
            {gate(
                 {"weekday", "week day", "workday", "work day", "business day", "будн", "рабоч", "en semaine", "ouvr"}),
             EcmaRegex(B
                           + QStringLiteral(
                               "(?:(?:every|each|on)\\s+(?:week\\s*days?|work\\s*days?|business\\s+days?)|weekdays|"
                               "по\\s+будням|в\\s+будни|в\\s+будние\\s+дни|по\\s+рабочим\\s+дням|"
                               "кажд(?:ый|ое)\\s+будн(?:ий|ее)(?:\\s+день)?|кажд(?:ый|ое)\\s+рабоч(?:ий|ее)\\s+день|"
                               "en\\s+semaine|(?:tous\\s+les|chaque)\\s+jours?\\s+ouvr(?:és?|ables?))")
                           + E,
                       ciu),
             [](const QRegularExpressionMatch &m) {
                 // "в будни" comes before "в будние дни" among the alternatives; on the longer
                 // wording the word edge fails after "будни", because "е" follows, and the matcher
                 // moves on to the right one.
                 RecurrencePhrase phrase = phraseOf(m, RecurrenceFrequency::weekly);
                 phrase.rule.byDay = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
                 return std::optional(phrase);
             }});
        f.push_back({gate({"weekend", "выходн", "week-end"}),
                     EcmaRegex(B
                                   + QStringLiteral(
                                       "(?:(?:every|each|on)\\s+weekends?|weekends|по\\s+выходным|кажд(?:ые|ый|ую)\\s+"
                                       "выходн(?:ые|ой)|(?:le|les|tous\\s+les|chaque)\\s+week-?ends?)")
                                   + E,
                               ciu),
                     [](const QRegularExpressionMatch &m) {
                         RecurrencePhrase phrase = phraseOf(m, RecurrenceFrequency::weekly);
                         phrase.rule.byDay = {{0, 6}, {0, 7}};
                         return std::optional(phrase);
                     }});
        // Given weekdays: any form after "every", plurals alone or after
        // "on" / "по" / "les" (a singular there is one day, not a series).
        f.push_back({gate({"every", "each", "кажд", "tous", "toutes", "chaque"}),
                     EcmaRegex(B + every + S + weekdayList(weekdayWord()), ciu), weeklyOn});
        // "on" may be missing, but when it is there it belongs to the match, so it falls within
        // the phrase's span along with the weekdays.
        f.push_back({gate({"mondays", "tuesdays", "wednesdays", "thursdays", "fridays", "saturdays", "sundays"}),
                     EcmaRegex(B + QStringLiteral("(?:on\\s+)?")
                                   + weekdayList(QStringLiteral(
                                       "(?:mondays|tuesdays|wednesdays|thursdays|fridays|saturdays|sundays)")),
                               ciu),
                     weeklyOn});
        // The two-letter forms count only after "по", which is why the gate lists "по пн" and not
        // "пн" alone.
        f.push_back({gate({"понедельникам", "вторникам", "средам", "четвергам", "пятницам", "субботам", "воскресеньям",
                           "по пн", "по вт", "по ср", "по чт", "по пт", "по сб", "по вс"}),
                     EcmaRegex(B + QStringLiteral("по\\s+")
                                   + weekdayList(QStringLiteral("(?:понедельникам|вторникам|средам|четвергам|пятницам|"
                                                                "субботам|воскресеньям|пн|вт|ср|чт|пт|сб|вс)")),
                               ciu),
                     weeklyOn});
        // "tous les lundis" matches here from "les" on, but the weekday family above matches it
        // from "tous". That start lies further left and wins, so "tous" is not left behind in the
        // line.
        f.push_back({gate({"lundis", "mardis", "mercredis", "jeudis", "vendredis", "samedis", "dimanches"}),
                     EcmaRegex(B + QStringLiteral("les\\s+")
                                   + weekdayList(QStringLiteral(
                                       "(?:lundis|mardis|mercredis|jeudis|vendredis|samedis|dimanches)")),
                               ciu),
                     weeklyOn});
        // A day of the month.
        const QString suffix = QStringLiteral(R"((?:st|nd|rd|th|er|-?е|-?го|-?ое)?)");
        // Makes a builder for a pattern that holds the day number in the given group. A number
        // outside 1 to 31 gives no phrase at all, not a monthly rule without a day.
        const auto monthDay = [](int group) {
            return [group](const QRegularExpressionMatch &m) -> std::optional<RecurrencePhrase> {
                const std::optional<int> day = dayOfMonth(m.captured(group));
                if (!day)
                    return std::nullopt;
                RecurrencePhrase phrase = phraseOf(m, RecurrenceFrequency::monthly);
                phrase.rule.byMonthDay = *day;
                return phrase;
            };
        };
        // The ending is required, so "every 5" is not read as a day. The lookahead refuses a month
        // name after the number: "every 1st of march" is a yearly date and is left to the families
        // further down.
        f.push_back({gate({"every", "each"}),
                     EcmaRegex(B + QStringLiteral("(?:every|each)\\s+(\\d{1,2})(?:st|nd|rd|th)") + E
                                   + QStringLiteral("(?:\\s+of\\s+(?:the|every|each)\\s+month)?(?!\\s+(?:of\\s+)?")
                                   + monthWord() + QStringLiteral(")"),
                               ciu),
                     monthDay(1)});
        f.push_back({gate({"of every", "of each"}),
                     EcmaRegex(B + QStringLiteral("(?:on\\s+)?the\\s+(\\d{1,2})") + suffix
                                   + QStringLiteral("\\s+of\\s+(?:every|each)\\s+month") + E,
                               ciu),
                     monthDay(1)});
        // "every month on the 15th" starts where the plain "every month" does. The longer span
        // wins, so the day is not lost to the simpler rule.
        f.push_back({gate({"every", "each", "monthly"}),
                     EcmaRegex(B + QStringLiteral("(?:(?:every|each)\\s+month|monthly)\\s+on\\s+the\\s+(\\d{1,2})")
                                   + suffix + E,
                               ciu),
                     monthDay(1)});
        f.push_back({gate({"кажд"}),
                     EcmaRegex(B + QStringLiteral("кажд(?:ое|ый|ого)\\s+(\\d{1,2})") + suffix
                                   + QStringLiteral("\\s+числ[оа]") + E,
                               ciu),
                     monthDay(1)});
        // "5 числа" alone names a single date; "каждого" or "ежемесячно" has to follow to make it
        // a series.
        f.push_back({gate({"числа"}),
                     EcmaRegex(B + QStringLiteral("(\\d{1,2})") + suffix
                                   + QStringLiteral("\\s+числа\\s+(?:каждого|ежемесячно)(?:\\s+месяца)?") + E,
                               ciu),
                     monthDay(1)});
        // "числа" may be absent, so the number in "ежемесячно 5" is already taken as the day of
        // the month.
        f.push_back({gate({"кажд", "ежемес"}),
                     EcmaRegex(B + QStringLiteral("(?:кажд(?:ый)\\s+месяц|ежемесячно)\\s+(\\d{1,2})") + suffix
                                   + QStringLiteral("(?:\\s+числа)?") + E,
                               ciu),
                     monthDay(1)});
        f.push_back({gate({"chaque"}),
                     EcmaRegex(B + QStringLiteral("le\\s+(\\d{1,2})(?:er)?\\s+de\\s+chaque\\s+mois") + E, ciu),
                     monthDay(1)});
        // "du mois" is what makes the number a day of the month: "tous les 5 jours" is an interval
        // and "tous les 5 mai" a yearly date.
        f.push_back({gate({"tous"}),
                     EcmaRegex(B + QStringLiteral("tous\\s+les\\s+(\\d{1,2})(?:er)?\\s+du\\s+mois") + E, ciu),
                     monthDay(1)});
        f.push_back(
            {gate({"chaque", "tous", "mensuel"}),
             EcmaRegex(
                 B + QStringLiteral("(?:chaque\\s+mois|tous\\s+les\\s+mois|mensuellement)\\s+le\\s+(\\d{1,2})(?:er)?")
                     + E,
                 ciu),
             monthDay(1)});
        // The last day of the month.
        f.push_back({gate({"last day", "последний день", "dernier jour"}),
                     EcmaRegex(B
                                   + QStringLiteral(
                                       "(?:(?:every|each)\\s+last\\s+day\\s+of\\s+(?:the\\s+|every\\s+|each\\s+)?month|"
                                       "(?:on\\s+)?the\\s+last\\s+day\\s+of\\s+(?:every|each)\\s+month|"
                                       "(?:в|кажд(?:ый))\\s+последний\\s+день\\s+(?:каждого\\s+)?месяца|"
                                       "(?:le|chaque)\\s+dernier\\s+jour\\s+(?:du|de\\s+chaque)\\s+mois)")
                                   + E,
                               ciu),
                     [](const QRegularExpressionMatch &m) {
                         RecurrencePhrase phrase = phraseOf(m, RecurrenceFrequency::monthly);
                         // -1 stands for the last day whatever the length of the month, where a
                         // fixed 31 would not fit the shorter ones. dayOfMonth() cannot produce
                         // it, so a typed number never takes this meaning.
                         phrase.rule.byMonthDay = -1;
                         return std::optional(phrase);
                     }});
        // The nth or last weekday of the month.
        const auto nthWeekday = [](const QRegularExpressionMatch &m) {
            RecurrencePhrase phrase = phraseOf(m, RecurrenceFrequency::monthly);
            // The ordinal comes first, then the weekday: "chaque dernier vendredi du mois" gives
            // -1 and 5, "every first monday" gives 1 and 1.
            phrase.rule.byDay = {{ordinalOf(m.captured(1)), weekdayOf(m.captured(2))}};
            return std::optional(phrase);
        };
        const QString wd = QStringLiteral("(") + weekdayWord() + QStringLiteral(")") + E;
        // The month part is optional, so "every second tuesday" means the second Tuesday of each
        // month (2 and 2) and not every other week.
        f.push_back(
            {gate({"every", "each", "кажд", "chaque"}),
             EcmaRegex(B + QStringLiteral("(?:every|each|кажд(?:ый|ую|ое)|chaque)\\s+(") + ordinalWord()
                           + QStringLiteral(")\\s+") + wd
                           + QStringLiteral(
                               "(?:\\s+(?:of\\s+(?:the|every|each)\\s+month|(?:каждого\\s+)?месяца|du\\s+mois))?"),
                       ciu),
             nthWeekday});
        // With no "every" in front, the month part is required and has to say that it repeats.
        // "the first monday of the month" is a single date and does not match.
        f.push_back(
            {gate({"of every", "of each", "каждого"}),
             EcmaRegex(B + QStringLiteral("(?:(?:on\\s+)?the|в|во)\\s+(") + ordinalWord() + QStringLiteral(")\\s+") + wd
                           + QStringLiteral("\\s+(?:of\\s+(?:every|each)\\s+month|каждого\\s+месяца)") + E,
                       ciu),
             nthWeekday});
        f.push_back({gate({"du mois", "de chaque"}),
                     EcmaRegex(B + QStringLiteral("(?:le|la|chaque)\\s+(") + ordinalWord() + QStringLiteral(")\\s+")
                                   + wd + QStringLiteral("\\s+(?:du|de\\s+chaque)\\s+mois") + E,
                               ciu),
                     nthWeekday});
        // A date every year.
        const auto yearly = [](int dayGroup, int monthGroup) {
            // Both captured parts must be usable: a day outside 1 to 31 or an unknown month gives
            // no phrase. The group numbers are parameters because the two patterns below hold day
            // and month in opposite order.
            return [dayGroup, monthGroup](const QRegularExpressionMatch &m) -> std::optional<RecurrencePhrase> {
                const std::optional<int> day = dayOfMonth(m.captured(dayGroup));
                const int month = monthOf(m.captured(monthGroup));
                if (!day || month == 0)
                    return std::nullopt;
                RecurrencePhrase phrase = phraseOf(m, RecurrenceFrequency::yearly);
                phrase.rule.byMonth = month;
                phrase.rule.byMonthDay = *day;
                return phrase;
            };
        };
        // "every" stands before "every year on". For "every year on 5 march" the short form is
        // tried first, finds "year" where the digits should be, and the matcher goes on to the
        // longer one.
        const QString yearWords = QStringLiteral(
            R"((?:every|each|кажд(?:ое|ый|ого)|tous\s+les|chaque|(?:every|each)\s+year\s+on(?:\s+the)?|yearly\s+on(?:\s+the)?|annually\s+on(?:\s+the)?|кажд(?:ый)\s+год|ежегодно|tous\s+les\s+ans\s+le|chaque\s+ann[ée]e\s+le|chaque\s+an\s+le))");
        const QString mw = QStringLiteral("(") + monthWord() + QStringLiteral(")") + E;
        f.push_back({gate({"every", "each", "кажд", "tous", "toutes", "chaque", "yearly", "annually", "ежегод"}),
                     EcmaRegex(B + yearWords + QStringLiteral("\\s+(\\d{1,2})") + suffix
                                   + QStringLiteral("\\s+(?:of\\s+)?") + mw,
                               ciu),
                     yearly(1, 2)});
        // The month comes first here: "every march 1" has "march" in group 1 and "1" in group 2,
        // hence the swapped arguments.
        f.push_back({gate({"every", "each", "кажд", "tous", "toutes", "chaque", "yearly", "annually", "ежегод"}),
                     EcmaRegex(B + yearWords + QStringLiteral("\\s+") + mw
                                   + QStringLiteral("\\s+(?:the\\s+)?(\\d{1,2})") + suffix + E,
                               ciu),
                     yearly(2, 1)});
        return f;
    }();
    return all;
}

/// Words one of which every phrase holds; a line without any is not looked
/// at further.
/// A letter in lower case, quickly for the Latin and Cyrillic letters
/// the phrases are made of.
char16_t folded(char16_t c)
{
    // In the basic Latin and the А to Я ranges a small letter lies 0x20 above its capital, so an
    // addition is enough. Ё and accented capitals such as É lie outside both ranges and take the
    // slower call at the end.
    if (c >= u'A' && c <= u'Z')
        return c + 0x20;
    if (c >= u'А' && c <= u'Я')
        return c + 0x20;
    if (c < 0x80 || (c >= u'а' && c <= u'я'))
        return c;
    return QChar::toLower(c);
}

bool isWordCharacter(char16_t c)
{
    // Each subtraction wraps around in 16 bits, so one comparison checks both ends of a range. "A"
    // becomes 0x61 and gives 0, which is below 26; "@" becomes 0x60 and gives 0xFFFF, which is
    // not.
    if (c < 0x80)
        return char16_t((c | 0x20) - u'a') < 26 || char16_t(c - u'0') < 10;
    if (c >= 0x0400 && c <= 0x04FF)
        return true; // Cyrillic
    return QChar::isLetter(c);
}

/// Answers "could this line hold a recurrence phrase?" at the cost of one
/// look at the first two letters of each word: every phrase holds one of
/// these words at the start of a word of the line. No copy of the line is
/// made, so a line without any costs next to nothing.
class PhraseGate
{
public:
    PhraseGate()
    {
        // Each entry must be in lower case, have at least two characters and stand at the start of
        // a word in the wordings it covers. A family whose wordings hold none of these words is
        // never reached, whatever its own gate says.
        for (const char *word :
             {"every",     "each",      "daily",      "weekly",    "monthly",   "yearly",         "annually",
              "hourly",    "weekday",   "week day",   "workday",   "work day",  "business day",   "weekend",
              "mondays",   "tuesdays",  "wednesdays", "thursdays", "fridays",   "saturdays",      "sundays",
              "last day",  "кажд",      "ежедн",      "еженед",    "ежемес",    "ежегод",         "ежечас",
              "будн",      "выходн",    "рабоч",      "раз в",     "числа",     "последний день", "понедельникам",
              "вторникам", "средам",    "четвергам",  "пятницам",  "субботам",  "воскресеньям",   "по пн",
              "по вт",     "по ср",     "по чт",      "по пт",     "по сб",     "по вс",          "tous",
              "toutes",    "chaque",    "quotidien",  "hebdo",     "mensuel",   "annuel",         "en semaine",
              "ouvr",      "week-end",  "lundis",     "mardis",    "mercredis", "jeudis",         "vendredis",
              "samedis",   "dimanches", "du mois",    "de chaque", "jour sur",  "jours sur",      "semaine sur",
              "mois sur",  "an sur",    "année sur"}) {
            const QString w = QString::fromUtf8(word);
            const char32_t pair = (char32_t(w.at(0).unicode()) << 16) | w.at(1).unicode();
            // A set bit only means "perhaps": "ev" and "ov" both leave 0x076, which is 118, after
            // the division by 4096. The map decides; the bits just spare most other pairs the
            // lookup.
            _pairs.set(pair % _pairs.size());
            _words[pair].push_back(std::u16string(reinterpret_cast<const char16_t *>(w.utf16()), size_t(w.size())));
        }
    }

    bool mayMatch(const QString &text) const
    {
        const auto *t = reinterpret_cast<const char16_t *>(text.utf16());
        const size_t n = size_t(text.size());
        // An entry has at least two letters, so the last character cannot begin one. A line of one
        // character or none skips the loop and gives false.
        for (size_t i = 0; i + 1 < n; ++i) {
            // Only word starts count: the "each" in "beach" is passed over because "b" stands
            // before it.
            if (i > 0 && isWordCharacter(t[i - 1]))
                continue;
            const char32_t pair = (char32_t(folded(t[i])) << 16) | folded(t[i + 1]);
            if (!_pairs[pair % _pairs.size()])
                continue;
            const auto it = _words.find(pair);
            if (it == _words.end())
                continue;
            for (const std::u16string &word : it->second) {
                // Keeps the comparison below from running past the end of the line.
                if (word.size() > n - i)
                    continue;
                // The first two letters are the key under which the entry was found, so they are
                // already known to be equal.
                size_t k = 2;
                while (k < word.size() && folded(t[i + k]) == word[k])
                    ++k;
                // The word in the line may go on after the entry, so "кажд" admits "каждую" and
                // "weekday" admits "weekdays". A true answer only opens the full search, which can
                // still find nothing.
                if (k == word.size())
                    return true;
            }
        }
        return false;
    }

private:
    // Filled in the constructor and only read afterwards. A pair in _words must have its bit set
    // here, or mayMatch() would pass over its entries.
    std::bitset<4096> _pairs;
    std::unordered_map<char32_t, std::vector<std::u16string>> _words;
};

} // namespace

// Returns the leftmost phrase, then the longest, with positions that count in the text as it was
// passed in. Nothing comes back when no family both matches and accepts its numbers.
std::optional<RecurrencePhrase> _findRecurrencePhrase(const QString &text)
{
    static const PhraseGate gate;
    if (!gate.mayMatch(text))
        return std::nullopt;
    // The lower-cased copy serves only the gate words. The patterns run on the text itself, so the
    // spans they report can be cut out of it directly.
    const QString lower = text.toLower();
    const detail::WordSearch words(lower);
    std::optional<RecurrencePhrase> best;
    for (const Family &family : families()) {
        if (!words.containsAny(family.gate))
            continue;
        QRegularExpressionMatchIterator it = family.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Matches come from left to right, so once one starts to the right of the best phrase
            // this family can offer nothing better. An equal start is still built, because its
            // phrase may be longer.
            if (best && m.capturedStart(0) > best->start)
                break;
            const std::optional<RecurrencePhrase> phrase = family.build(m);
            if (!phrase)
                continue;
            // "every week day" gives both "every week" and the workday phrase from the same start,
            // and the longer one is right. The ends compared are those the builders set, so
            // weekdays that everyUnits() gave back do not count towards the length.
            if (!best || phrase->start < best->start || (phrase->start == best->start && phrase->end > best->end))
                best = phrase;
            // Later matches of this family start further right, so they cannot beat the phrase
            // just built, nor the best one it lost to.
            break;
        }
    }
    return best;
}

std::optional<detail::RecurrenceCount> _findRecurrenceCount(const QString &text)
{
    static const EcmaRegex re(B + QStringLiteral("(") + numberWords() + QStringLiteral(")\\s+(?:times|раза?|fois)") + E,
                              ciu);
    // Only the first count in the text is looked at. When its digits are too long for numberOf()
    // the result is nothing, even if another count follows.
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<int> n = numberOf(m.captured(1));
    if (!n)
        return std::nullopt;
    return detail::RecurrenceCount{m.capturedStart(0), m.capturedEnd(0), *n};
}

// Takes the text in front of a date and returns how many characters at its end belong to an
// "until" word, trailing spaces included, so that it can be cut out along with the date. "pay rent
// until " gives 6; 0 means that no such word stands there.
qsizetype _untilWordBefore(QStringView text)
{
    // The `$` ties the word to the end of the text, so an "until" earlier in the line is not
    // taken. "jusqu" is accepted with a straight or a curly apostrophe.
    static const EcmaRegex re(
        B + QStringLiteral(R"((?:until|till|through|до|по|jusqu['’](?:au|à|a)(?:\s+l[ea])?)\s*$)"), ciu);
    const QRegularExpressionMatch m = re.match(text.toString());
    return m.hasMatch() ? m.capturedLength(0) : 0;
}

// The counterpart of _untilWordBefore() for the start of a series, with the same way of counting:
// "starting on " gives 12.
qsizetype _startingWordBefore(QStringView text)
{
    static const EcmaRegex re(
        B
            + QStringLiteral(
                R"((?:starting(?:\s+on|\s+from)?|from|beginning|начиная\s+со?|со?|à\s+partir\s+du|à\s+partir\s+de|dès\s+le|dès)\s*$)"),
        ciu);
    // The search goes from left to right, so "начиная с " is found from its first word and gives
    // 10, although "с" alone would match too.
    const QRegularExpressionMatch m = re.match(text.toString());
    return m.hasMatch() ? m.capturedLength(0) : 0;
}

} // namespace korvanta
