#pragma once

#include "models/remote_reminder_dto.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace korvanta {

/// The body of a successful sync exchange. Only the outer shape is checked
/// when it is read; each part is checked when it is asked for, so that the
/// service decides in which order the parts may fail the exchange (the
/// verdict and the cursor before anything is settled, the items after the
/// pushed changes are settled). Every failure throws SyncError, or
/// SyncFormatError for a broken item.
class SyncResponse
{
public:
    /// Reads `body`: strict UTF-8 holding one JSON object; throws SyncError
    /// "Invalid sync response: ..." otherwise.
    static SyncResponse parse(QByteArrayView body);

    /// Sync ids the server accepted; empty when missing or null.
    QStringList applied() const;
    /// Sync ids the server refused; empty when missing or null.
    QStringList rejected() const;
    /// The reminders handed over, in order; empty when missing or null. An
    /// item whose values lie outside WireLimits is left out with one log
    /// line, so that the rest still arrives and the cursor moves past it; any
    /// other broken item fails the exchange.
    QList<RemoteReminderDto> items() const;
    /// The new cursor; nothing when missing or null (the one sent stays).
    std::optional<qint64> cursor() const;

private:
    explicit SyncResponse(QJsonObject object) : _object(std::move(object)) {}

    QJsonObject _object;
};

} // namespace korvanta
