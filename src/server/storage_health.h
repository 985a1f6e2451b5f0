#pragma once

#include "server/database_location.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvanta::server {

/// Whether the storage works now, known without waiting on it: `/healthz`
/// reads it while the database may hang.
///
/// A thread of its own probes the database every `period` on a connection of
/// its own (a trivial read, bounded like every call of the store) and, for a
/// SQLite file, looks at the space left on its disk, since a full disk still
/// answers reads. The exchanges report how their storage calls went, so a
/// failure shows at once; the next good probe clears it. Every member may be
/// called from any thread.
class StorageHealth
{
public:
    /// What `/healthz` says: nothing wrong, or what is.
    struct State
    {
        bool healthy = true;
        QString problem;
    };

    /// Less free space than this on a SQLite file's disk reads as full.
    static constexpr qint64 minimumFreeBytes = 1024 * 1024;

    /// Starts probing `location` at once, then every `period`.
    StorageHealth(DatabaseLocation location, std::chrono::milliseconds period);
    ~StorageHealth();
    StorageHealth(const StorageHealth &) = delete;
    StorageHealth &operator=(const StorageHealth &) = delete;

    State state() const;
    /// False while the last probe found the database not answering at all:
    /// the exchanges answer 503 at once instead of each waiting for its
    /// deadline. A full disk still answers.
    bool answering() const;

    void reportSuccess();
    void reportFailure(const QString &reason);

private:
    void _probeLoop();
    void _probe();

    DatabaseLocation _location;
    std::chrono::milliseconds _period;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    /// The last probe's finding; empty when all was well.
    QString _probeProblem;
    bool _probeAnswered = true;
    /// The last failure an exchange reported since the last good probe.
    QString _trafficProblem;
    std::thread _thread;
};

} // namespace korvanta::server
