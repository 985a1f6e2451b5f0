#pragma once

#include "models/app_settings.h"
#include "models/clock.h"
#include "models/merge_remote_result.h"
#include "models/reminder.h"
#include "models/remote_reminder_dto.h"
#include "store/credential_store.h"
#include "store/store_error.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvanta {

namespace testing {
class ReminderDatabaseTestAccess;
}

/// A fresh random UUID version 4 in lower-case canonical 8-4-4-4-12 form,
/// drawn from the cryptographically secure generator.
QString generateUuidV4();

/// Replaces every "--" with an em dash, left to right without overlap.
QString foldDashes(QString text);

/// The application's only persistent store: one SQLite file holding the
/// reminders and the settings. Every call is synchronous; database errors
/// are not caught and reach the caller as StoreError (store_error.h), with
/// SQLite's message and code; the database engine itself stays out of sight.
///
/// Every statement that changes a reminder on the user's behalf applies the
/// change rule: `updated_at = MAX(updated_at + 1, now)` and `dirty = 1`, so the
/// change instant grows even when the clock stands still or runs back. The
/// store's arithmetic stops at WireLimits instead of overflowing, and a
/// stored row that cannot be read (a value of the wrong type) is left out of
/// every list with one log line rather than failing the list, the scheduler
/// or sync; a synced copy of it replaces it.
class ReminderDatabase
{
public:
    /// Milliseconds another connection's write lock is waited for before a
    /// statement fails as busy (the program and korvanta-cli share the file).
    static constexpr int busyTimeoutMs = 5000;
    /// The file layout this program writes (SQLite's user_version): 0 before
    /// recurring reminders, 1 with their columns. A file with a higher number
    /// is refused, unchanged.
    static constexpr int schemaVersion = 1;

    /// Opens (creating when absent, with missing directories) the store at
    /// `path`, enables WAL, creates the schema and runs the migrations. The
    /// store's files (the database, its -wal and -shm) are readable by their
    /// owner only, existing ones tightened; a folder created for them is
    /// too (an existing folder is left as it is, see getSupportDirectory).
    /// Throws StoreOpenError naming the path and reason; a file that is not a
    /// database keeps its content.
    static std::unique_ptr<ReminderDatabase> openFile(const QString &path, std::shared_ptr<CredentialStore> credentials,
                                                      Clock clock = systemClock());

    ~ReminderDatabase();
    ReminderDatabase(const ReminderDatabase &) = delete;
    ReminderDatabase &operator=(const ReminderDatabase &) = delete;

    /// Closes the connection; no operation may follow.
    void close();

    QString path() const { return _path; }
    /// The store's identity in the credential store: the canonical path of
    /// its file, so that each store keeps secrets of its own.
    QString credentialScope() const { return _credentialScope; }

    // --- reminders -------------------------------------------------------

    /// Inserts a scheduled, dirty reminder with a fresh sync id; the text has
    /// its dashes folded. A due instant in the past is accepted.
    Reminder createReminder(qint64 dueAt, const QString &text);
    /// Only scheduled, sent and note reminders can be renamed.
    bool renameReminder(qint64 id, const QString &text);
    /// Any status may follow any status; the planned nag is dropped.
    bool setStatus(qint64 id, ReminderStatus status);
    /// Reschedules a sent, scheduled or note reminder to `dueAt`.
    bool snooze(qint64 id, qint64 dueAt);
    /// Brings a done or cancelled reminder back, only to a future `dueAt`.
    bool restore(qint64 id, qint64 dueAt, qint64 now);
    /// Removes the row whatever its status, without the change rule: the
    /// reminder is simply gone. False when there was no such row.
    bool deletePermanently(qint64 id);
    /// Deletes every reminder in the trash; returns how many.
    int clearTrash();
    /// The reminder with this id, or nothing.
    std::optional<Reminder> getReminder(qint64 id);
    /// The reminder with this sync id, or nothing (the empty id finds none).
    std::optional<Reminder> getReminderBySyncId(const QString &syncId);

    /// A reminder brought in from elsewhere (a calendar file) as it stands
    /// there: with its own sync id, state and origin.
    struct ImportedReminder
    {
        QString syncId;
        QString text;
        std::optional<QString> origin;
        std::optional<QString> originUrl;
        qint64 dueAt = 0;
        ReminderStatus status = ReminderStatus::scheduled;
        /// A series, standing for its occurrence at `dueAt`.
        std::optional<Recurrence> recurrence;
    };
    /// Creates every reminder of `items` whose sync id no stored row holds
    /// yet (nor an earlier item), as createReminder does (dashes folded,
    /// dirty, created and changed now), all in one transaction: a failure
    /// stores none of them. Returns the created reminders in `items`' order.
    QList<Reminder> importReminders(const QList<ImportedReminder> &items);

