#pragma once

#include "models/enums.h"
#include "models/reminder.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace korvanta {

/// A value received from the sync server does not have the expected shape.
class SyncFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A value of an item is well formed but lies outside WireLimits. The item
/// is refused; a whole answer is not (see SyncResponse::items).
class SyncValueOutOfRange : public SyncFormatError
{
public:
    using SyncFormatError::SyncFormatError;
};

/// The widest values a peer may send. No clock reaches an instant before the
/// epoch or after the last millisecond of the year 9999 (where QDateTime and
/// every calendar peer stop), and no reminder is nagged a million times;
/// anything beyond would only feed overflowing arithmetic downstream. Both
/// the desktop and the sync server refuse items outside these ranges.
struct WireLimits
{
    static constexpr qint64 earliestInstant = 0;
    static constexpr qint64 latestInstant = 253'402'300'799'999; // 9999-12-31T23:59:59.999Z
    static constexpr qint64 maxNagCount = 1'000'000;

    /// `instant` brought within the earliest and latest instant.
    static constexpr qint64 clampInstant(qint64 instant) { return std::clamp(instant, earliestInstant, latestInstant); }
};

/// One reminder as it travels between a device and the sync server. The
/// local row id and dirty flag never leave the device.
struct RemoteReminderDto
{
    QString syncId;
    QString text;
    std::optional<QString> origin;
    std::optional<QString> originUrl;
    qint64 dueAt = 0;
    ReminderStatus status = ReminderStatus::scheduled;
    std::optional<qint64> nextNagAt;
    qint64 nagCount = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    /// The series keys of an item: `recurrence` (the canonical rule, or
    /// null for a one-off), `recurrence_start` (its floating DTSTART) and
    /// `occurrence_at` (the instant of the current occurrence).
    struct SeriesKeys
    {
        std::optional<Recurrence> series; ///< unset: a one-off
        std::optional<qint64> occurrenceAt;
        bool operator==(const SeriesKeys &) const = default;
    };
    /// Unset when the item carries no `recurrence` key (a peer from before
    /// series): the receiver keeps whatever rule it has. Set with no series
    /// when the key is null, which removes a stored rule.
    std::optional<SeriesKeys> seriesKeys;

    /// The wire form of a stored reminder, its instants and nag count
    /// brought within WireLimits: a value stored before the limits held must
    /// not make the server refuse every later push. The series keys are
    /// always present.
    static RemoteReminderDto fromReminder(const Reminder &reminder);

    /// Reads one item of a server answer. `sync_id`, `due_at`, `created_at`
    /// and `updated_at` are required; a missing or mistyped required key, or
    /// a value of the wrong kind anywhere, throws SyncFormatError. Numbers
    /// with a fraction are cut toward zero; an unknown status reads as
    /// scheduled; `seq` is accepted and ignored. An instant or `nag_count`
    /// outside WireLimits throws SyncValueOutOfRange naming the key. A
    /// `recurrence` outside the rule subset, without a usable start, or with
    /// no occurrence leaves a one-off (the key read as null), with one log
    /// line; the rest of the item stands.
    static RemoteReminderDto fromJson(const QJsonValue &json);

    /// The ten keys, and the three series keys when set, as a JSON object
    /// (for callers that do not care about key order).
    QJsonObject toJson() const;

    /// The same object as compact UTF-8 text with the keys in wire order:
    /// sync_id, text, origin, origin_url, due_at, status, next_nag_at,
    /// nag_count, created_at, updated_at, then recurrence,
    /// recurrence_start, occurrence_at when the series keys are set.
    QByteArray toJsonText() const;

    bool operator==(const RemoteReminderDto &) const = default;
};

/// A JSON number as a 64-bit integer, cut toward zero; throws SyncFormatError
/// naming `key` when the value is not a number or is out of range.
qint64 jsonInteger(const QJsonValue &value, QStringView key);

/// Appends `text` to `out` as a JSON string literal.
void appendJsonString(QByteArray &out, QStringView text);

} // namespace korvanta
