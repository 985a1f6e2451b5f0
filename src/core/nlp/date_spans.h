#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Every piece of normalised text that says when: relative offsets, day
// words, calendar dates, weekdays, lone parts of day and clock times, each
// resolved to a local moment.
namespace korvanta {

namespace detail {

/// One recognised span of the normalised text.
struct SpanMatch
{
    qsizetype start = 0; ///< first character (UTF-16 offset)
    qsizetype end = 0;   ///< just past the span
    QString text;
    QDateTime due;         ///< local; carries a provisional 12:00 while `hasTime` is false
    bool fixesDay = false; ///< a relative offset, a day word or a calendar date
    bool isWeekday = false;
    bool hasTime = false;      ///< the span fixes the time of day
    bool timeExplicit = false; ///< no morning/afternoon guess needed
    bool isOffset = false;     ///< minutes or hours from now: exact, takes no clock time
    bool bareTomorrow = false; ///< the word for tomorrow alone
};

} // namespace detail

/// The spans of `text` in text order. Overlaps keep the longer span (the
/// earlier family on a tie); a clock time directly after a date, weekday or
/// part of day joins it. `now` is the local moment of the parse.
QList<detail::SpanMatch> _findDateAndRelativeSpans(const QString &text, const QDateTime &now,
                                                   const QSet<qsizetype> &explicitTimeStarts);

/// The next `weekday` (1 = Monday … 7 = Sunday) at `hour`, or at 12:00 without
/// one; today only when an hour is given that is still ahead.
std::optional<QDateTime> resolveWeekday(int weekday, std::optional<int> hour, const QDateTime &now);
/// `day` `month` at 12:00 of `year`; without a year the current one, or the
/// next when the date has already passed. Overflowing days carry.
std::optional<QDateTime> resolveMonthDay(int month, int day, std::optional<int> year, const QDateTime &now);

/// `n` calendar months after `t`, the day clamped to the target month.
std::optional<QDateTime> _addMonths(const QDateTime &t, qint64 n);
/// Days in `month` of `year`; months beyond 1–12 carry into the year.
int _daysInMonth(int year, int month);

} // namespace korvanta
