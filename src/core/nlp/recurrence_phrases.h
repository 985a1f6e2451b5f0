#pragma once

#include "recurrence/recurrence_rule.h"

#include <QString>

#include <optional>

// The phrases that make a line a series ("every monday", "каждые 2 часа",
// "le 15 de chaque mois"), in the three languages at once.
namespace korvanta {

namespace detail {

/// One recognised recurrence phrase of the normalised text.
struct RecurrencePhrase
{
    qsizetype start = 0; ///< first character (UTF-16 offset)
    qsizetype end = 0;   ///< just past the phrase
    /// FREQ, INTERVAL and the BY parts; the end (COUNT, UNTIL) is found apart.
    RecurrenceRule rule;
    /// The hour of a part of day the phrase itself names ("every morning").
    std::optional<int> partOfDayHour;
};

/// A count that ends a series ("5 times", "5 раз", "5 fois").
struct RecurrenceCount
{
    qsizetype start = 0;
    qsizetype end = 0;
    int count = 0;
};

} // namespace detail

/// The leftmost recurrence phrase of `text` (the longest where two start
/// together), or nothing. Lines without any of the phrases' words cost one
/// scan of their character pairs. The rule may still lie outside the subset
/// ("every 0 days"): the caller checks it.
std::optional<detail::RecurrencePhrase> _findRecurrencePhrase(const QString &text);

/// The first count of occurrences in `text`.
std::optional<detail::RecurrenceCount> _findRecurrenceCount(const QString &text);

/// The length of an "until" word ("until", "до", "jusqu'au") that ends
/// `text` (white space after it allowed), or 0.
qsizetype _untilWordBefore(QStringView text);
/// The length of a "starting" word ("starting", "начиная с", "à partir du")
/// that ends `text`, or 0.
qsizetype _startingWordBefore(QStringView text);

} // namespace korvanta