    /// Identifies the state of the stored data as this connection last saw
    /// it: equal stamps mean no row of the file changed in between, whether
    /// through this connection or another process's.
    struct ChangeStamp
    {
        qint64 otherConnections = 0; ///< SQLite's data_version
        qint64 thisConnection = 0;   ///< rows this connection has changed
        bool operator==(const ChangeStamp &) const = default;
    };
    ChangeStamp changeStamp();

    QList<Reminder> listActive();    ///< scheduled and sent, by due time
    QList<Reminder> listCompleted(); ///< done, latest due first
    QList<Reminder> listTrash();     ///< cancelled, most recently trashed first
    QList<Reminder> listNotes();     ///< notes, oldest change first

    // --- recurring reminders (series_store.cpp) --------------------------
    // A series is one row standing for its current occurrence: `due_at` is
    // that occurrence (or where a snooze moved it), `occurrence_at` the
    // occurrence itself, `recurrence_rule`/`recurrence_start` the RRULE and
    // its floating DTSTART. Every change follows the change rule.

    /// Inserts a scheduled series whose current occurrence is `dueAt`, as
    /// createReminder does for a one-off.
    Reminder createSeries(qint64 dueAt, const QString &text, const Recurrence &series);
    /// What Done did to a reminder.
    struct Completion
    {
        bool changed = false;
        /// The occurrence a series moved on to; unset when it was completed.
        std::optional<qint64> nextAt;
    };
    /// Done: a scheduled or sent series moves to its first occurrence after
    /// both `now` and the occurrence it stood for (scheduled, nags cleared,
    /// nag count 0); one without a further occurrence, and anything else,
    /// is completed as setStatus(done) does.
    Completion completeOccurrence(qint64 id, qint64 now);
    /// Replaces (or with nothing, drops) the rule of a sent, scheduled or
    /// note reminder and moves it to `dueAt`, its current occurrence, as
    /// snooze does.
    bool setSeries(qint64 id, const std::optional<Recurrence> &series, qint64 dueAt);
    /// Series whose next occurrence came while they waited: a sent one not
    /// acknowledged, or a scheduled one left due while the machine was off.
    /// Each moves to the latest occurrence at or before `now`, scheduled and
    /// with its nags cleared, so that the next takeDue delivers it once, as
    /// a first delivery; returns their ids.
    QList<qint64> advanceOverdueSeries(qint64 now);

    // --- settings --------------------------------------------------------

    /// Whether a settings read asks the credential store for the two secrets.
    enum class Secrets {
        read,
        /// Leaves the sync key and the speech key empty and the credential
        /// store untouched: each of its reads is a round trip to another
        /// process, which a start that shows its window makes after its
        /// first frame. Such settings must never be saved as they are.
        leftOut,
    };
    /// The stored settings; missing or unreadable values take their defaults,
    /// `lang` falls back to `fallbackLang` (else ru).
    AppSettings getSettings(std::optional<AppLang> fallbackLang = std::nullopt, Secrets secrets = Secrets::read);
    /// Writes every setting in one transaction; a changed sync endpoint or key
    /// resets the cursor and queues every non-trashed reminder for a push.
    /// The two secrets go to the credential store, never into the table.
    void saveSettings(const AppSettings &settings);
    /// A secret still sits in the table, where an older release kept it;
    /// the next save moves it to the credential store.
    bool hasPlainSecrets();

    // --- scheduling and sync bookkeeping ----------------------------------
    // (scheduler_store.cpp, sync_bookkeeping.cpp)

    /// Most changes one push carries; the rest wait for the next exchange.
    static constexpr int dirtyListLimit = 500;

