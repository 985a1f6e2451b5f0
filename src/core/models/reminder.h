#pragma once

#include "models/enums.h"
#include "recurrence/recurrence.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace korvanta {

/// A reminder's series, or none. Held by reference so that the rows of a
/// list, nearly all of them one-offs, stay as small as they were; copies
/// share it, and two compare equal when their series are equal.
class ReminderSeries
{
public:
    ReminderSeries() = default;
    ReminderSeries(std::nullopt_t) {}
    ReminderSeries(const Recurrence &series) : _series(std::make_shared<const Recurrence>(series)) {}
    ReminderSeries(const std::optional<Recurrence> &series)
        : _series(series ? std::make_shared<const Recurrence>(*series) : nullptr)
    {}

    bool has_value() const { return _series != nullptr; }
    explicit operator bool() const { return has_value(); }
    const Recurrence &operator*() const { return *_series; }
    const Recurrence *operator->() const { return _series.get(); }
    std::optional<Recurrence> toOptional() const { return _series ? std::optional(*_series) : std::nullopt; }

    bool operator==(const ReminderSeries &other) const
    {
        return _series == other._series || (_series && other._series && *_series == *other._series);
    }

private:
    std::shared_ptr<const Recurrence> _series;
};

/// One stored reminder: a row of the `reminders` table, read-only once built.
/// Instants are milliseconds since the Unix epoch.
struct Reminder
{
    qint64 id = 0;
    QString syncId; ///< UUID v4, or empty when the row has none
    QString text;
    std::optional<QString> origin; ///< where it came from; unset for local reminders
    std::optional<QString> originUrl;
    qint64 dueAt = 0;
    ReminderStatus status = ReminderStatus::scheduled;
    std::optional<qint64> nextNagAt; ///< next repeated notification, if planned
    qint64 nagCount = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0; ///< always at least 1 in a built record
    bool dirty = false;   ///< changed since the last push to the sync server
    /// A recurring reminder's series; the row stands for one occurrence.
    ReminderSeries recurrence;
    /// The instant of the occurrence the row stands for; a snooze moves
    /// `dueAt`, never this. Unset for a one-off.
    std::optional<qint64> occurrenceAt;

    bool operator==(const Reminder &) const = default;
};

} // namespace korvanta

// Lists of thousands of reminders grow by moving memory, not element by element.
Q_DECLARE_TYPEINFO(korvanta::Reminder, Q_RELOCATABLE_TYPE);
