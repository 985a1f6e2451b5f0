#pragma once

#include "models/clock.h"
#include "models/remote_reminder_dto.h"
#include "server/database_location.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace korvanta::server {

/// The database failed or cannot be opened. The text names the operation and
/// the database's reason; it never holds a key or a reminder's text.
class SyncStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// One account as the `accounts` command lists it.
struct AccountSummary
{
    QString name;
    qint64 reminderCount = 0;
    /// Digest prefixes of the linked keys, sorted.
    QStringList keyPrefixes;
};

/// A chat user known to the bot.
struct ChatUser
{
    qint64 userId = 0;
    QString account;
    qint64 chatId = 0;
    QString language;
    /// IANA name; empty for the server's own zone.
    QString timeZone;
};

/// A due reminder to send to a chat.
struct ChatDelivery
{
    QString account;
    qint64 chatId = 0;
    QString language;
    QString timeZone;
    RemoteReminderDto reminder;
    /// The due moment as the row holds it, which names the claim even when
    /// `reminder.dueAt` reads clamped into the wire's range.
    qint64 storedDueAt = 0;
};

/// A typed line that waits for a preset button.
struct PendingReminder
{
    qint64 userId = 0;
    QString text;
    std::optional<QString> origin;
    std::optional<QString> originUrl;
};

/// The account a key is linked to and where that account's feed stands.
struct LinkedAccount
{
    QString account;
    qint64 feedPosition = 0;
};

/// What one exchange did and what it hands back.
struct ExchangeResult
{
    QStringList applied;
    QStringList rejected;
    QList<RemoteReminderDto> items;
    qint64 cursor = 0;
};

/// Everything the server stores: accounts, the keys linked to them (as
/// digests) and each account's reminders with their place in the account's
/// change feed. One SQL code path over Qt SQL serves a SQLite file and a
/// PostgreSQL database alike; several server processes may share one
/// PostgreSQL database.
///
/// The schema is created or brought up to date when the store opens (see
/// schema.h). Every operation runs in one transaction of its own; a failure
/// rolls it back entirely and throws SyncStoreError. A connection that broke
/// is opened again by the next operation. No wait on the database is
/// unbounded: SQLite waits at most 5 s for a lock; on PostgreSQL a connection
/// attempt gives up after 5 s and a statement after 5 s on the server's
/// clock, and the socket of a statement the server leaves unanswered for 8 s
/// is shut down. One store is one connection, for one thread.
class SyncStore
{
public:
    /// The most reminders one exchange hands back.
    static constexpr int pageLimit = 500;

    /// Whether opening brings the schema up to date (the server and every
    /// command that changes data), leaves the database as it is (`check`),
    /// or only reads it: a SQLite file opened read-only that waits at most
    /// readerBusyTimeoutMs for a lock, for a thread that must never be held
    /// up long (the HTTP threads' polls).
    enum class SchemaPolicy { migrate, leave, readOnly };

    /// How long a SchemaPolicy::readOnly store waits for a lock. Reads of a
    /// WAL file wait only in rare moments (another connection recovering the
    /// log); the caller then hands the work to a store that may wait longer.
    static constexpr int readerBusyTimeoutMs = 100;

    /// Opens (and for SQLite creates, in WAL mode) the database and migrates
    /// its schema. Throws SyncStoreError when it cannot, or when the schema
    /// is newer than this program knows. With SchemaPolicy::leave nothing is
    /// created or migrated (a SQLite file is still created when missing);
    /// with SchemaPolicy::readOnly nothing is created, migrated or written,
    /// and a missing file is an error.
    explicit SyncStore(const DatabaseLocation &location, Clock clock = systemClock(),
                       SchemaPolicy schema = SchemaPolicy::migrate);
    ~SyncStore();
    SyncStore(const SyncStore &) = delete;
    SyncStore &operator=(const SyncStore &) = delete;

    /// The schema version the database is at.
    int schemaVersion();
    /// Whether the database answers a trivial query now.
    bool isReachable();

    // Keys and accounts ----------------------------------------------------

    /// The account a key digest is linked to, if any.
    std::optional<QString> accountOfKey(const QString &digest);
    /// The account a key digest is linked to with its feed position, read
    /// in one statement (so as of one moment) without a transaction around
    /// it; nothing when the key is not linked or its account is gone. What
    /// a poll that changes nothing needs: with the cursor at the feed
    /// position, its exchange hands back nothing and the same cursor.
    std::optional<LinkedAccount> linkedAccount(const QString &digest);
    /// Links a key digest to `account`, creating the account when it does
    /// not exist; a key linked elsewhere moves. Returns the account the key
    /// was linked to before, if any.
    std::optional<QString> linkKey(const QString &digest, const QString &account);
    /// Links a key digest to `account` unless it is linked already; returns
    /// the account the key is linked to afterwards.
    QString linkKeyIfUnknown(const QString &digest, const QString &account);
    /// Links `newDigest` to the account `oldDigest` is linked to and forgets
    /// `oldDigest`, in one transaction, so the old key is refused from then
    /// on; returns that account, or nothing (changing nothing) when
    /// `oldDigest` is not linked.
    std::optional<QString> replaceKey(const QString &oldDigest, const QString &newDigest);
    /// Forgets a key; false when it was not linked. The account and its
    /// reminders stay, even when this was its last key.
    bool unlinkKey(const QString &digest);
    /// Every account with its keys and number of reminders, by name.
    QList<AccountSummary> accounts();
    /// Removes an account, its keys and its reminders, and the chat users
    /// linked to it with what the bot kept for them; false when there is no
    /// such account.
    bool deleteAccount(const QString &name);

