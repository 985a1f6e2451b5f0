#pragma once

#include "models/enums.h"
#include "recurrence/recurrence.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The parser's entry points: one typed line in Russian, English or French to
// a reminder title and a due moment.
namespace korvanta {

/// A successful parse.
struct ParsedReminder
{
    /// The title: the text without the spans that made the due moment,
    /// cleaned of fillers; empty when the line held only a time.
    QString text;
    /// Local; always more than 5 seconds after the parse's "now". For a
    /// series, its first occurrence.
    QDateTime due;
    /// The series a recurrence phrase ("every monday", "каждые 2 часа",
    /// "tous les jours") made; it starts at `due`. Unset for a one-off.
    std::optional<Recurrence> recurrence;

    bool operator==(const ParsedReminder &) const = default;
};

/// Parses `input`. A line with a recurrence phrase is a series: its time of
/// day is taken as written, and its first occurrence is the due moment
/// (detail::parseSeries). Any other line: the first date or time in the text decides the due moment;
/// a date without a time takes a later clock time or the default morning
/// hour (`defaultMorningHour`, ignored outside 0–23); a bare hour is read as
/// the next of its morning or afternoon. Nothing when the text holds no usable
/// moment in the future. Russian rewrites run on Cyrillic text, or on any text
/// when `lang` is ru. `now` defaults to the clock, read once.
std::optional<ParsedReminder> parseReminder(const QString &input, int defaultMorningHour, AppLang lang,
                                            std::optional<QDateTime> now = std::nullopt);

/// The due moment alone.
std::optional<QDateTime> parseWhen(const QString &input, int defaultMorningHour, AppLang lang,
                                   std::optional<QDateTime> now = std::nullopt);

} // namespace korvanta
