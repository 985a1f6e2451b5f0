#include "nlp/parse_series.h"

#include "nlp/date_spans.h"
#include "nlp/local_calendar.h"
#include "nlp/text_traits.h"

#include <algorithm>

namespace korvanta::detail {

namespace {

constexpr qint64 minimumLeadMs = 5'000;

struct Cut
{
    qsizetype start = 0;
    qsizetype end = 0;
};

/// `text` without `cut`, as the one-off parse cuts a span: one blank in its
/// place unless white space already borders it.
QString withoutCut(const QString &text, const Cut &cut)
{
    const bool spaceBefore = cut.start > 0 && isEcmaSpace(text.at(cut.start - 1).unicode());
    const bool spaceAfter = cut.end < text.size() && isEcmaSpace(text.at(cut.end).unicode());
    return text.left(cut.start) + (spaceBefore || spaceAfter ? QString() : QStringLiteral(" ")) + text.mid(cut.end);
}

/// The explicit clock-time offsets of `starts` after cutting `cut` from
/// `before` (the text the offsets point into) to give `after`.
QSet<qsizetype> shifted(const QSet<qsizetype> &starts, const Cut &cut, qsizetype removed)
{
    QSet<qsizetype> out;
    for (const qsizetype at : starts) {
        if (at < cut.start)
            out.insert(at);
        else if (at >= cut.end)
            out.insert(at - removed);
    }
    return out;
}

bool isStandaloneTime(const SpanMatch &s)
{
    return s.hasTime && !s.fixesDay && !s.isWeekday && !s.isOffset;
}

bool isDate(const SpanMatch &s)
{
    return (s.fixesDay || s.isWeekday) && !s.isOffset;
}

/// The first occurrence of `anchor` after `afterMs`, remembered: the
/// composer parses the line again at every keystroke, and while the phrase
/// stays the same the answer stays the same as long as "after" has not
/// passed it. An answer for an earlier "after" that lies beyond the new one
/// is still the first: nothing of the series lies between. Anything else
/// asks libical.
std::optional<qint64> firstAfter(const Recurrence &anchor, qint64 afterMs, const QTimeZone &zone)
{
    struct Asked
    {
        Recurrence anchor;
        QByteArray zone;
        qint64 after = 0;
        std::optional<qint64> answer;
    };
    thread_local std::optional<Asked> last;
    if (last && last->after <= afterMs && last->anchor == anchor && last->zone == zone.id()
        && (!last->answer || afterMs < *last->answer))
        return last->answer;
    const std::optional<qint64> answer = anchor.nextAfter(afterMs, zone);
    last = Asked{anchor, zone.id(), afterMs, answer};
    return answer;
}

QTime minutesOf(const QDateTime &moment)
{
    return QTime(moment.time().hour(), moment.time().minute());
}

} // namespace

std::optional<ParsedReminder> parseSeries(const NormalizedInput &normalized, const RecurrencePhrase &phrase,
                                          const QDateTime &now, std::optional<int> defaultHour)
{
    RecurrenceRule rule = phrase.rule;
    if (!rule.problem().isEmpty())
        return std::nullopt;
    const QTimeZone zone = calendar::zoneOf(now);
    const qint64 nowMs = now.toMSecsSinceEpoch();

    // The phrase and a count come out first; the rest is read for dates
    // and times as any line is.
    QString rest = normalized.text;
    QSet<qsizetype> explicitStarts = normalized.explicitTimeStarts;
    const auto cutOut = [&](const Cut &cut) {
        const QString after = withoutCut(rest, cut);
        explicitStarts = shifted(explicitStarts, cut, rest.size() - after.size());
        rest = after;
    };
    cutOut({phrase.start, phrase.end});
    if (const std::optional<RecurrenceCount> count = _findRecurrenceCount(rest)) {
        rule.count = count->count;
        cutOut({count->start, count->end});
    }

    const QList<SpanMatch> spans = _findDateAndRelativeSpans(rest, now, explicitStarts);
    QList<Cut> cuts;
    std::optional<QDate> startDate;
    std::optional<QTime> dateTime;
    std::optional<QTime> clockTime;
    for (const SpanMatch &span : spans) {
        if (isDate(span)) {
            const QStringView before = QStringView(rest).left(span.start);
            if (const qsizetype until = _untilWordBefore(before); until > 0 && !rule.until && !rule.count) {
                rule.until = FloatingDateTime{span.due.date(), QTime(23, 59, 59)};
                cuts.append({span.start - until, span.end});
            } else if (!startDate) {
                startDate = span.due.date();
                if (span.hasTime)
                    dateTime = minutesOf(span.due);
                cuts.append({span.start - _startingWordBefore(before), span.end});
            }
        } else if (isStandaloneTime(span) && !clockTime) {
            clockTime = minutesOf(span.due);
            cuts.append({span.start, span.end});
        }
    }
    std::optional<QTime> timeOfDay = clockTime ? clockTime : dateTime;
    if (!timeOfDay && phrase.partOfDayHour)
        timeOfDay = QTime(*phrase.partOfDayHour, 0);

    std::optional<qint64> first;
    if (!rule.isDayBased() && !timeOfDay && !startDate) {
        // A short interval with no time of day runs from now.
        const qint64 stepMs =
            qint64(rule.interval) * (rule.frequency == RecurrenceFrequency::hourly ? 3'600'000 : 60'000);
        first = nowMs - nowMs % 60'000 + stepMs;
    } else {
        const QTime at = timeOfDay ? *timeOfDay : QTime(defaultHour.value_or(9), 0);
        RecurrenceRule open = rule;
        open.count.reset();
        open.until.reset();
        const Recurrence anchor{FloatingDateTime{startDate.value_or(now.date()), at}, open};
        first = firstAfter(anchor, nowMs + minimumLeadMs, zone);
    }
    if (!first || *first <= nowMs + minimumLeadMs)
        return std::nullopt;
    const QDateTime due = calendar::atInstant(*first, zone);
    const std::optional<Recurrence> series = Recurrence::startingAt(
        FloatingDateTime{due.date(), QTime(due.time().hour(), due.time().minute(), due.time().second())}, rule);
    if (!series)
        return std::nullopt;

    std::sort(cuts.begin(), cuts.end(), [](const Cut &a, const Cut &b) { return a.start > b.start; });
    for (const Cut &cut : cuts)
        rest = withoutCut(rest, cut);
    return ParsedReminder{_cleanText(rest), due, series};
}

} // namespace korvanta::detail
