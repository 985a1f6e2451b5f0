#pragma once

#include "nlp/ecma_regex.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Clock times in normalised text (Russian "в 10", English "at 5 pm",
// French "à 15h30", plain "18:45"), and the part-of-day rules the other
// parser steps share.
namespace korvanta {

namespace detail {

/// One recognised clock time. Offsets are UTF-16 positions in the
/// normalised text.
struct TimeComponent
{
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
    int hour = 0;   ///< 0–23, after the morning/afternoon rules of its family
    int minute = 0; ///< 0–59
    /// The hour is unambiguous: no later step may move it by twelve hours.
    bool isExplicit = false;
};

} // namespace detail

/// Every clock time in `text`, by start offset, no two overlapping; an
/// earlier family (Russian, English, French, 24-hour) wins an overlap, and
/// within a family the earlier match. `explicitTimeStarts` are the offsets
/// where the Russian rewrite wrote an unambiguous time.
QList<detail::TimeComponent> _extractTimeComponents(const QString &text, const QSet<qsizetype> &explicitTimeStarts);

/// The Russian part-of-day shift: "дня"/"днём"/"днем"/"вечера" move hours up
/// to 11 into the afternoon, "утра"/"ночи" turn 12 into 0. An empty word
/// leaves the hour as it is.
int _applyRuMeridiem(int hour, const QString &word);

/// The fixed hour of a part-of-day phrase (morning 6, noon 12, afternoon 15,
/// evening 20, night 0), or nothing for an unknown phrase.
std::optional<int> _partOfDayHour(const QString &phrase);

/// The stems of every part-of-day word, searched anywhere in a span's text.
const EcmaRegex &_partOfDayRe();

} // namespace korvanta
