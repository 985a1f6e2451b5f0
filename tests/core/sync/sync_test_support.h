#pragma once

#include "core/sync/sync_server_fixture.h"
#include "support/temp_store.h"
#include "sync/sync_service.h"

#include <QTest>

#include <functional>

namespace korvanta::testing {

/// A linked key of the right length.
inline const QString linkedKey = QStringLiteral("kvt_AAAAbbbbCCCCdddd");

/// Turns sync on in the store's own settings.
inline void configureSync(ReminderDatabase &db, const QString &url, const QString &key)
{
    db.saveSettings(db.getSettings().copyWith({.syncEnabled = true, .syncKey = key, .syncServerUrl = url}));
}

/// Makes SQLite itself refuse every write of the sync cursor into the store
/// at `path` (inserted or updated), as a full disk would, until
/// allowCursorWrites; every other row stays writable.
inline void refuseCursorWrites(const QString &path)
{
    for (const QString &event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE")})
        execSql(path, QStringLiteral("CREATE TRIGGER refuse_cursor_%1 BEFORE %1 ON settings "
                                     "WHEN NEW.key = 'sync_cursor' BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                          .arg(event));
}

inline void allowCursorWrites(const QString &path)
{
    for (const QString &event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE")})
        execSql(path, QStringLiteral("DROP TRIGGER refuse_cursor_%1").arg(event));
}

/// Runs the event loop until `condition` holds or `timeoutMs` passes.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 3000)
{
    for (int waited = 0; !condition(); waited += 5) {
        if (waited >= timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

/// A store syncing with a server through a real SyncService, recording what
/// the service publishes.
struct SyncClient
{
    explicit SyncClient(const QString &url, const QString &key = linkedKey, SyncTiming timing = fastTiming())
    {
        configureSync(*store.db, url, key);
        service = std::make_unique<SyncService>(
            *store.db, nullptr, [this](const MergeRemoteResult &r) { merges.append(r); },
            [this](const SyncSnapshot &s) { snapshots.append(s); }, store.time.clock(), timing);
    }

    static SyncTiming fastTiming()
    {
        SyncTiming timing;
        timing.exchangeLimit = std::chrono::milliseconds(500);
        return timing;
    }

    bool sync() { return QCoro::waitFor(service->syncNow()); }
    const SyncSnapshot &last() const { return service->snapshot(); }

    TempStore store;
    QList<SyncSnapshot> snapshots;
    QList<MergeRemoteResult> merges;
    std::unique_ptr<SyncService> service;
};

} // namespace korvanta::testing