    /// Writes a consistent copy of a SQLite database to the new file `path`
    /// while others go on using it (VACUUM INTO: one read transaction, so
    /// the copy is the database as of one moment). Throws SyncStoreError
    /// when the copy fails, and for PostgreSQL, whose own tool (pg_dump)
    /// does this.
    void backupTo(const QString &path);

    // Exchange -------------------------------------------------------------

    /// One sync exchange of `account`, in one transaction. Each change is
    /// stored when its `updated_at` is at least the stored one's (a tie goes
    /// to the newcomer, as on the client) and listed in `applied`; an older
    /// change is listed in `rejected` and changes nothing. A change equal to
    /// the stored version is applied without taking a new feed position.
    /// `items` are the account's reminders after `cursor` in feed order,
    /// without those this exchange stored, at most pageLimit of them; the
    /// returned cursor is the last position handed back when the page is
    /// full, else the account's feed position (so it covers what this
    /// exchange stored). A cursor beyond the feed (a store that was replaced)
    /// reads from the start. An exchange without changes only reads: it
    /// locks nothing and writes nothing. Throws SyncStoreError, and AccountGoneError
    /// when the account no longer exists.
    ExchangeResult exchange(const QString &account, qint64 cursor, const QList<RemoteReminderDto> &changes);

    // Chat bot ------------------------------------------------------------

    /// The next update id the bot asks for (0 before the first).
    qint64 telegramOffset();
    /// The largest update id the bot handled, if any.
    std::optional<qint64> lastHandledUpdate();
    /// Records that update `id` was handled: the offset moves past it, or
    /// stays at the largest 64-bit id rather than wrap, and neither ever
    /// moves back.
    void setUpdateHandled(qint64 id);
    /// The bot's record of a chat user, if the user ever linked a key.
    std::optional<ChatUser> chatUser(qint64 userId);
    /// Links a key digest to the user's account and records the chat and
    /// language; returns the account. A user's first link joins the account
    /// the key already belongs to, else makes "telegram-<id>".
    QString linkChatKey(qint64 userId, qint64 chatId, const QString &language, const QString &digest);
    /// Forgets a key linked to the user's account; false when it was not.
    bool unlinkChatKey(qint64 userId, const QString &digest);
    /// Records the zone the user's typed times are read in.
    void setChatTimeZone(qint64 userId, const QString &timeZone);
    /// The newest version of one reminder, if it exists.
    std::optional<RemoteReminderDto> reminder(const QString &account, const QString &syncId);
    void addPending(const QString &token, const PendingReminder &pending);
    /// Removes and returns a waiting line.
    std::optional<PendingReminder> takePending(const QString &token);
    /// Every reminder of a chat user's account due at `now` or before and
    /// not yet claimed for the chat for that due moment, claimed in the same
    /// transaction: scheduled ones, and those a desktop already showed in
    /// the last day. Done, cancelled and notes are never sent. Instants read
    /// as the exchange hands them out (within WireLimits).
    QList<ChatDelivery> takeDueForChats(qint64 now);
    /// Records that the Bot API took a claimed delivery (or refused it for
    /// good): no later start sends it again.
    void confirmChatDelivery(const ChatDelivery &delivery);
    /// Drops every claim never confirmed (a stop or a crash caught it in
    /// flight), so the next look sends those reminders again if they are
    /// still due; returns how many. Run by the one bot as it starts.
    int releaseUnconfirmedChatDeliveries();
    /// A short token that names one reminder in a button's data, the same
    /// for every call with that reminder.
    QString buttonToken(const QString &account, const QString &syncId);
    /// The sync id a button token of the account names, if any.
    std::optional<QString> syncIdOfButton(const QString &account, const QString &token);

private:
    enum class Access { write, read };
    template <typename Work> auto _transaction(const char *operation, Work &&work, Access access = Access::write);
    void _open();
    void _migrate();
    void _exec(const QString &sql);
    QSqlQuery &_run(const QString &sql, const QVariantList &values = {});
    [[noreturn]] void _fail(const char *operation, const QString &reason);

    DatabaseLocation _location;
    Clock _clock;
    bool _readOnly = false;
    QString _connectionName;
    /// Prepared statements by their text, dropped with the connection.
    QHash<QString, std::shared_ptr<QSqlQuery>> _statements;
};

/// The account of an exchange was deleted after its key was looked up.
class AccountGoneError : public SyncStoreError
{
public:
    using SyncStoreError::SyncStoreError;
};

} // namespace korvanta::server
