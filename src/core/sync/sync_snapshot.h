#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvanta {

/// Where synchronisation stands.
enum class SyncPhase {
    disabled, ///< sync is not configured
    syncing,  ///< an exchange is running
    synced,   ///< the last exchange succeeded
    error,    ///< the last exchange failed
};

/// The phase's name ("synced").
QString name(SyncPhase phase);

/// The published sync state, immutable.
struct SyncSnapshot
{
    SyncPhase phase = SyncPhase::disabled;
    /// Local time the last successful exchange ended; carried into later
    /// syncing and error snapshots.
    std::optional<QDateTime> lastSyncAt;
    /// The error text, in error snapshots only.
    std::optional<QString> message;

    /// Sync not configured: no time, no message.
    static const SyncSnapshot &disabled()
    {
        static const SyncSnapshot snapshot;
        return snapshot;
    }

    bool operator==(const SyncSnapshot &) const = default;
};

} // namespace korvanta
