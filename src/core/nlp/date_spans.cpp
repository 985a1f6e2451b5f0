/*
 * Finds the stretches of Russian, English and French text that name a moment and resolves them
 * against one local "now". The entry function builds a finder for a single call; the finder runs
 * its pattern families over the text in turn, and their matches become candidates that compete
 * with overlapping spans already stored. Clock times come after the families because they look for
 * a stored span to join, and the sort into text order comes last. Weekday, month-day and month
 * arithmetic sit in free functions that take their "now" or start moment as an argument and share
 * no state with the finder.
 */
#include "nlp/date_spans.h"

#include "nlp/clock_time.h"
#include "nlp/ecma_regex.h"
#include "nlp/local_calendar.h"
#include "nlp/text_traits.h"

#include <QHash>

#include <algorithm>
#include <string_view>

namespace korvanta {

using detail::SpanMatch;
using detail::TimeComponent;
using namespace Qt::StringLiterals;

namespace {

// Patterns whose source holds Cyrillic or accented letters take `ciu`; keep to that when adding
// one.
constexpr auto ci = EcmaRegex::ignoreCase;
constexpr auto ciu = EcmaRegex::ignoreCase | EcmaRegex::unicode;

using NameTable = QList<std::pair<QString, int>>;

// Lower-case keys; looked up after lower-casing the matched word.
const NameTable &monthsRu()
{
    // The name tables have three users: `alternation` builds the pattern from the keys, `gateOf`
    // derives the quick text check from them, and `lookup` turns the matched word back into its
    // number. A spelling added here reaches all three. Keys are joined into the pattern unescaped,
    // so they must hold no regex metacharacters.
    static const NameTable t = {
        {"января", 1},   {"январь", 1},   {"январе", 1},   {"янв", 1},      {"февраля", 2},  {"февраль", 2},
        {"феврале", 2},  {"фев", 2},      {"марта", 3},    {"март", 3},     {"марте", 3},    {"мар", 3},
        {"апреля", 4},   {"апрель", 4},   {"апреле", 4},   {"апр", 4},      {"мая", 5},      {"май", 5},
        {"мае", 5},      {"июня", 6},     {"июнь", 6},     {"июне", 6},     {"июн", 6},      {"июля", 7},
        {"июль", 7},     {"июле", 7},     {"июл", 7},      {"августа", 8},  {"август", 8},   {"августе", 8},
        {"авг", 8},      {"сентября", 9}, {"сентябрь", 9}, {"сентябре", 9}, {"сент", 9},     {"сен", 9},
        {"октября", 10}, {"октябрь", 10}, {"октябре", 10}, {"окт", 10},     {"ноября", 11},  {"ноябрь", 11},
        {"ноябре", 11},  {"нояб", 11},    {"ноя", 11},     {"декабря", 12}, {"декабрь", 12}, {"декабре", 12},
        {"дек", 12},
    };
    return t;
}

const NameTable &monthsEn()
{
    // "sept", "oct", "nov" and "dec" are French keys too, with the same numbers. "5 sept"
    // therefore matches in both languages at equal length, and the English candidate, stored
    // first, stays.
    static const NameTable t = {
        {"january", 1},  {"jan", 1},    {"february", 2},  {"feb", 2},       {"march", 3},     {"mar", 3},
        {"april", 4},    {"apr", 4},    {"may", 5},       {"june", 6},      {"jun", 6},       {"july", 7},
        {"jul", 7},      {"august", 8}, {"aug", 8},       {"september", 9}, {"sept", 9},      {"sep", 9},
        {"october", 10}, {"oct", 10},   {"november", 11}, {"nov", 11},      {"december", 12}, {"dec", 12},
    };
    return t;
}

const NameTable &monthsFr()
{
    // Matching folds case but not accents, so "fevrier" and "aout" need entries of their own
    // beside "février" and "août".
    static const NameTable t = {
        {"janvier", 1},   {"janv", 1},      {"février", 2},   {"fevrier", 2}, {"févr", 2},
        {"fevr", 2},      {"mars", 3},      {"avril", 4},     {"avr", 4},     {"mai", 5},
        {"juin", 6},      {"juillet", 7},   {"juil", 7},      {"août", 8},    {"aout", 8},
        {"septembre", 9}, {"sept", 9},      {"octobre", 10},  {"oct", 10},    {"novembre", 11},
        {"nov", 11},      {"décembre", 12}, {"decembre", 12}, {"déc", 12},    {"dec", 12},
    };
    return t;
}

const NameTable &weekdaysRu()
{
    // Numbers run from 1 for Monday to 7 for Sunday, as in Qt's `dayOfWeek`, from which
    // `resolveWeekday` computes the distance. "среду", "пятницу" and "субботу" are the forms used
    // after "в".
    static const NameTable t = {
        {"понедельник", 1}, {"пн", 1},      {"вторник", 2}, {"вт", 2},          {"среду", 3},   {"среда", 3},
        {"ср", 3},          {"четверг", 4}, {"чт", 4},      {"пятницу", 5},     {"пятница", 5}, {"пт", 5},
        {"субботу", 6},     {"суббота", 6}, {"сб", 6},      {"воскресенье", 7}, {"вс", 7},
    };
    return t;
}

const NameTable &weekdaysEn()
{
    static const NameTable t = {
        {"monday", 1}, {"mon", 1},      {"tuesday", 2}, {"tue", 2},    {"tues", 2},  {"wednesday", 3},
        {"wed", 3},    {"thursday", 4}, {"thu", 4},     {"thur", 4},   {"thurs", 4}, {"friday", 5},
        {"fri", 5},    {"saturday", 6}, {"sat", 6},     {"sunday", 7}, {"sun", 7},
    };
    return t;
}

const NameTable &weekdaysFr()
{
    static const NameTable t = {
        {"lundi", 1}, {"mardi", 2}, {"mercredi", 3}, {"jeudi", 4}, {"vendredi", 5}, {"samedi", 6}, {"dimanche", 7},
    };
    return t;
}

/// The keys of a name table as one alternation, longest first.
QString alternation(const NameTable &table)
{
    QStringList keys;
    for (const auto &[key, value] : table)
        keys << key;
    // A regex tries its branches from left to right, so "сентября" has to stand before "сент" and
    // "сен" to be tried first. The stable sort leaves keys of equal length in table order.
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return keys.join(u'|');
}

/// The fewest keys of a name table that some key of every match contains
/// (a key that contains another key is left out), case-folded, for a quick
/// look at the text before the pattern runs.
detail::WordSearch::Words gateOf(const NameTable &table)
{
    QStringList keys;
    for (const auto &entry : table) {
        const QString &key = entry.first;
        // "января" is left out because it contains "янв": a text with the long form also holds the
        // short one. "мая", "май" and "мае" contain no other key, so all three stay. The
        // inequality test keeps a key from covering itself.
        const bool covered = std::any_of(table.begin(), table.end(), [&key](const auto &other) {
            return other.first != key && key.contains(other.first);
        });
        if (!covered)
            keys << key.toCaseFolded();
    }
    return detail::WordSearch::Words(keys);
}

// Scans the table in order and gives 0 for a word it does not hold. 0 is no month, so `addDate`
// drops such a match.
int lookup(const NameTable &table, const QString &word)
{
    const QString key = word.toLower();
    for (const auto &[k, value] : table) {
        if (k == key)
            return value;
    }
    return 0;
}

/// A relative count: digits read as a decimal number, a number word by its
/// value, anything else 1. Nothing when the digits do not fit.
std::optional<qint64> count(const QString &group)
{
    // One table serves the three languages; "six" is spelled alike in English and French and needs
    // a single entry. A number word added to an offset pattern must be added here as well, or it
    // silently counts as 1.
    static const QHash<QString, int> words = {
        {"один", 1},         {"одну", 1},        {"два", 2},     {"две", 2},     {"три", 3},    {"четыре", 4},
        {"пять", 5},         {"шесть", 6},       {"семь", 7},    {"восемь", 8},  {"девять", 9}, {"десять", 10},
        {"одиннадцать", 11}, {"двенадцать", 12}, {"a", 1},       {"an", 1},      {"one", 1},    {"two", 2},
        {"three", 3},        {"four", 4},        {"five", 5},    {"six", 6},     {"seven", 7},  {"eight", 8},
        {"nine", 9},         {"ten", 10},        {"eleven", 11}, {"twelve", 12}, {"un", 1},     {"une", 1},
        {"deux", 2},         {"trois", 3},       {"quatre", 4},  {"cinq", 5},    {"sept", 7},   {"huit", 8},
        {"neuf", 9},         {"dix", 10},        {"onze", 11},   {"douze", 12},
    };
    if (!group.isEmpty() && group.at(0).isDigit()) {
        bool ok = false;
        // `toLongLong` clears `ok` when the value exceeds 64 bits, as twenty nines in a row do.
        // The empty result makes `addOffset` drop the match instead of using a wrong count.
        const qint64 n = group.toLongLong(&ok);
        return ok ? std::optional(n) : std::nullopt;
    }
    return words.value(group.toLower(), 1);
}

// `addOffset` treats these as two groups: minutes and hours are exact distances from now, while
// days, weeks and months move the calendar date and leave a provisional noon.
enum class Unit { minutes, hours, days, weeks, months };

/// Builds spans over one text and one "now".
class SpanFinder
{
public:
    // `text` and `explicitStarts` are kept by reference and must outlive the finder. `now` is
    // copied, and the date and zone derived from it are fixed here, so all families resolve
    // against the same moment.
    SpanFinder(const QString &text, const QDateTime &now, const QSet<qsizetype> &explicitStarts)
        : _text(text), _now(now), _today(now.date()), _zone(calendar::zoneOf(now)), _explicitStarts(explicitStarts),
          _traits(detail::TextTraits::of(text)), _folded(text.toCaseFolded())
    {}

