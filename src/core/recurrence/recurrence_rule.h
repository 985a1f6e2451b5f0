#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

namespace korvanta {

/// A wall-clock reading without a zone: RFC 5545's "floating" time. Series
/// are kept in it so that "every day at 9" stays 09:00 whatever the offset
/// of the day; it becomes an instant only in the zone of the moment.
struct FloatingDateTime
{
    QDate date;
    QTime time;

    bool isValid() const { return date.isValid() && time.isValid(); }
    /// "2027-01-11T09:00:00", the stored and sent form.
    QString toIsoText() const;
    /// Reads the stored form; nothing for any other text.
    static std::optional<FloatingDateTime> fromIsoText(QStringView text);

    bool operator==(const FloatingDateTime &) const = default;
    bool operator<(const FloatingDateTime &other) const
    {
        return date != other.date ? date < other.date : time < other.time;
    }
    bool operator<=(const FloatingDateTime &other) const { return !(other < *this); }
};

enum class RecurrenceFrequency { minutely, hourly, daily, weekly, monthly, yearly };

/// One BYDAY entry: a weekday, alone (every such day) or with its place in
/// the month (1 to 4, or -1 for the last).
struct RecurrenceWeekday
{
    int ordinal = 0; ///< 0 = every one; 1…4 or -1 for monthly rules
    int day = 1;     ///< 1 = Monday … 7 = Sunday

    bool operator==(const RecurrenceWeekday &) const = default;
};

/// The one RRULE the system keeps for a series, restricted to what the
/// parser produces and a peer may send:
/// - FREQ MINUTELY (INTERVAL at least 15), HOURLY, DAILY, WEEKLY, MONTHLY,
///   YEARLY; INTERVAL 1–999;
/// - BYDAY weekday codes, or for MONTHLY one ordinal form (1MO…4SU, -1MO…-1SU);
/// - BYMONTHDAY 1–31 or -1; BYMONTH 1–12 with YEARLY only;
/// - at most one of COUNT (1–999) and UNTIL (a floating date-time).
/// Anything else is refused as a whole.
struct RecurrenceRule
{
    static constexpr int maxInterval = 999;
    static constexpr int minMinutelyInterval = 15;
    static constexpr int maxCount = 999;

    RecurrenceFrequency frequency = RecurrenceFrequency::daily;
    int interval = 1;
    std::optional<int> byMonth;
    std::optional<int> byMonthDay;
    QList<RecurrenceWeekday> byDay; ///< Monday first; one entry when it has an ordinal
    std::optional<int> count;
    std::optional<FloatingDateTime> until;

    /// Reads an RRULE value ("FREQ=WEEKLY;BYDAY=MO,TH"), parts in any order
    /// and letter case. Nothing when it leaves the subset; `why` then says
    /// what was wrong, for the one log line a refused rule gets.
    static std::optional<RecurrenceRule> fromText(QStringView text, QString *why = nullptr);
    /// The canonical text: FREQ, INTERVAL (above 1), BYMONTH, BYMONTHDAY,
    /// BYDAY (Monday first), COUNT, UNTIL.
    QString toText() const;
    /// Why the rule leaves the subset, or the empty text when it is within.
    QString problem() const;

    /// True for rules whose occurrences are whole days (no HOURLY/MINUTELY).
    bool isDayBased() const
    {
        return frequency != RecurrenceFrequency::minutely && frequency != RecurrenceFrequency::hourly;
    }

    bool operator==(const RecurrenceRule &) const = default;
};

} // namespace korvanta
