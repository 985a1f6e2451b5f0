#pragma once

#include "recurrence/recurrence_rule.h"

#include <QTimeZone>
#include <QtGlobal>

#include <optional>

namespace korvanta {

/// A series: its start (DTSTART, the first occurrence, floating) and its rule.
/// Occurrences are expanded by libical in floating time and become instants
/// in the zone the caller names (normally calendar::localZone()), so a series
/// keeps its wall-clock time across daylight-saving changes; a reading the
/// spring change skips moves forward by the gap, as every local date does.
///
/// Expansion is bounded: one question walks at most `candidateLimit`
/// candidates of libical's iterator; a rule that would need more (a
/// 15-minute series looked at years later) answers from the nearest point
/// the iterator can jump to, or gives nothing.
struct Recurrence
{
    static constexpr int candidateLimit = 4000;

    FloatingDateTime start;
    RecurrenceRule rule;

    /// A series of `rule` from `start`, or nothing when `rule` leaves the
    /// subset, its UNTIL lies before `start`, or it has no occurrence at all
    /// (30 February every year); `why` then names the reason.
    static std::optional<Recurrence> make(const FloatingDateTime &start, const RecurrenceRule &rule,
                                          QString *why = nullptr);
    /// A series whose `first` occurrence is already known (the parser found
    /// it): checked as make does, without asking libical again.
    static std::optional<Recurrence> startingAt(const FloatingDateTime &first, const RecurrenceRule &rule);
    /// The stored and sent form read back (canonical rule text, ISO start);
    /// nothing, with the reason in `why`, when either is unusable.
    static std::optional<Recurrence> fromText(QStringView ruleText, QStringView startText, QString *why = nullptr);

    /// The first occurrence strictly after `afterMs`; nothing when the
    /// series ends before it.
    std::optional<qint64> nextAfter(qint64 afterMs, const QTimeZone &zone) const;
    /// The last occurrence after `afterMs` and at or before `untilMs`:
    /// where a series that was not looked at for a while stands now.
    std::optional<qint64> latestBetween(qint64 afterMs, qint64 untilMs, const QTimeZone &zone) const;

    bool operator==(const Recurrence &) const = default;
};

namespace detail {

/// The libical boundary: the occurrences of `series` at or after `from`
/// (floating), in order, at most `limit` of them. Without COUNT the
/// iterator starts near `from`; COUNT counts from the start, so the first
/// question about such a series walks from there (at most COUNT
/// candidates), learning where the series ends, and later ones start near
/// `from` with that end as UNTIL.
QList<FloatingDateTime> expandOccurrences(const Recurrence &series, const FloatingDateTime &from, int limit);

} // namespace detail

} // namespace korvanta