    /// Moves every scheduled reminder due at or before `now` to sent, in one
    /// transaction, and returns them by ascending id. Each is recorded as a
    /// pending delivery in the same transaction, so that a notification the
    /// desktop never showed (the process died, the server did not answer) is
    /// not lost with it.
    QList<Reminder> takeDue(qint64 now);
    /// Raises every sent reminder whose planned nag is at or before `now`:
    /// counts the nag and plans the next one (the second at due + 5 h 45 min,
    /// later ones at `nextAt`), in one transaction; returns them by id. Each
    /// is recorded as a pending delivery, as with takeDue.
    QList<Reminder> takeNags(qint64 nextAt, qint64 now);
    /// A delivery taken but not confirmed shown: the reminder, still sent,
    /// and whether it was a nag.
    struct PendingDelivery
    {
        Reminder reminder;
        bool isNag = false;
    };
    /// The pending deliveries of reminders that are still sent, by ascending
    /// id; records of reminders that left that state are dropped. A local
    /// matter: never synced.
    QList<PendingDelivery> pendingDeliveries();
    /// The desktop has shown reminder `id`'s notification.
    void confirmDelivery(qint64 id);
    /// Gives every sent reminder without a planned nag one at `nextAt`. A
    /// local matter: neither `updated_at` nor `dirty` changes.
    void armDormantNags(qint64 nextAt);
    /// Plans the first nag of a reminder that is still sent; false when it
    /// has left that state meanwhile.
    bool planFirstNag(qint64 id, qint64 nextNagAt, qint64 now);

    /// Up to `dirtyListLimit` reminders with unpushed changes, oldest change first.
    QList<Reminder> listDirtyReminders();
    /// Clears `dirty` for each (sync id, pushed `updated_at`) whose row has not
    /// changed since it was read for the push; in one transaction.
    void markRemindersSynced(const QList<std::pair<QString, qint64>> &settled);
    /// Merges the server's reminders in order: newer `updated_at` wins, a tie
    /// goes to the server; in one transaction.
    MergeRemoteResult mergeRemoteReminders(const QList<RemoteReminderDto> &items);
    /// Merges `items` as mergeRemoteReminders does, then stores `cursor` as
    /// setSyncCursor does, in one transaction: when either fails, neither a
    /// merged row nor the new cursor stays, so the next exchange fetches the
    /// same items again.
    MergeRemoteResult mergeRemoteRemindersAndSetCursor(const QList<RemoteReminderDto> &items, qint64 cursor);
    /// The position in the server's change feed; 0 when absent or unreadable.
    qint64 getSyncCursor();
    /// Stores the position the server gave (as decimal text, key `sync_cursor`).
    void setSyncCursor(qint64 cursor);

private:
    /// The SQLite connection; defined in store/internal/connection.h, which
    /// only the store's own sources include.
    struct Connection;
    /// The test suite's one way in (tests/support/store_test_access.h).
    friend class testing::ReminderDatabaseTestAccess;

    ReminderDatabase(QString path, std::unique_ptr<Connection> db, std::shared_ptr<CredentialStore> credentials,
                     Clock clock);

    /// Runs `body` inside BEGIN IMMEDIATE … COMMIT; on any error rolls back
    /// and rethrows the same error. Transactions do not nest.
    template <typename Body> auto _transaction(Body &&body) -> decltype(body());
    void _begin();
    void _commit();
    /// Ends a failed transaction; never throws, so the first error stands.
    void _rollback() noexcept;

    /// Runs a SELECT over `reminders` and builds every row into a record
    /// (`updated_at` below 1 reads as `created_at`, a null `sync_id` as empty,
    /// an unknown status as scheduled; a column of the wrong type fails).
    QList<Reminder> _query(const QString &sql, const QVariantList &parameters = {});
    /// The rows with these ids (never empty), by ascending id.
    QList<Reminder> _byIds(const QList<qint64> &ids);
    /// The body of a merge, inside a transaction the caller holds; `now`
    /// decides which overwritten reminders are no longer due.
    MergeRemoteResult _mergeRemote(const QList<RemoteReminderDto> &items, qint64 now);
    /// Runs one statement; the number of rows it changed.
    int _exec(const QString &sql, const QVariantList &parameters = {});
    qint64 _now() const { return _clock(); }

    void _createSchema();
    void _migrateSyncColumns();
    void _migrateLegacySyncUrl();
    void _migrateSeriesColumns();
    void _resetSyncCursorAndMarkDirty();

    QString _path;
    QString _credentialScope;
    std::unique_ptr<Connection> _db;
    std::shared_ptr<CredentialStore> _credentials;
    Clock _clock;
};

template <typename Body> auto ReminderDatabase::_transaction(Body &&body) -> decltype(body())
{
    _begin();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            _commit();
        } else {
            auto result = body();
            _commit();
            return result;
        }
    } catch (...) {
        // The failed COMMIT may already have ended the transaction; the
        // caller sees the original error either way.
        _rollback();
        throw;
    }
}

} // namespace korvanta
