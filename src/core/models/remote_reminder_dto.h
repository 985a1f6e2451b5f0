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

    /// The wire form of a stored reminder, its instants and nag count
    /// brought within WireLimits: a value stored before the limits held must
    /// not make the server refuse every later push.
    static RemoteReminderDto fromReminder(const Reminder &reminder);

    /// Reads one item of a server answer. `sync_id`, `due_at`, `created_at`
    /// and `updated_at` are required; a missing or mistyped required key, or
    /// a value of the wrong kind anywhere, throws SyncFormatError. Numbers
    /// with a fraction are cut toward zero; an unknown status reads as
    /// scheduled; `seq` is accepted and ignored. An instant or `nag_count`
    /// outside WireLimits throws SyncValueOutOfRange naming the key.
    static RemoteReminderDto fromJson(const QJsonValue &json);

    /// The ten keys as a JSON object (for callers that do not care about
    /// key order).
    QJsonObject toJson() const;

    /// The same object as compact UTF-8 text with the keys in wire order:
    /// sync_id, text, origin, origin_url, due_at, status, next_nag_at,
    /// nag_count, created_at, updated_at.
    QByteArray toJsonText() const;

    bool operator==(const RemoteReminderDto &) const = default;
};

/// A JSON number as a 64-bit integer, cut toward zero; throws SyncFormatError
/// naming `key` when the value is not a number or is out of range.
qint64 jsonInteger(const QJsonValue &value, QStringView key);

/// Appends `text` to `out` as a JSON string literal.
void appendJsonString(QByteArray &out, QStringView text);

} // namespace korvanta
