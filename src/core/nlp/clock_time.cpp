#include "nlp/clock_time.h"

#include "nlp/text_traits.h"

#include <algorithm>

namespace korvanta {

using detail::TimeComponent;

namespace {

constexpr auto ciu = EcmaRegex::ignoreCase | EcmaRegex::unicode;

bool overlaps(qsizetype aStart, qsizetype aEnd, qsizetype bStart, qsizetype bEnd)
{
    return aStart < bEnd && bStart < aEnd;
}

void addIfClear(QList<TimeComponent> &taken, TimeComponent candidate)
{
    for (const TimeComponent &t : taken) {
        if (overlaps(t.start, t.end, candidate.start, candidate.end))
            return;
    }
    taken.append(std::move(candidate));
}

TimeComponent fromMatch(const QRegularExpressionMatch &m, int hour, int minute, bool isExplicit)
{
    return {m.capturedStart(), m.capturedEnd(), m.captured(), hour, minute, isExplicit};
}

/// Group `n` as a decimal number, or `fallback` when it did not take part.
int number(const QRegularExpressionMatch &m, int n, int fallback)
{
    return m.hasCaptured(n) && !m.capturedView(n).isEmpty() ? m.capturedView(n).toInt() : fallback;
}

bool valid(int hour, int minute)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

void russianFamily(const QString &text, const QSet<qsizetype> &explicitStarts, QList<TimeComponent> &taken)
{
    static const EcmaRegex re(QStringLiteral("(?<![а-яёa-z0-9])в\\s+(\\d{1,2})(?::(\\d{2}))?"
                                             "(?:\\s+(утра|дня|дн[её]м|вечера|ночи))?(?![а-яёa-z0-9:])"),
                              ciu);
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int written = number(m, 1, 0);
        const int minute = number(m, 2, 0);
        if (!valid(written, minute))
            continue;
        const QString part = m.captured(3);
        const bool isExplicit =
            !part.isEmpty() || explicitStarts.contains(m.capturedStart()) || written > 12 || written == 0;
        addIfClear(taken, fromMatch(m, _applyRuMeridiem(written, part), minute, isExplicit));
    }
}

void englishFamily(const QString &text, QList<TimeComponent> &taken)
{
    static const EcmaRegex re(
        QStringLiteral("(?<![a-zа-яё0-9])(?:at\\s+(\\d{1,2})(?::(\\d{2}))?(?:\\s*(am|pm|a\\.m\\.|p\\.m\\.))?"
                       "(?:\\s+(in the morning|in the afternoon|in the evening|at night))?"
                       "|(\\d{1,2})(?::(\\d{2}))?\\s*(am|pm|a\\.m\\.|p\\.m\\.))(?![a-zа-яё0-9])"),
        ciu);
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        int hour = number(m, 1, number(m, 5, 0));
        const int minute = number(m, 2, number(m, 6, 0));
        if (!valid(hour, minute))
            continue;
        QString marker = m.hasCaptured(3) ? m.captured(3) : m.captured(7);
        marker = marker.toLower().remove(u'.');
        const QString phrase = m.captured(4).toLower();
        bool isExplicit = true;
        if (marker == u"pm") {
            if (hour < 12)
                hour += 12;
        } else if (marker == u"am") {
            if (hour == 12)
                hour = 0;
        } else if (!phrase.isEmpty()) {
            if (phrase.contains(u"afternoon") || phrase.contains(u"evening")) {
                if (hour < 12)
                    hour += 12;
            } else if ((phrase.contains(u"night") || phrase.contains(u"morning")) && hour == 12) {
                hour = 0;
            }
        } else {
            isExplicit = hour > 12 || hour == 0;
        }
        addIfClear(taken, fromMatch(m, hour, minute, isExplicit));
    }
}

void frenchFamily(const QString &text, QList<TimeComponent> &taken)
{
    static const EcmaRegex re(
        QStringLiteral("(?<![a-zàâçéèêëîïôûùüÿñæœа-яё0-9])à\\s+(\\d{1,2})(?:\\s*(?:heures?|h)(?:\\s*(\\d{1,2}))?"
                       "|:(\\d{2}))?(?:\\s+(du matin|de l['’]apr[eè]s-midi|du soir))?"
                       "(?![a-zàâçéèêëîïôûùüÿñæœа-яё0-9])"),
        ciu);
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        int hour = number(m, 1, 0);
        const int minute = number(m, 2, number(m, 3, 0));
        if (!valid(hour, minute))
            continue;
        const QString phrase = m.captured(4).toLower();
        bool isExplicit = true;
        if (!phrase.isEmpty()) {
            if (phrase.contains(u"soir") || phrase.contains(u"apr")) {
                if (hour < 12)
                    hour += 12;
            } else if (phrase.contains(u"matin") && hour == 12) {
                hour = 0;
            }
        } else {
            isExplicit = hour > 12 || hour == 0;
        }
        addIfClear(taken, fromMatch(m, hour, minute, isExplicit));
    }
}