    // The order of the families decides ties, since `addCandidate` keeps the stored span when
    // lengths are equal. Day words also run before lone parts of day: "сегодня вечером" is stored
    // whole, and the later match of "вечером" alone is shorter and gets dropped.
    QList<SpanMatch> run()
    {
        russianOffsets();
        static const EcmaRegex englishHalfHour(QStringLiteral("\\bin\\s+half\\s+an\\s+hour\\b"), ci);
        static const EcmaRegex frenchHalfHour(QStringLiteral("\\bdans\\s+une\\s+demi[- ]heure\\b"), ciu);
        // Families that cannot match the text's kinds of characters are
        // skipped; the order of the others is unchanged.
        if (_traits.cyrillic && mentions(u"через"))
            russianOffsets();
        if (_traits.latin) {
            if (mentions(u"half"))
                halfHour(englishHalfHour);
            // The English pattern needs "in" followed by white space, which is what this check
            // looks for. An offset form with another lead word would need its own check here.
            if (detail::hasWordBeforeSpace(_folded, u"in"))
                englishOffsets();
            if (mentions(u"demi"))
                halfHour(frenchHalfHour);
            if (detail::hasWordBeforeSpace(_folded, u"dans"))
                frenchOffsets();
        }
        // Each alternative of the `dayWords` pattern must contain one of these stems, or the
        // family is skipped for texts that use it. "demain" also serves "après-demain", "aujourd"
        // serves both apostrophe forms, and "soir" serves "ce soir". The stems have to be in
        // case-folded form.
        static const detail::WordSearch::Words dayWordStems(
            {u"сегодня"_s, u"завтра"_s, u"today"_s, u"tomorrow"_s, u"tonight"_s, u"demain"_s, u"aujourd"_s, u"soir"_s});
        if (mentionsAny(dayWordStems))
            dayWords();
        if (_traits.digit)
            calendarDates();
        weekdays();
        // These are looser than the pattern behind them: "morning" opens the gate, but
        // `lonePartsOfDay` accepts it only after "this". A gate may let too much through, but must
        // not miss a spelling the pattern accepts.
        static const detail::WordSearch::Words partOfDayWords(
            {u"утром"_s, u"днём"_s, u"днем"_s, u"вечером"_s, u"ночью"_s, u"полдень"_s, u"полночь"_s, u"morning"_s,
             u"afternoon"_s, u"evening"_s, u"après-midi"_s, u"apres-midi"_s, u"matin"_s});
        if (mentionsAny(partOfDayWords))
            lonePartsOfDay();
        // Must follow the families, because a clock time searches the stored spans for its host.
        // Sorting afterwards also puts the free-standing clock times in their place.
        attachClockTimes();
        std::stable_sort(_spans.begin(), _spans.end(),
                         [](const SpanMatch &a, const SpanMatch &b) { return a.start < b.start; });
        return _spans;
    }

private:
    // ---- shared steps ----

