#pragma once

#include "models/remote_reminder_dto.h"
#include "server/sync_store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <stdexcept>

namespace korvanta::server {

/// A request the server refuses before anything is stored: the HTTP status
/// (400 or 413) and a one-line reason that quotes no value of the request.
class RejectedRequest : public std::runtime_error
{
public:
    RejectedRequest(int status, const QString &reason) : std::runtime_error(reason.toStdString()), _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

/// The limits of one exchange. The client sends at most 500 changes; the
/// field lengths leave room for any reminder a person or a bot writes.
struct RequestLimits
{
    static constexpr qsizetype bodyBytes = 4 * 1024 * 1024;
    static constexpr qsizetype changes = 500;
    static constexpr qsizetype syncIdChars = 64;
    static constexpr qsizetype textChars = 10'000;
    static constexpr qsizetype originChars = 200;
    static constexpr qsizetype originUrlChars = 2'048;
};

/// The body of `POST …/v1/sync`, read by the core's own reminder rules.
struct SyncRequest
{
    qint64 cursor = 0;
    QList<RemoteReminderDto> changes;

    /// Reads a body: strict UTF-8, one JSON object with `cursor` (a number
    /// from 0; missing or null reads as 0) and `changes` (an array of
    /// reminders as RemoteReminderDto::fromJson reads them; missing or null
    /// reads as empty; a missing or null `text` reads as ""). Throws
    /// RejectedRequest: 413 for a body over RequestLimits::bodyBytes, 400 for
    /// anything else that breaks the shape or the limits (an empty `sync_id`,
    /// text that breaks the StoredText rule among them).
    static SyncRequest parse(QByteArrayView body);
};

/// The answer body: `applied`, `rejected`, `items` (ten keys each, in wire
/// order) and `cursor`.
QByteArray encodeExchangeResult(const ExchangeResult &result);

} // namespace korvanta::server
