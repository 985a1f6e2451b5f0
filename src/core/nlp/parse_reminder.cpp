#include "nlp/parse_reminder.h"

#include "nlp/clock_time.h"
#include "nlp/date_spans.h"
#include "nlp/ecma_regex.h"
#include "nlp/local_calendar.h"
#include "nlp/normalize.h"
#include "nlp/parse_series.h"
#include "nlp/recurrence_phrases.h"
#include "nlp/text_traits.h"

#include <algorithm>

namespace korvanta {

using detail::NormalizedInput;
using detail::SpanMatch;

namespace {

/// The minimum lead of a parsed moment over the parse's "now".
constexpr qint64 minimumLeadMs = 5'000;
/// A morning hour setting outside 0–23 means "no default hour".
constexpr int noDefaultHour = -1;

/// Lone surrogates (a broken paste) would make every pattern fail on the
/// whole line; they become U+FFFD so the rest of the line still parses.
QString withValidSurrogates(const QString &text)
{
    if (text.isValidUtf16())
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

/// More than the minimum lead after `now` (compared as instants).
bool isClearlyAhead(const QDateTime &moment, const QDateTime &now)
{
    return moment.toMSecsSinceEpoch() > now.toMSecsSinceEpoch() + minimumLeadMs;
}

bool isStandaloneTime(const SpanMatch &s)
{
    return s.hasTime && !s.fixesDay && !s.isWeekday && !s.isOffset;
}

/// The due moment decided by the first span, or nothing. `cuts` receives
/// every span that went into it.
std::optional<QDateTime> decideDue(const QList<SpanMatch> &spans, const QDateTime &now, int defaultHour,
                                   QList<const SpanMatch *> &cuts)
{
    static const EcmaRegex bareTomorrowRe(QStringLiteral("^(?:завтра|tomorrow|demain)$"),
                                          EcmaRegex::ignoreCase | EcmaRegex::unicode);
    const QTimeZone zone = calendar::zoneOf(now);
    const SpanMatch &first = spans.first();
    cuts.append(&first);
    std::optional<QDateTime> due = first.due;

    if (!first.hasTime) {
        const auto later = std::find_if(spans.begin() + 1, spans.end(), isStandaloneTime);
        if (later != spans.end()) {
            const QTime at = later->due.time();
            due = calendar::onDate(first.due.date(), at.hour(), at.minute(), zone);
            if (due && *due <= now && !later->timeExplicit && at.hour() < 12)
                due = calendar::addHoursOnClock(*due, 12);
            if (due && *due <= now)
                due = calendar::addDaysOnClock(*due, 1);
            cuts.append(&*later);
        } else if (first.bareTomorrow || bareTomorrowRe.matches(first.text.trimmed())) {
            due = calendar::onDate(first.due.date(), defaultHour == noDefaultHour ? 9 : defaultHour, 0, zone);
        } else if (defaultHour != noDefaultHour && !_partOfDayRe().matches(first.text)) {
            const std::optional<QDateTime> atDefault = calendar::onDate(first.due.date(), defaultHour, 0, zone);
            if (atDefault && isClearlyAhead(*atDefault, now))
                due = atDefault;
        }
    } else if (!first.timeExplicit && isStandaloneTime(first)) {
        const QTime at = first.due.time();
        if (at.hour() == 0 || at.hour() >= 12) {
            if (*due <= now)
                due = calendar::addDaysOnClock(*due, 1);
        } else {
            const std::optional<QDateTime> afternoon = calendar::onDate(now.date(), at.hour() + 12, at.minute(), zone);
            if (afternoon && now < *afternoon)
                due = afternoon;
            else
                due = calendar::onDate(now.date().addDays(1), at.hour(), at.minute(), zone);
        }
    }
    return due;
}

} // namespace

std::optional<ParsedReminder> parseReminder(const QString &input, int defaultMorningHour, AppLang lang,
                                            std::optional<QDateTime> now)
{
    static const EcmaRegex russianLetter(QStringLiteral("[а-яё]"), EcmaRegex::ignoreCase | EcmaRegex::unicode);
    // Read the zone once: every moment of this parse is built in it.
    const QDateTime start = calendar::inLocalZone(now ? *now : QDateTime::currentDateTimeUtc());

    QString s = withValidSurrogates(input).trimmed();
    s.replace(QStringLiteral("--"), QStringLiteral("—"));
    if (s.isEmpty())
        return std::nullopt;
    const int defaultHour = defaultMorningHour >= 0 && defaultMorningHour <= 23 ? defaultMorningHour : noDefaultHour;

    const NormalizedInput normalized =
        (lang == AppLang::ru || (detail::TextTraits::of(s).cyrillic && russianLetter.matches(s)))
            ? _normalizeRu(s)
            : NormalizedInput{s, {}};
    const QString &t = normalized.text;
    if (const std::optional<detail::RecurrencePhrase> phrase = _findRecurrencePhrase(t)) {
        const std::optional<int> seriesHour = defaultHour == noDefaultHour ? std::nullopt : std::optional(defaultHour);
        if (std::optional<ParsedReminder> series = detail::parseSeries(normalized, *phrase, start, seriesHour))
            return series;
    }
    const QList<SpanMatch> spans = _findDateAndRelativeSpans(t, start, normalized.explicitTimeStarts);
    if (spans.isEmpty())
        return std::nullopt;

    QList<const SpanMatch *> cuts;
    const std::optional<QDateTime> due = decideDue(spans, start, defaultHour, cuts);
    if (!due || !isClearlyAhead(*due, start))
        return std::nullopt;

    std::sort(cuts.begin(), cuts.end(), [](const SpanMatch *a, const SpanMatch *b) { return a->start > b->start; });
    // Each cut leaves one blank. Where white space already borders the cut
    // the blank is left out: cleaning turns every run of white space into
    // one blank, so the title is the same, and a title without other runs
    // then needs no pass of the white-space pattern.
    QString rest = t;
    for (const SpanMatch *cut : cuts) {
        const bool spaceBefore = cut->start > 0 && detail::isEcmaSpace(rest.at(cut->start - 1).unicode());
        const bool spaceAfter = cut->end < rest.size() && detail::isEcmaSpace(rest.at(cut->end).unicode());
        rest =
            rest.left(cut->start) + (spaceBefore || spaceAfter ? QString() : QStringLiteral(" ")) + rest.mid(cut->end);
    }
    return ParsedReminder{_cleanText(rest), *due, std::nullopt};
}

std::optional<QDateTime> parseWhen(const QString &input, int defaultMorningHour, AppLang lang,
                                   std::optional<QDateTime> now)
{
    if (const std::optional<ParsedReminder> parsed = parseReminder(input, defaultMorningHour, lang, now))
        return parsed->due;
    return std::nullopt;
}

} // namespace korvanta