    /// A word (lower case) every match of a family contains: without it the
    /// family is skipped. Searched in the case-folded text, which finds every
    /// spelling that case-insensitive matching would.
    bool mentions(QStringView word) const { return _words.contains(word); }
    bool mentionsAny(const detail::WordSearch::Words &words) const { return _words.containsAny(words); }

    // Stores a candidate unless it overlaps a stored span; the first overlapping one found settles
    // the matter. Ends are exclusive, so spans that merely touch, such as 0–5 and 5–9, do not
    // overlap.
    void addCandidate(SpanMatch candidate)
    {
        for (SpanMatch &present : _spans) {
            if (present.start < candidate.end && candidate.start < present.end) {
                // Strictly longer wins. A candidate of equal length loses to the span already
                // there, which is why the order of calls in `run` matters.
                if (candidate.end - candidate.start > present.end - present.start)
                    present = std::move(candidate);
                return;
            }
        }
        _spans.append(std::move(candidate));
    }

    // Fills position, text and moment and leaves all flags false; the calling family sets those
    // that apply to it.
    SpanMatch spanOf(const QRegularExpressionMatch &m, const QDateTime &due) const
    {
        SpanMatch s;
        s.start = m.capturedStart();
        s.end = m.capturedEnd();
        s.text = m.captured();
        s.due = due;
        return s;
    }

    /// `moment`, or the same reading one day later when it is not after now.
    std::optional<QDateTime> aheadOrTomorrow(const QDateTime &moment) const
    {
        // The comparison is strict, so a moment equal to now counts as past and moves to tomorrow.
        return moment > _now ? std::optional(moment) : calendar::addDaysOnClock(moment, 1);
    }

    // ---- relative offsets ----