void twentyFourHourFamily(const QString &text, QList<TimeComponent> &taken)
{
    static const EcmaRegex re(QStringLiteral("(?<![0-9:])([01]?\\d|2[0-3]):([0-5]\\d)(?![0-9:])"), EcmaRegex::none);
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int hour = number(m, 1, 0);
        const int minute = number(m, 2, 0);
        const bool leadingZero = m.capturedView(1).size() == 2 && m.capturedView(1).at(0) == u'0';
        addIfClear(taken, fromMatch(m, hour, minute, hour > 12 || hour == 0 || leadingZero));
    }
}

} // namespace

QList<TimeComponent> _extractTimeComponents(const QString &text, const QSet<qsizetype> &explicitTimeStarts)
{
    // Every family needs a digit; the word families need their letters.
    const detail::TextTraits traits = detail::TextTraits::of(text);
    QList<TimeComponent> taken;
    if (!traits.digit)
        return taken;
    // Each word family also needs its own word before white space ("в",
    // "at", "à"), or for English an hour followed by its marker.
    const QString folded = text.toCaseFolded();
    if (traits.cyrillic && detail::hasWordBeforeSpace(folded, u"в"))
        russianFamily(text, explicitTimeStarts, taken);
    if (traits.latin) {
        if (detail::hasWordBeforeSpace(folded, u"at") || detail::hasDigitThenMarker(folded))
            englishFamily(text, taken);
        if (detail::hasWordBeforeSpace(folded, u"à"))
            frenchFamily(text, taken);
    }
    if (traits.colon)
        twentyFourHourFamily(text, taken);
    std::stable_sort(taken.begin(), taken.end(),
                     [](const TimeComponent &a, const TimeComponent &b) { return a.start < b.start; });
    return taken;
}

int _applyRuMeridiem(int hour, const QString &word)
{
    if (word.isEmpty())
        return hour;
    const QString w = word.toLower();
    if (w == u"дня" || w == u"днём" || w == u"днем" || w == u"вечера")
        return hour <= 11 ? hour + 12 : hour;
    if (w == u"утра" || w == u"ночи")
        return hour == 12 ? 0 : hour;
    return hour;
}

std::optional<int> _partOfDayHour(const QString &phrase)
{
    static const std::pair<EcmaRegex, int> table[] = {
        {EcmaRegex(QStringLiteral("^(?:утром|утра|morning|in the morning|du matin|matin|le matin)$"),
                   EcmaRegex::unicode),
         6},
        {EcmaRegex(QStringLiteral("^(?:полдень|в полдень|noon|at noon|midi|à midi)$"), EcmaRegex::unicode), 12},
        {EcmaRegex(QStringLiteral("^(?:днём|днем|afternoon|in the afternoon|après-midi|apres-midi)$"),
                   EcmaRegex::unicode),
         15},
        {EcmaRegex(QStringLiteral("^(?:вечером|вечера|evening|in the evening|tonight|ce soir|soir|le soir)$"),
                   EcmaRegex::unicode),
         20},
        {EcmaRegex(QStringLiteral("^(?:ночью|полночь|в полночь|midnight|at midnight|night|at night|minuit|"
                                  "à minuit|la nuit|nuit)$"),
                   EcmaRegex::unicode),
         0},
    };
    const QString p = phrase.toLower().trimmed();
    for (const auto &[re, hour] : table) {
        if (re.matches(p))
            return hour;
    }
    return std::nullopt;
}

const EcmaRegex &_partOfDayRe()
{
    static const EcmaRegex re(QStringLiteral("утр|днём|днем|вечер|ноч|полдень|полночь|morning|afternoon|evening|"
                                             "tonight|night|noon|midnight|matin|soir|midi|nuit"),
                              ciu);
    return re;
}

} // namespace korvanta
