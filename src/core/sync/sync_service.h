#pragma once

#include "models/app_settings.h"
#include "models/clock.h"
#include "models/merge_remote_result.h"
#include "sync/sync_error.h"
#include "sync/sync_snapshot.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkReply;

namespace korvanta {

class ReminderDatabase;

/// A new sync key: "kvt_" and 12 secure random bytes in URL-safe Base64,
/// 20 characters in all.
QString generateSyncKey();

/// The request URL for a server base: white space trimmed, trailing slashes
/// dropped, "/v1/sync" appended.
QString syncRequestUrl(const QString &serverUrl);

/// The sync service's periods, overridable so tests stay fast.
struct SyncTiming
{
    std::chrono::milliseconds periodicInterval{30'000};
    std::chrono::milliseconds pushDebounce{250};
    /// The whole exchange, from sending the request to the last byte read.
    std::chrono::milliseconds exchangeLimit{12'000};
};

/// Keeps the local reminders in step with the sync server. One exchange is
/// one POST: the local changes and the last cursor go out; the server's
/// verdict on them, the reminders it hands over and a new cursor come back.
/// Only one exchange runs at a time; requests made meanwhile collapse into
/// one follow-up exchange.
class SyncService : public QObject
{
    Q_OBJECT

public:
    using ReadSettings = std::function<AppSettings()>;
    using OnRemoteMerged = std::function<void(const MergeRemoteResult &)>;
    using OnSnapshot = std::function<void(const SyncSnapshot &)>;

    /// `readSettings` is asked at the start of every operation; when empty,
    /// the store's own settings are read (the key from its credential store).
    SyncService(ReminderDatabase &database, ReadSettings readSettings, OnRemoteMerged onRemoteMerged,
                OnSnapshot onSnapshot, Clock clock = systemClock(), SyncTiming timing = SyncTiming());
    ~SyncService() override;

    /// Syncs now when configured (else publishes `disabled`), then every
    /// periodic interval while configured.
    void start();
    /// After a settings change (the controller calls it): when sync is
    /// configured, starts an exchange without waiting for it; otherwise
    /// publishes the `disabled` snapshot (`_refreshIdleOrSync`, public
    /// because the controller calls it).
    void refreshIdleOrSync();
    /// After a local change: one exchange after a quiet debounce period.
    /// Does nothing while sync is not configured.
    void schedulePush();
    /// Runs one exchange. True when it succeeded; false when sync is not
    /// configured, when one was already running (another then follows it),
    /// or when it failed (the error snapshot holds the reason).
    QCoro::Task<bool> syncNow();
    /// Stops both timers and closes the HTTP client; an exchange in flight
    /// ends with an error.
    void dispose();

    /// The last published snapshot (`disabled` before the first).
    const SyncSnapshot &snapshot() const { return _snapshot; }
    /// An exchange is in progress.
    bool isRunning() const { return _running; }

private:
    struct HttpAnswer
    {
        int status = 0;
        QByteArray body;
    };

    /// Stores `snapshot` as current and tells `onSnapshot`.
    void _emit(const SyncSnapshot &snapshot);
    AppSettings _readSettings() const;
    /// Settings are readable and say sync is configured.
    bool _configured() const;
    /// The steps of one exchange that may fail; returns the merge result.
    /// `alive` turns false when the service is destroyed mid-exchange.
    QCoro::Task<MergeRemoteResult> _exchange(AppSettings settings, std::shared_ptr<bool> alive);
    /// One POST within the exchange limit; any status comes back, a network
    /// failure or time-out throws.
    QCoro::Task<HttpAnswer> _post(const QUrl &url, const QString &key, const QByteArray &body,
                                  std::shared_ptr<bool> alive);
    void _syncDetached();

    ReminderDatabase &_database;
    ReadSettings _readSettingsCallback;
    OnRemoteMerged _onRemoteMerged;
    OnSnapshot _onSnapshot;
    Clock _clock;
    SyncTiming _timing;
    std::unique_ptr<QNetworkAccessManager> _http;
    QPointer<QNetworkReply> _inFlight;
    std::unique_ptr<QTimer> _periodicTimer;
    std::unique_ptr<QTimer> _pushTimer;
    bool _running = false;
    bool _pending = false;
    bool _closed = false;
    SyncSnapshot _snapshot = SyncSnapshot::disabled();
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace korvanta