    void addOffset(const QRegularExpressionMatch &m, std::optional<qint64> n, Unit unit)
    {
        if (!n)
            return;
        std::optional<QDateTime> due;
        qint64 ms = 0;
        switch (unit) {
        case Unit::minutes:
            // A count above roughly 153 trillion minutes overflows the milliseconds. `due` then
            // stays empty and the match is dropped below.
            if (!qMulOverflow(*n, qint64(60'000), &ms))
                due = calendar::addExact(_now, ms);
            break;
        case Unit::hours:
            if (!qMulOverflow(*n, qint64(3'600'000), &ms))
                due = calendar::addExact(_now, ms);
            break;
        case Unit::weeks:
            // The bounds keep `n * 7` and the sum far inside 64 bits. The day number may run past
            // the month and relies on `fromFields` to carry it: on the 30th, one week gives day
            // 37. The hour is the provisional 12:00.
            if (*n < 1'000'000'000 && *n > -1'000'000'000)
                due = calendar::fromFields(_zone, _today.year(), _today.month(), _today.day() + *n * 7, 12);
            break;
        case Unit::days:
            if (*n < 1'000'000'000 && *n > -1'000'000'000)
                due = calendar::fromFields(_zone, _today.year(), _today.month(), _today.day() + *n, 12);
            break;
        case Unit::months:
            // Starts from noon today rather than from now, because `_addMonths` keeps the time of
            // day and a month offset should carry the same provisional 12:00 as days and weeks.
            if (const auto noon = calendar::onDate(_today, 12, 0, _zone))
                due = _addMonths(*noon, *n);
            break;
        }
        if (!due)
            return; // beyond the calendar: this match says nothing usable
        SpanMatch s = spanOf(m, *due);
        s.fixesDay = true;
        // "in 2 hours" is already exact, so it is marked as an offset and `attachClockTimes` will
        // not join a clock time to it. "in 2 days" gets false for all three flags and can still
        // take one.
        s.hasTime = s.timeExplicit = s.isOffset = (unit == Unit::minutes || unit == Unit::hours);
        addCandidate(std::move(s));
    }

    void russianOffsets()
    {
        // `\b` knows ASCII word characters only, so the Cyrillic word edges are spelled out as
        // look-around. Without them "час" could match at the start of a longer word.
        static const EcmaRegex re(
            QStringLiteral("(?<![а-яё])через\\s+(\\d+|один|одну|два|две|три|четыре|пять|шесть|семь|восемь|девять|"
                           "десять|одиннадцать|двенадцать)\\s*(минут[уы]?|мин|час(?:а|ов)?|ч|дн(?:я|ей)|день|"
                           "сут(?:ок|ки)|недел[юиь]|месяц(?:а|ев)?)(?![а-яё])"),
            ciu);
        QRegularExpressionMatchIterator it = re.globalMatch(_text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString u = m.captured(2).toLower();
            // Prefixes are enough because the pattern has already limited the words. What is left
            // for days is "дн…", "день" and "сут…".
            const Unit unit = u.startsWith(u"мин")   ? Unit::minutes
                              : u.startsWith(u"ч")   ? Unit::hours
                              : u.startsWith(u"нед") ? Unit::weeks
                              : u.startsWith(u"мес") ? Unit::months
                                                     : Unit::days;
            addOffset(m, count(m.captured(1)), unit);
        }
    }

    void englishOffsets()
    {
        static const EcmaRegex re(
            QStringLiteral("\\bin\\s+(\\d+|a|an|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\\s*"
                           "(minutes?|mins?|hours?|hrs?|days?|weeks?|months?)\\b"),
            ci);
        QRegularExpressionMatchIterator it = re.globalMatch(_text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString u = m.captured(2).toLower();
            // "month" and "minute" both begin with "m", so "mo" is excluded before the minutes
            // branch is taken. "mins" gives minutes and "months" falls through to months.
            const Unit unit = (u.startsWith(u'm') && !u.startsWith(u"mo")) ? Unit::minutes
                              : u.startsWith(u'h')                         ? Unit::hours
                              : u.startsWith(u'w')                         ? Unit::weeks
                              : u.startsWith(u"mo")                        ? Unit::months
                                                                           : Unit::days;
            addOffset(m, count(m.captured(1)), unit);
        }
    }

    void frenchOffsets()
    {
        static const EcmaRegex re(
            QStringLiteral("(?<![a-zàâçéèêëîïôûùüÿñæœ])dans\\s+(\\d+|un|une|deux|trois|quatre|cinq|six|sept|huit|"
                           "neuf|dix|onze|douze)\\s*(minutes?|min|heures?|h|jours?|semaines?|mois)"
                           "(?![a-zàâçéèêëîïôûùüÿñæœ])"),
            ciu);
        QRegularExpressionMatchIterator it = re.globalMatch(_text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString u = m.captured(2).toLower();
            // "min" and "mois" are told apart by their longer prefixes; a bare "h" counts as
            // hours, and "jour" is what remains for days.
            const Unit unit = u.startsWith(u"min")    ? Unit::minutes
                              : u.startsWith(u"mois") ? Unit::months
                              : u.startsWith(u'h')    ? Unit::hours
                              : u.startsWith(u"sem")  ? Unit::weeks
                                                      : Unit::days;
            addOffset(m, count(m.captured(1)), unit);
        }
    }

    // The patterns passed in have no count group, so the 30 minutes are given directly.
    void halfHour(const EcmaRegex &re)
    {
        QRegularExpressionMatchIterator it = re.globalMatch(_text);
        while (it.hasNext())
            addOffset(it.next(), 30, Unit::minutes);
    }

    // ---- day words ----

    void dayWords()
    {
        // Group 1 is the day word and group 2 the optional part of day. The scan goes from left to
        // right, so "après-demain" is consumed whole and its "demain" is not matched a second
        // time.
        static const EcmaRegex re(
            QStringLiteral("(?<![а-яёa-zàâçéèêëîïôûùüÿñæœ])(сегодня|завтра|today|tomorrow|tonight|apres-demain|"
                           "après-demain|aujourd['’]hui|demain|ce\\s+soir)(?:\\s+(утром|днём|днем|вечером|ночью|"
                           "в\\s+полдень|в\\s+полночь|morning|afternoon|evening|night|matin|après-midi|apres-midi|"
                           "soir|nuit))?(?![а-яёa-zàâçéèêëîïôûùüÿñæœ])"),
            ciu);
        QRegularExpressionMatchIterator it = re.globalMatch(_text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString w = m.captured(1).toLower();
            const bool hasPart = m.hasCaptured(2);
            int offset = 0;
            bool bareTomorrow = false;
            bool evening = false;
            if (w == u"завтра" || w == u"tomorrow" || w == u"demain") {
                offset = 1;
                // True for the word alone. With a part of day, as in "завтра утром", it stays
                // false, and `merge` does not copy it once a clock time joins.
                bareTomorrow = !hasPart;
            } else if (w == u"après-demain" || w == u"apres-demain") {
                offset = 2;
            } else {
                // White space inside "ce soir" may vary, so the prefix is tested instead of the
                // whole phrase. No other day word in the pattern begins with "ce".
                evening = w == u"tonight" || w.startsWith(u"ce");
            }
            int hour = 12;
            bool hasTime = false;
            if (!hasPart) {
                if (evening) {
                    hour = 20;
                    hasTime = true;
                }
            } else if (const std::optional<int> h = _partOfDayHour(m.captured(2))) {
                hour = *h;
                hasTime = true;
            }
            std::optional<QDateTime> due = calendar::onDate(_today.addDays(offset), hour, 0, _zone);
            // Only a fixed time today can be behind now: "tonight" said at 21:00 gives 20:00
            // today, which moves to 20:00 tomorrow. A plain "today" keeps its noon even in the
            // afternoon, since that noon is a placeholder.
            if (due && offset == 0 && hasTime)
                due = aheadOrTomorrow(*due);
            if (!due)
                continue;
            SpanMatch s = spanOf(m, *due);
            s.fixesDay = true;
            s.hasTime = s.timeExplicit = hasTime;
            s.bareTomorrow = bareTomorrow;
            addCandidate(std::move(s));
        }
    }

    // ---- calendar dates ----

    void addDate(const QRegularExpressionMatch &m, int month, const QString &dayText, const QString &yearText)
    {
        const int day = dayText.toInt();
        // A rough range check that also discards dotted numbers that are no date: "15.30" would
        // need month 30. It does not look at the month's length, so "31 April" passes and the
        // extra day carries into May.
        if (day < 1 || day > 31 || month < 1 || month > 12)
            return;
        const std::optional<int> year = yearText.isEmpty() ? std::nullopt : std::optional(yearText.toInt());
        const std::optional<QDateTime> due = resolveMonthDay(month, day, year, _now);
        if (!due)
            return;
        SpanMatch s = spanOf(m, *due);
        // `hasTime` stays false, so the noon from `resolveMonthDay` is provisional and a following
        // clock time can replace it.
        s.fixesDay = true;
        addCandidate(std::move(s));
    }

    void calendarDates()
    {
        static const EcmaRegex ru(QStringLiteral("(?<![а-яё0-9])(\\d{1,2})\\s+(") + alternation(monthsRu())
                                      + QStringLiteral(")(?:\\s+(\\d{4}))?(?![а-яё0-9])"),
                                  ciu);
        // In "on March 5th, 2024" group 1 is "March", group 2 "5" and group 3 "2024". The closing
        // `\b` keeps "March 2024" from being read as day 20, because there is no word edge inside
        // the year.
        static const EcmaRegex enMonthFirst(
            QStringLiteral("\\b(?:on\\s+)?(") + alternation(monthsEn())
                + QStringLiteral(")\\.?\\s+(\\d{1,2})(?:st|nd|rd|th)?(?:,?\\s+(\\d{4}))?\\b"),
            ci);
        static const EcmaRegex enDayFirst(QStringLiteral("\\b(?:on\\s+)?(\\d{1,2})(?:st|nd|rd|th)?\\s+(?:of\\s+)?(")
                                              + alternation(monthsEn()) + QStringLiteral(")\\.?(?:,?\\s+(\\d{4}))?\\b"),
                                          ci);
        static const EcmaRegex fr(QStringLiteral("(?<![a-zàâçéèêëîïôûùüÿñæœ0-9])(?:le\\s+)?(\\d{1,2})(?:er)?\\s+(")
                                      + alternation(monthsFr())
                                      + QStringLiteral(")(?:\\s+(\\d{4}))?(?![a-zàâçéèêëîïôûùüÿñæœ0-9])"),
                                  ciu);
        // The look-around rejects longer dotted runs: in "1.2.3" the pair "1.2" is followed by a
        // dot and "2.3" is preceded by one. Day comes first, then month, then an optional
        // four-digit year.
        static const EcmaRegex numeric(QStringLiteral("(?<![0-9.])(\\d{1,2})\\.(\\d{1,2})(?:\\.(\\d{4}))?(?![0-9.])"),
                                       EcmaRegex::none);

        static const detail::WordSearch::Words ruGate = gateOf(monthsRu());
        static const detail::WordSearch::Words enGate = gateOf(monthsEn());
        static const detail::WordSearch::Words frGate = gateOf(monthsFr());
        // Day and month groups differ between the patterns and are passed in, but the year is read
        // from group 3 throughout. A new capturing group placed before it would break that.
        const auto addAll = [this](const EcmaRegex &re, const NameTable &months, int dayGroup, int monthGroup) {
            for (QRegularExpressionMatchIterator it = re.globalMatch(_text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                addDate(m, lookup(months, m.captured(monthGroup)), m.captured(dayGroup), m.captured(3));
            }
        };
        if (_traits.cyrillic && mentionsAny(ruGate))
            addAll(ru, monthsRu(), 1, 2);
        if (_traits.latin) {
            if (mentionsAny(enGate)) {
                addAll(enMonthFirst, monthsEn(), 2, 1);
                addAll(enDayFirst, monthsEn(), 1, 2);
            }
            if (mentionsAny(frGate))
                addAll(fr, monthsFr(), 1, 2);
        }
        if (!_text.contains(u'.'))
            return; // the numeric form needs its dot
        for (QRegularExpressionMatchIterator it = numeric.globalMatch(_text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            addDate(m, m.capturedView(2).toInt(), m.captured(1), m.captured(3));
        }
    }

    // ---- weekdays ----

    void addWeekdays(const EcmaRegex &re, const NameTable &names)
    {
        for (QRegularExpressionMatchIterator it = re.globalMatch(_text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // With no part of day, or one without an hour, `resolveWeekday` receives no hour and
            // falls back to noon.
            const std::optional<int> hour = m.hasCaptured(2) ? _partOfDayHour(m.captured(2)) : std::nullopt;
            const std::optional<QDateTime> due = resolveWeekday(lookup(names, m.captured(1)), hour, _now);
            if (!due)
                continue;
            SpanMatch s = spanOf(m, *due);
            // `fixesDay` stays false for weekdays; `merge` tests `isWeekday` separately so that a
            // joined time does not push the span to the following day.
            s.isWeekday = true;
            s.hasTime = s.timeExplicit = hour.has_value();
            addCandidate(std::move(s));
        }
    }

    void weekdays()
    {
        static const EcmaRegex ru(QStringLiteral("(?<![а-яё])(?:в(?:о)?\\s+)?(") + alternation(weekdaysRu())
                                      + QStringLiteral(")(?:\\s+(утром|днём|днем|вечером|ночью))?(?![а-яё])"),
                                  ciu);
        // "on", "next" and "this" lengthen the span but do not change the result: `addWeekdays`
        // reads just the name and the part of day, so "next Friday" and "Friday" resolve alike.
        static const EcmaRegex en(QStringLiteral("\\b(?:(?:on|next|this)\\s+)?(") + alternation(weekdaysEn())
                                      + QStringLiteral(")(?:\\s+(morning|afternoon|evening|night))?\\b"),
                                  ci);
        // The second branch lets "lundi prochain" stand without a part of day; group 2 is then not
        // captured.
        static const EcmaRegex fr(
            QStringLiteral("(?<![a-zàâçéèêëîïôûùüÿñæœ])(?:le\\s+)?(") + alternation(weekdaysFr())
                + QStringLiteral(")(?:\\s+(?:prochain\\s+)?(matin|après-midi|apres-midi|soir|nuit)"
                                 "|\\s+prochain)?(?![a-zàâçéèêëîïôûùüÿñæœ])"),
            ciu);
        static const detail::WordSearch::Words ruGate = gateOf(weekdaysRu());
        static const detail::WordSearch::Words enGate = gateOf(weekdaysEn());
        static const detail::WordSearch::Words frGate = gateOf(weekdaysFr());
        if (_traits.cyrillic && mentionsAny(ruGate))
            addWeekdays(ru, weekdaysRu());
        if (_traits.latin) {
            if (mentionsAny(enGate))
                addWeekdays(en, weekdaysEn());
            if (mentionsAny(frGate))
                addWeekdays(fr, weekdaysFr());
        }
    }

    // ---- lone parts of day ----

    void lonePartsOfDay()
    {
        static const EcmaRegex re(
            QStringLiteral("(?<![а-яёa-zàâçéèêëîïôûùüÿñæœ])(утром|днём|днем|вечером|ночью|в\\s+полдень|в\\s+полночь|"
                           "this\\s+morning|this\\s+afternoon|this\\s+evening|cet\\s+après-midi|cet\\s+apres-midi|"
                           "ce\\s+matin)(?![а-яёa-zàâçéèêëîïôûùüÿñæœ])"),
            ciu);
        // Strips the demonstrative so that "this morning" and "ce matin" reach `_partOfDayHour` as
        // "morning" and "matin". The "в" of "в полдень" is left in place, as it is in `dayWords`.
        static const EcmaRegex demonstrative(QStringLiteral("^(?:this|ce|cet)\\s+"), ci);
        for (QRegularExpressionMatchIterator it = re.globalMatch(_text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const std::optional<int> hour = _partOfDayHour(demonstrative.replaceFirst(m.captured(1), QString()));
            if (!hour)
                continue;
            std::optional<QDateTime> due = calendar::onDate(_today, *hour, 0, _zone);
            if (due)
                due = aheadOrTomorrow(*due);
            if (!due)
                continue;
            SpanMatch s = spanOf(m, *due);
            // `fixesDay` stays false here, which allows `merge` to move the span to the next day
            // when a joined clock time has already passed.
            s.hasTime = s.timeExplicit = true;
            addCandidate(std::move(s));
        }
    }

    // ---- clock times ----

    void attachClockTimes()
    {
        static const EcmaRegex gapRe(QStringLiteral("^[\\s,]*$"), EcmaRegex::none);
        for (const TimeComponent &c : _extractTimeComponents(_text, _explicitStarts)) {
            // The host is a span that ends before the time with nothing but white space or commas
            // between. Checking `s.end <= c.start` first keeps the gap length from going negative.
            // The quick look accepts what `QChar::isSpace` accepts, and the pattern then confirms
            // it against the ECMAScript white-space set.
            const auto host = std::find_if(_spans.begin(), _spans.end(), [&](const SpanMatch &s) {
                return !s.isOffset && s.end <= c.start && onlySpacesAndCommas(s.end, c.start)
                       && gapRe.matches(_text.mid(s.end, c.start - s.end));
            });
            if (host != _spans.end()) {
                // If no moment can be built, the host stays as it was and the clock time is
                // dropped rather than stored as a span of its own.
                if (std::optional<SpanMatch> merged = merge(*host, c))
                    *host = std::move(*merged);
                continue;
            }
            std::optional<QDateTime> due = calendar::onDate(_today, c.hour, c.minute, _zone);
            // An explicit time that has passed moves to tomorrow: 9:00 read at 15:00 means the
            // next morning. A time that is not explicit stays on today's date, even if past, and
            // passes on `timeExplicit` as false.
            if (due && c.isExplicit)
                due = aheadOrTomorrow(*due);
            if (!due)
                continue;
            SpanMatch s;
            s.start = c.start;
            s.end = c.end;
            s.text = c.text;
            s.due = *due;
            s.hasTime = true;
            s.timeExplicit = c.isExplicit;
            addCandidate(std::move(s));
        }
    }

    /// A quick look at the gap before the pattern is asked, so that a long
    /// line with many spans costs no copy of every gap: it stops at the first
    /// character that is neither white space nor a comma.
    bool onlySpacesAndCommas(qsizetype from, qsizetype to) const
    {
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = _text.at(i);
            // U+FEFF is white space in ECMAScript but not for `QChar::isSpace`, so it is named
            // here; otherwise this check would refuse gaps the pattern accepts.
            if (c != u',' && !c.isSpace() && c != QChar(0xFEFF))
                return false;
        }
        return true;
    }

    // Puts the clock time on the host's date, replacing the host's own hour, and returns a span
    // that runs from the host's start to the end of the time.
    std::optional<SpanMatch> merge(const SpanMatch &s, const TimeComponent &c) const
    {
        std::optional<QDateTime> due = calendar::onDate(s.due.date(), c.hour, c.minute, _zone);
        // An ambiguous morning reading that has passed is tried as afternoon: 4:00 on today's
        // date, read at 15:00, becomes 16:00. An explicit time is left as written.
        if (due && *due <= _now && !c.isExplicit && c.hour < 12)
            due = calendar::addHoursOnClock(*due, 12);
        // Reached with a moment still behind now, for example 16:00 read at 17:00. The day moves
        // on only if the host did not name one, as with a lone part of day; a day word, date or
        // weekday keeps its day, even in the past.
        if (due && *due <= _now && !s.fixesDay && !s.isWeekday)
            due = calendar::addDaysOnClock(*due, 1);
        if (!due)
            return std::nullopt;
        SpanMatch merged;
        merged.start = s.start;
        merged.end = c.end;
        merged.text = _text.mid(s.start, c.end - s.start);
        merged.due = *due;
        merged.fixesDay = s.fixesDay;
        merged.isWeekday = s.isWeekday;
        merged.hasTime = true;
        merged.timeExplicit = c.isExplicit || s.timeExplicit;
        return merged;
    }

    const QString &_text;
    const QDateTime _now;
    const QDate _today;
    const QTimeZone _zone;
    const QSet<qsizetype> &_explicitStarts;
    const detail::TextTraits _traits;
    // Serves the quick word checks alone. The patterns run on `_text`, so span offsets refer to
    // the text the caller passed. `_words` is initialised from this member and must stay declared
    // after it.
    const QString _folded;
    const detail::WordSearch _words{_folded};
    QList<SpanMatch> _spans;
};

} // namespace

QList<SpanMatch> _findDateAndRelativeSpans(const QString &text, const QDateTime &now,
                                           const QSet<qsizetype> &explicitTimeStarts)
{
    return SpanFinder(text, now, explicitTimeStarts).run();
}

std::optional<QDateTime> resolveWeekday(int weekday, std::optional<int> hour, const QDateTime &now)
{
    const QDate today = now.date();
    const QTimeZone zone = calendar::zoneOf(now);
    // C++ gives a negative remainder for a negative operand, hence the added 7. Monday asked for
    // on a Friday: (1 − 5) % 7 is −4, plus 7 is 3, so three days ahead.
    int d = ((weekday - today.dayOfWeek()) % 7 + 7) % 7;
    if (d == 0) {
        const std::optional<QDateTime> todayAtHour = hour ? calendar::onDate(today, *hour, 0, zone) : std::nullopt;
        // Today's own weekday counts as today only with an hour that is strictly ahead of now.
        // Without an hour, or with one that has passed or cannot be built, it means a week from
        // today.
        if (!hour || !todayAtHour || !(*todayAtHour > now))
            d = 7;
    }
    return calendar::onDate(today.addDays(d), hour.value_or(12), 0, zone);
}

std::optional<QDateTime> resolveMonthDay(int month, int day, std::optional<int> year, const QDateTime &now)
{
    const QTimeZone zone = calendar::zoneOf(now);
    if (year)
        return calendar::fromFields(zone, *year, month, day, 12);
    const QDate today = now.date();
    std::optional<QDateTime> due = calendar::fromFields(zone, today.year(), month, day, 12);
    // Dates are compared, not times, so today's date stays in this year even after noon. On 10
    // March, "5 March" goes to next year and "10 March" does not. Rebuilding from the fields lets
    // 29 February be resolved afresh for the new year.
    if (due && due->date() < today)
        due = calendar::fromFields(zone, today.year() + 1, month, day, 12);
    return due;
}

std::optional<QDateTime> _addMonths(const QDateTime &t, qint64 n)
{
    if (!t.isValid() || n > 1'000'000'000 || n < -1'000'000'000)
        return std::nullopt;
    const QDate date = t.date();
    // Counts months from year 0 so that the year change falls out of the division. 31 January 2024
    // plus one: 2024 × 12 + 0 + 1 = 24289, giving year 2024 and month 2, with the day clamped to
    // 29.
    const qint64 total = qint64(date.year()) * 12 + (date.month() - 1) + n;
    // Rounds down for negative totals too, where plain division would round toward zero: −1 gives
    // year −1, and the next line then yields month 12.
    const qint64 year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int month = int(total - year * 12) + 1;
    // Checked before the year is narrowed to `int` and before a date is built from it.
    if (year < calendar::minYear || year > calendar::maxYear)
        return std::nullopt;
    const int day = std::clamp(date.day(), 1, _daysInMonth(int(year), month));
    const QTime time = t.time();
    return calendar::fromFields(calendar::zoneOf(t), year, month, day, time.hour(), time.minute(), time.second(),
                                time.msec());
}

int _daysInMonth(int year, int month)
{
    // The same month count as in `_addMonths`, so month 13 of 2024 is January 2025 and month 0 is
    // December 2023, both with 31 days.
    const qint64 total = qint64(year) * 12 + (month - 1);
    const qint64 y = total >= 0 ? total / 12 : -((-total + 11) / 12);
    return QDate(int(y), int(total - y * 12) + 1, 1).daysInMonth();
}

} // namespace korvanta
