#pragma once

#include "nlp/normalize.h"
#include "nlp/parse_reminder.h"
#include "nlp/recurrence_phrases.h"

#include <QDateTime>

#include <optional>

namespace korvanta::detail {

/// The series a line with a recurrence phrase makes: the phrase, an end
/// ("5 times", "until 1 june") and a start date ("starting 1 march", or any
/// date span) are cut out; the first stand-alone clock time (taken as
/// written), a date span's own time, the phrase's part of day or the default
/// hour (9 without one) give the time of day; the first occurrence is the
/// first instant of the rule on or after the start date that lies more than
/// 5 seconds after `now`, and becomes the series start. Nothing when the
/// rule leaves the subset or has no such occurrence: the caller then reads
/// the line as it reads any other.
std::optional<ParsedReminder> parseSeries(const NormalizedInput &normalized, const RecurrencePhrase &phrase,
                                          const QDateTime &now, std::optional<int> defaultHour);

} // namespace korvanta::detail
