#include "server/sync_store.h"

#include "server/key_digest.h"
#include "server/schema.h"
#include "server/socket_deadlines.h"
#include "store/reminder_database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>

namespace korvanta::server {

namespace {

// Every wait on the database is bounded, so a database that stops
// answering turns into an error the caller can answer with (503) instead of
// a thread stuck for as long as it hangs. SQLite waits at most this long for
// another writer's lock.
constexpr int sqliteBusyTimeoutMs = 5'000;
// PostgreSQL: libpq gives up a connection attempt after connectTimeoutS, the
// server cancels a statement (or a lock wait) after statementTimeoutMs, and
// the kernel drops a TCP connection whose data goes unacknowledged for
// tcpUserTimeoutMs. A server that stopped without closing anything (a frozen
// machine, a stopped process behind a Unix socket) is caught by the client's
// own deadline: the socket is shut down statementDeadline after a statement
// went out.
constexpr int connectTimeoutS = 5;
constexpr int statementTimeoutMs = 5'000;
constexpr int tcpUserTimeoutMs = 10'000;
constexpr std::chrono::milliseconds statementDeadline{statementTimeoutMs + 3'000};
/// A desktop that showed a reminder marks it sent; the chat still gets it
/// when it is this recent, but an account linked late is not flooded with
/// its old history.
constexpr qint64 recentlyShownMs = 24 * 3'600'000LL;
/// Two processes that start on a fresh PostgreSQL database race to create
/// the schema; the loser sees the winner's tables and tries again.
constexpr int migrationAttempts = 3;

SocketDeadlines &databaseDeadlines()
{
    static SocketDeadlines deadlines;
    return deadlines;
}

std::mutex &sqliteWriters()
{
    static std::mutex writers;
    return writers;
}

/// The PostgreSQL options a `--db` URI leaves out get the bounded defaults.
QString boundedConnectOptions(const QString &fromUri)
{
    QStringList options = fromUri.isEmpty() ? QStringList() : fromUri.split(u';');
    const auto addUnlessGiven = [&options](const QString &key, const QString &value) {
        for (const QString &option : std::as_const(options)) {
            if (option.section(u'=', 0, 0).trimmed() == key)
                return;
        }
        options << key + u'=' + value;
    };
    addUnlessGiven(QStringLiteral("connect_timeout"), QString::number(connectTimeoutS));
    addUnlessGiven(QStringLiteral("tcp_user_timeout"), QString::number(tcpUserTimeoutMs));
    addUnlessGiven(QStringLiteral("keepalives_idle"), QStringLiteral("10"));
    addUnlessGiven(QStringLiteral("keepalives_interval"), QStringLiteral("5"));
    addUnlessGiven(QStringLiteral("keepalives_count"), QStringLiteral("2"));
    return options.join(u';');
}

/// Arms the deadline of a statement (or a transaction) on a PostgreSQL
/// connection for as long as it lives.
class StatementDeadline
{
public:
    explicit StatementDeadline(const QSqlDatabase &db)
    {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        // Qt names the handle by libpq's struct, "pg_conn*".
        if (!handle.isValid()
            || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
            return;
        PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
        const int fd = connection ? PQsocket(connection) : -1;
        if (fd >= 0)
            _token = databaseDeadlines().arm(fd, SocketDeadlines::Clock::now() + statementDeadline);
    }
    ~StatementDeadline()
    {
        if (_token)
            databaseDeadlines().disarm(_token);
    }
    StatementDeadline(const StatementDeadline &) = delete;
    StatementDeadline &operator=(const StatementDeadline &) = delete;

private:
    SocketDeadlines::Token _token = 0;
};

/// 32 hex digits: "d:#" and a token stay far inside a button's 64 bytes.
QString generateButtonToken()
{
    return generateUuidV4().remove(u'-');
}

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("korvanta-sync-store-%1").arg(++counter);
}

QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

std::optional<qint64> optionalInteger(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

/// The reminder columns in wire order, as every statement here names them.
const QString reminderColumns = QStringLiteral("sync_id, text, origin, origin_url, due_at, status, next_nag_at, "
                                               "nag_count, created_at, updated_at, recurrence, recurrence_start, "
                                               "occurrence_at");
/// The position of `seq` after the reminder columns.
constexpr int seqColumn = 13;

/// A stored series, from its three columns at `first`; a row without one (or
/// with one no longer usable) is a one-off, and is sent as one. Nothing when
/// the query did not select the series columns.
std::optional<RemoteReminderDto::SeriesKeys> seriesAt(const QSqlQuery &query, int first)
{
    if (query.record().fieldName(first) != u"recurrence")
        return std::nullopt;
    RemoteReminderDto::SeriesKeys keys;
    if (query.value(first).isNull())
        return keys;
    keys.series = Recurrence::fromText(query.value(first).toString(), query.value(first + 1).toString());
    if (keys.series)
        keys.occurrenceAt = optionalInteger(query.value(first + 2));
    return keys;
}

/// What storing `change` over `current` keeps: a client from before series
/// sends no series keys, and the stored rule then stays as it is.
RemoteReminderDto withKeptSeries(const RemoteReminderDto &change, const std::optional<RemoteReminderDto> &current)
{
    RemoteReminderDto kept = change;
    if (!kept.seriesKeys)
        kept.seriesKeys = current && current->seriesKeys ? *current->seriesKeys : RemoteReminderDto::SeriesKeys{};
    return kept;
}

qint64 instantWithinWire(qint64 instant)
{
    return std::clamp(instant, WireLimits::earliestInstant, WireLimits::latestInstant);
}

/// The reminder whose columns start at `first`. A row stored before the
/// wire refused values no clock reaches reads with them clamped into the
/// wire's range, so that no arithmetic on it overflows and every desktop
/// can read it again.
RemoteReminderDto reminderAt(const QSqlQuery &query, int first = 0)
{
    const std::optional<qint64> nextNagAt = optionalInteger(query.value(first + 6));
    return {.syncId = query.value(first).toString(),
            .text = query.value(first + 1).toString(),
            .origin = optionalText(query.value(first + 2)),
            .originUrl = optionalText(query.value(first + 3)),
            .dueAt = instantWithinWire(query.value(first + 4).toLongLong()),
            .status = fromString<ReminderStatus>(query.value(first + 5).toString()),
            .nextNagAt = nextNagAt ? std::optional(instantWithinWire(*nextNagAt)) : std::nullopt,
            .nagCount = std::clamp(query.value(first + 7).toLongLong(), qint64(0), WireLimits::maxNagCount),
            .createdAt = instantWithinWire(query.value(first + 8).toLongLong()),
            .updatedAt = instantWithinWire(query.value(first + 9).toLongLong()),
            .seriesKeys = seriesAt(query, first + 10)};
}

/// Text columns are NOT NULL: a null QString, which Qt SQL binds as NULL,
/// is stored as the empty text it stands for.
QString textColumn(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

SyncStore::SyncStore(const DatabaseLocation &location, Clock clock, SchemaPolicy schema)
    : _location(location), _clock(clock ? std::move(clock) : systemClock()),
      _readOnly(schema == SchemaPolicy::readOnly), _connectionName(nextConnectionName())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(
        _location.kind == DatabaseLocation::Kind::sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
        _connectionName);
    if (!db.isValid())
        _fail("open", QStringLiteral("the Qt SQL driver for %1 is not installed").arg(db.driverName()));
    if (_location.kind == DatabaseLocation::Kind::sqlite && _readOnly) {
        db.setDatabaseName(_location.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(readerBusyTimeoutMs));
    } else if (_location.kind == DatabaseLocation::Kind::sqlite) {
        const QFileInfo file(_location.path);
        if (!QDir().mkpath(file.absolutePath()))
            _fail("open", QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
        db.setDatabaseName(_location.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sqliteBusyTimeoutMs));
    } else {
        db.setHostName(_location.host);
        if (_location.port > 0)
            db.setPort(_location.port);
        db.setUserName(_location.user);
        db.setPassword(_location.password);
        db.setDatabaseName(_location.databaseName);
        db.setConnectOptions(boundedConnectOptions(_location.connectOptions));
    }
    _open();
    if (schema == SchemaPolicy::migrate)
        _migrate();
}

SyncStore::~SyncStore()
{
    _statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(_connectionName);
}

void SyncStore::_fail(const char *operation, const QString &reason)
{
    throw SyncStoreError(QStringLiteral("%1 failed on %2: %3")
                             .arg(QLatin1String(operation), _location.describe(), reason.simplified())
                             .toStdString());
}

void SyncStore::_open()
{
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    if (db.isOpen())
        return;
    _statements.clear();
    if (!db.open())
        _fail("open", db.lastError().text());
    if (_location.kind == DatabaseLocation::Kind::sqlite) {
        // The journal mode is the file's own, set by the connections that
        // write; a read-only one leaves it as they set it.
        if (!_readOnly) {
            _exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            _exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        }
    } else {
        // Notices ("relation already exists, skipping") would go to standard
        // error between the log lines.
        _exec(QStringLiteral("SET client_min_messages = warning"));
        _exec(QStringLiteral("SET statement_timeout = %1").arg(statementTimeoutMs));
        _exec(QStringLiteral("SET lock_timeout = %1").arg(statementTimeoutMs));
        if (_readOnly)
            _exec(QStringLiteral("SET default_transaction_read_only = on"));
    }
}

void SyncStore::_exec(const QString &sql)
{
    const QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    QSqlQuery query(db);
    const StatementDeadline deadline(db);
    if (!query.exec(sql))
        _fail("a statement", query.lastError().text());
}

QSqlQuery &SyncStore::_run(const QString &sql, const QVariantList &values)
{
    std::shared_ptr<QSqlQuery> &query = _statements[sql];
    if (!query) {
        query = std::make_shared<QSqlQuery>(QSqlDatabase::database(_connectionName, false));
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            const QString reason = query->lastError().text();
            _statements.remove(sql);
            _fail("a statement", reason);
        }
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        query->bindValue(int(i), values.at(i));
    std::optional<StatementDeadline> deadline;
    if (_location.kind == DatabaseLocation::Kind::postgresql)
        deadline.emplace(QSqlDatabase::database(_connectionName, false));
    if (!query->exec())
        _fail("a statement", query->lastError().text());
    return *query;
}

template <typename Work> auto SyncStore::_transaction(const char *operation, Work &&work, Access access)
{
    _open();
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    // SQLite takes the write lock at the start, so a transaction that reads
    // first never has to give way to another writer halfway; PostgreSQL
    // locks the rows it touches. A transaction that only reads takes no lock
    // and, on PostgreSQL, commits without writing anything.
    // SQLite lets one writer in at a time and makes the others sleep and
    // retry; within the process they queue on a lock instead, and take
    // their turn the moment it is free.
    std::unique_lock<std::mutex> writer;
    if (_location.kind == DatabaseLocation::Kind::sqlite && access == Access::write)
        writer = std::unique_lock(sqliteWriters());
    // Statements are not all a deadline's own: Qt reads PostgreSQL's rows
    // one by one in next() and prepares on first use, so the deadline spans
    // the whole transaction.
    std::optional<StatementDeadline> deadline;
    if (_location.kind == DatabaseLocation::Kind::postgresql)
        deadline.emplace(db);
    try {
        _exec(_location.kind == DatabaseLocation::Kind::sqlite && access == Access::write
                  ? QStringLiteral("BEGIN IMMEDIATE")
                  : QStringLiteral("BEGIN"));
    } catch (const SyncStoreError &) {
        // A connection that cannot even begin is broken (the database went
        // away and came back): the next operation opens it again.
        _statements.clear();
        db.close();
        throw;
    }
    try {
        auto result = work();
        for (const auto &statement : std::as_const(_statements))
            statement->finish();
        _exec(QStringLiteral("COMMIT"));
        return result;
    } catch (const std::exception &error) {
        for (const auto &statement : std::as_const(_statements))
            statement->finish();
        // A connection that cannot even roll back is broken: the next
        // operation opens it again.
        QSqlQuery rollback(db);
        if (!rollback.exec(QStringLiteral("ROLLBACK"))) {
            _statements.clear();
            db.close();
        }
        if (dynamic_cast<const SyncStoreError *>(&error))
            throw;
        _fail(operation, QString::fromUtf8(error.what()));
    }
}

void SyncStore::_migrate()
{
    for (int attempt = 1;; ++attempt) {
        try {
            _exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
            _transaction("schema migration", [this] {
                QSqlQuery &current = _run(QStringLiteral("SELECT MAX(version) FROM schema_version"));
                const int version = current.next() ? current.value(0).toInt() : 0;
                current.finish();
                if (version > latestSchemaVersion())
                    _fail("schema migration",
                          QStringLiteral("the database has schema version %1, newer than this server's %2")
                              .arg(version)
                              .arg(latestSchemaVersion()));
                for (const Migration &step : migrations()) {
                    if (step.version <= version)
                        continue;
                    for (const QString &statement : step.statements)
                        _exec(statement);
                    _run(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {step.version});
                }
                return 0;
            });
            return;
        } catch (const SyncStoreError &error) {
            if (attempt >= migrationAttempts || QString::fromUtf8(error.what()).contains(u"newer than"))
                throw;
            QThread::msleep(100 * attempt);
            _open();
        }
    }
}

int SyncStore::schemaVersion()
{
    return _transaction(
        "reading the schema version",
        [this] {
            QSqlQuery &query = _run(QStringLiteral("SELECT MAX(version) FROM schema_version"));
            return query.next() ? query.value(0).toInt() : 0;
        },
        Access::read);
}

bool SyncStore::isReachable()
{
    try {
        _open();
        QSqlQuery &query = _run(QStringLiteral("SELECT 1"));
        const bool answered = query.next();
        query.finish();
        return answered;
    } catch (const SyncStoreError &) {
        QSqlDatabase::database(_connectionName, false).close();
        _statements.clear();
        return false;
    }
}

std::optional<QString> SyncStore::accountOfKey(const QString &digest)
{
    return _transaction(
        "looking up a key",
        [&]() -> std::optional<QString> {
            QSqlQuery &query = _run(QStringLiteral("SELECT account FROM sync_keys WHERE digest = ?"), {digest});
            if (!query.next())
                return std::nullopt;
            return query.value(0).toString();
        },
        Access::read);
}

std::optional<LinkedAccount> SyncStore::linkedAccount(const QString &digest)
{
    _open();
    QSqlQuery &query = _run(QStringLiteral("SELECT a.name, a.feed_position FROM sync_keys k "
                                           "JOIN accounts a ON a.name = k.account WHERE k.digest = ?"),
                            {digest});
    std::optional<LinkedAccount> linked;
    if (query.next())
        linked = LinkedAccount{query.value(0).toString(), query.value(1).toLongLong()};
    // Finished at once: an open statement would hold the file's read lock.
    query.finish();
    return linked;
}

std::optional<QString> SyncStore::linkKey(const QString &digest, const QString &account)
{
    return _transaction("linking a key", [&]() -> std::optional<QString> {
        const qint64 now = _clock();
        _run(QStringLiteral("INSERT INTO accounts (name, feed_position, created_at) VALUES (?, 0, ?) "
                            "ON CONFLICT (name) DO NOTHING"),
             {account, now});
        QSqlQuery &before = _run(QStringLiteral("SELECT account FROM sync_keys WHERE digest = ?"), {digest});
        const std::optional<QString> previous =
            before.next() ? std::optional(before.value(0).toString()) : std::nullopt;
        before.finish();
        _run(QStringLiteral("INSERT INTO sync_keys (digest, account, linked_at) VALUES (?, ?, ?) "
                            "ON CONFLICT (digest) DO UPDATE SET account = excluded.account, "
                            "linked_at = excluded.linked_at"),
             {digest, account, now});
        return previous;
    });
}

QString SyncStore::linkKeyIfUnknown(const QString &digest, const QString &account)
{
    return _transaction("linking a key on first use", [&] {
        const qint64 now = _clock();
        _run(QStringLiteral("INSERT INTO accounts (name, feed_position, created_at) VALUES (?, 0, ?) "
                            "ON CONFLICT (name) DO NOTHING"),
             {account, now});
        _run(QStringLiteral("INSERT INTO sync_keys (digest, account, linked_at) VALUES (?, ?, ?) "
                            "ON CONFLICT (digest) DO NOTHING"),
             {digest, account, now});
        QSqlQuery &linked = _run(QStringLiteral("SELECT account FROM sync_keys WHERE digest = ?"), {digest});
        return linked.next() ? linked.value(0).toString() : account;
    });
}

std::optional<QString> SyncStore::replaceKey(const QString &oldDigest, const QString &newDigest)
{
    return _transaction("replacing a key", [&]() -> std::optional<QString> {
        QSqlQuery &owner = _run(QStringLiteral("SELECT account FROM sync_keys WHERE digest = ?"), {oldDigest});
        const std::optional<QString> account = owner.next() ? std::optional(owner.value(0).toString()) : std::nullopt;
        owner.finish();
        if (!account)
            return std::nullopt;
        _run(QStringLiteral("INSERT INTO sync_keys (digest, account, linked_at) VALUES (?, ?, ?) "
                            "ON CONFLICT (digest) DO UPDATE SET account = excluded.account, "
                            "linked_at = excluded.linked_at"),
             {newDigest, *account, _clock()});
        _run(QStringLiteral("DELETE FROM sync_keys WHERE digest = ?"), {oldDigest});
        return account;
    });
}

void SyncStore::backupTo(const QString &path)
{
    if (_location.kind != DatabaseLocation::Kind::sqlite)
        _fail("a backup", QStringLiteral("PostgreSQL is copied with pg_dump"));
    _open();
    // VACUUM runs outside any transaction, so not through _transaction.
    QSqlQuery query(QSqlDatabase::database(_connectionName, false));
    if (!query.prepare(QStringLiteral("VACUUM INTO ?")))
        _fail("a backup", query.lastError().text());
    query.bindValue(0, path);
    if (!query.exec())
        _fail("a backup", query.lastError().text());
}

bool SyncStore::unlinkKey(const QString &digest)
{
    return _transaction("unlinking a key", [&] {
        return _run(QStringLiteral("DELETE FROM sync_keys WHERE digest = ?"), {digest}).numRowsAffected() > 0;
    });
}

QList<AccountSummary> SyncStore::accounts()
{
    return _transaction("listing accounts", [this] {
        QList<AccountSummary> accounts;
        QSqlQuery &rows = _run(QStringLiteral("SELECT a.name, (SELECT COUNT(*) FROM reminders r WHERE r.account = "
                                              "a.name) FROM accounts a ORDER BY a.name"));
        while (rows.next())
            accounts.append({rows.value(0).toString(), rows.value(1).toLongLong(), {}});
        rows.finish();
        QSqlQuery &keys = _run(QStringLiteral("SELECT account, digest FROM sync_keys ORDER BY account, digest"));
        while (keys.next()) {
            const QString account = keys.value(0).toString();
            for (AccountSummary &summary : accounts) {
                if (summary.name == account)
                    summary.keyPrefixes.append(KeyDigest::prefix(keys.value(1).toString()));
            }
        }
        return accounts;
    });
}

bool SyncStore::deleteAccount(const QString &name)
{
    return _transaction("deleting an account", [&] {
        // The chat users of the account go with it, and what the bot kept
        // for them: lines waiting for a time, due messages, button tokens.
        _run(QStringLiteral("DELETE FROM telegram_pending WHERE user_id IN "
                            "(SELECT user_id FROM telegram_users WHERE account = ?)"),
             {name});
        _run(QStringLiteral("DELETE FROM telegram_users WHERE account = ?"), {name});
        _run(QStringLiteral("DELETE FROM telegram_sent WHERE account = ?"), {name});
        _run(QStringLiteral("DELETE FROM telegram_buttons WHERE account = ?"), {name});
        _run(QStringLiteral("DELETE FROM reminders WHERE account = ?"), {name});
        _run(QStringLiteral("DELETE FROM sync_keys WHERE account = ?"), {name});
        return _run(QStringLiteral("DELETE FROM accounts WHERE name = ?"), {name}).numRowsAffected() > 0;
    });
}

ExchangeResult SyncStore::exchange(const QString &account, qint64 cursor, const QList<RemoteReminderDto> &changes)
{
    return _transaction(
        "a sync exchange",
        [&] {
            // Touching the account row first locks it until the commit: the
            // exchanges of one account take their feed positions one after
            // another, and a reader never sees a later position before an
            // earlier one.
            // An exchange that stores nothing (a poll, a resend, only older
            // versions) needs no lock and writes nothing: it reads the feed up
            // to a position whose changes all committed with it.
            const auto storedVersion = [&](const RemoteReminderDto &change) {
                QSqlQuery &stored = _run(
                    QStringLiteral("SELECT %1 FROM reminders WHERE account = ? AND sync_id = ?").arg(reminderColumns),
                    {account, change.syncId});
                const std::optional<RemoteReminderDto> current =
                    stored.next() ? std::optional(reminderAt(stored)) : std::nullopt;
                stored.finish();
                return current;
            };
            const auto stores = [&](const RemoteReminderDto &change) {
                const std::optional<RemoteReminderDto> current = storedVersion(change);
                return !current
                       || (current->updatedAt <= change.updatedAt && *current != withKeptSeries(change, current));
            };
            if (std::any_of(changes.cbegin(), changes.cend(), stores)
                && _run(QStringLiteral("UPDATE accounts SET feed_position = feed_position WHERE name = ?"), {account})
                           .numRowsAffected()
                       < 1)
                throw AccountGoneError("the account no longer exists");
            QSqlQuery &feed = _run(QStringLiteral("SELECT feed_position FROM accounts WHERE name = ?"), {account});
            if (!feed.next())
                throw AccountGoneError("the account no longer exists");
            const qint64 before = feed.value(0).toLongLong();
            feed.finish();

            ExchangeResult result;
            qint64 position = before;
            for (const RemoteReminderDto &change : changes) {
                const std::optional<RemoteReminderDto> current = storedVersion(change);
                if (current && current->updatedAt > change.updatedAt) {
                    result.rejected.append(change.syncId);
                    continue;
                }
                result.applied.append(change.syncId);
                const RemoteReminderDto kept = withKeptSeries(change, current);
                if (current == kept)
                    continue;
                ++position;
                const std::optional<Recurrence> &series = kept.seriesKeys->series;
                _run(QStringLiteral("INSERT INTO reminders (account, %1, seq) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                    "ON CONFLICT (account, sync_id) DO UPDATE SET text = excluded.text, "
                                    "origin = excluded.origin, origin_url = excluded.origin_url, "
                                    "due_at = excluded.due_at, status = excluded.status, "
                                    "next_nag_at = excluded.next_nag_at, nag_count = excluded.nag_count, "
                                    "created_at = excluded.created_at, updated_at = excluded.updated_at, "
                                    "recurrence = excluded.recurrence, recurrence_start = excluded.recurrence_start, "
                                    "occurrence_at = excluded.occurrence_at, seq = excluded.seq")
                         .arg(reminderColumns),
                     {account, kept.syncId, textColumn(kept.text), nullable(kept.origin), nullable(kept.originUrl),
                      kept.dueAt, name(kept.status), nullable(kept.nextNagAt), kept.nagCount, kept.createdAt,
                      kept.updatedAt, nullable(series ? std::optional(series->rule.toText()) : std::nullopt),
                      nullable(series ? std::optional(series->start.toIsoText()) : std::nullopt),
                      nullable(series ? kept.seriesKeys->occurrenceAt : std::nullopt), position});
            }
            if (position != before)
                _run(QStringLiteral("UPDATE accounts SET feed_position = ? WHERE name = ?"), {position, account});

            // What this exchange stored sits above `before`; the client has it.
            const qint64 from = cursor > before ? 0 : cursor;
            QSqlQuery &items =
                _run(QStringLiteral("SELECT %1, seq FROM reminders WHERE account = ? AND seq > ? AND seq <= ? "
                                    "ORDER BY seq LIMIT ?")
                         .arg(reminderColumns),
                     {account, from, before, pageLimit + 1});
            qint64 lastSeq = from;
            while (items.next()) {
                if (result.items.size() == pageLimit) {
                    result.cursor = lastSeq;
                    return result;
                }
                result.items.append(reminderAt(items));
                lastSeq = items.value(seqColumn).toLongLong();
            }
            result.cursor = position;
            return result;
        },
        changes.isEmpty() ? Access::read : Access::write);
}

qint64 SyncStore::telegramOffset()
{
    return _transaction("reading the bot's offset", [this] {
        QSqlQuery &query = _run(QStringLiteral("SELECT value FROM telegram_state WHERE name = 'offset'"));
        return query.next() ? query.value(0).toLongLong() : qint64(0);
    });
}

std::optional<qint64> SyncStore::lastHandledUpdate()
{
    return _transaction("reading the bot's last update", [this]() -> std::optional<qint64> {
        QSqlQuery &query = _run(QStringLiteral("SELECT value FROM telegram_state WHERE name = 'handled'"));
        if (!query.next())
            return std::nullopt;
        return query.value(0).toLongLong();
    });
}

void SyncStore::setUpdateHandled(qint64 id)
{
    _transaction("storing the bot's offset", [&] {
        const qint64 offset = id < std::numeric_limits<qint64>::max() ? id + 1 : id;
        // Both only grow: an update handled late never brings older ones back.
        for (const auto &[name, value] :
             {std::pair{QStringLiteral("offset"), offset}, std::pair{QStringLiteral("handled"), id}})
            _run(QStringLiteral("INSERT INTO telegram_state (name, value) VALUES (?, ?) "
                                "ON CONFLICT (name) DO UPDATE SET value = CASE WHEN excluded.value > "
                                "telegram_state.value THEN excluded.value ELSE telegram_state.value END"),
                 {name, value});
        return 0;
    });
}

std::optional<ChatUser> SyncStore::chatUser(qint64 userId)
{
    return _transaction("looking up a chat user", [&]() -> std::optional<ChatUser> {
        QSqlQuery &query =
            _run(QStringLiteral("SELECT account, chat_id, language, time_zone FROM telegram_users WHERE user_id = ?"),
                 {userId});
        if (!query.next())
            return std::nullopt;
        return ChatUser{userId, query.value(0).toString(), query.value(1).toLongLong(), query.value(2).toString(),
                        query.value(3).toString()};
    });
}

QString SyncStore::linkChatKey(qint64 userId, qint64 chatId, const QString &language, const QString &digest)
{
    return _transaction("linking a key from a chat", [&] {
        const qint64 now = _clock();
        QSqlQuery &known = _run(QStringLiteral("SELECT account FROM telegram_users WHERE user_id = ?"), {userId});
        std::optional<QString> account = known.next() ? std::optional(known.value(0).toString()) : std::nullopt;
        known.finish();
        // A first link of a key the devices already sync with (linked on
        // first use, or by the administrator) joins that key's account, so
        // what they stored is not left behind under the old one.
        if (!account) {
            QSqlQuery &keyed = _run(QStringLiteral("SELECT account FROM sync_keys WHERE digest = ?"), {digest});
            if (keyed.next())
                account = keyed.value(0).toString();
            keyed.finish();
        }
        if (!account)
            account = QStringLiteral("telegram-%1").arg(userId);
        _run(QStringLiteral("INSERT INTO accounts (name, feed_position, created_at) VALUES (?, 0, ?) "
                            "ON CONFLICT (name) DO NOTHING"),
             {*account, now});
        _run(QStringLiteral("INSERT INTO telegram_users (user_id, account, chat_id, language) VALUES (?, ?, ?, ?) "
                            "ON CONFLICT (user_id) DO UPDATE SET chat_id = excluded.chat_id, "
                            "language = excluded.language"),
             {userId, *account, chatId, language});
        _run(QStringLiteral("INSERT INTO sync_keys (digest, account, linked_at) VALUES (?, ?, ?) "
                            "ON CONFLICT (digest) DO UPDATE SET account = excluded.account, "
                            "linked_at = excluded.linked_at"),
             {digest, *account, now});
        return *account;
    });
}

bool SyncStore::unlinkChatKey(qint64 userId, const QString &digest)
{
    return _transaction("unlinking a key from a chat", [&] {
        return _run(QStringLiteral("DELETE FROM sync_keys WHERE digest = ? AND account = "
                                   "(SELECT account FROM telegram_users WHERE user_id = ?)"),
                    {digest, userId})
                   .numRowsAffected()
               > 0;
    });
}

void SyncStore::setChatTimeZone(qint64 userId, const QString &timeZone)
{
    _transaction("storing a chat user's zone", [&] {
        _run(QStringLiteral("UPDATE telegram_users SET time_zone = ? WHERE user_id = ?"), {timeZone, userId});
        return 0;
    });
}

std::optional<RemoteReminderDto> SyncStore::reminder(const QString &account, const QString &syncId)
{
    return _transaction("reading a reminder", [&]() -> std::optional<RemoteReminderDto> {
        QSqlQuery &query =
            _run(QStringLiteral("SELECT %1 FROM reminders WHERE account = ? AND sync_id = ?").arg(reminderColumns),
                 {account, syncId});
        if (!query.next())
            return std::nullopt;
        return reminderAt(query);
    });
}

void SyncStore::addPending(const QString &token, const PendingReminder &pending)
{
    _transaction("keeping a line for its time", [&] {
        _run(QStringLiteral("INSERT INTO telegram_pending (token, user_id, text, origin, origin_url, created_at) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {token, pending.userId, textColumn(pending.text), nullable(pending.origin), nullable(pending.originUrl),
              _clock()});
        return 0;
    });
}

std::optional<PendingReminder> SyncStore::takePending(const QString &token)
{
    return _transaction("taking a line for its time", [&]() -> std::optional<PendingReminder> {
        QSqlQuery &query = _run(
            QStringLiteral("SELECT user_id, text, origin, origin_url FROM telegram_pending WHERE token = ?"), {token});
        if (!query.next())
            return std::nullopt;
        PendingReminder pending{query.value(0).toLongLong(), query.value(1).toString(), optionalText(query.value(2)),
                                optionalText(query.value(3))};
        query.finish();
        _run(QStringLiteral("DELETE FROM telegram_pending WHERE token = ?"), {token});
        return std::optional(pending);
    });
}

QList<ChatDelivery> SyncStore::takeDueForChats(qint64 now)
{
    return _transaction("finding due reminders for chats", [&] {
        QList<ChatDelivery> due;
        QSqlQuery &rows = _run(
            QStringLiteral("SELECT r.account, u.chat_id, u.language, u.time_zone, r.sync_id, r.text, r.origin, "
                           "r.origin_url, r.due_at, r.status, r.next_nag_at, r.nag_count, r.created_at, "
                           "r.updated_at, r.recurrence, r.recurrence_start, r.occurrence_at "
                           "FROM reminders r JOIN telegram_users u ON u.account = r.account "
                           "WHERE r.due_at <= ? AND (r.status = 'scheduled' OR (r.status = 'sent' AND r.due_at > ?)) "
                           "AND NOT EXISTS ("
                           "SELECT 1 FROM telegram_sent s WHERE s.account = r.account "
                           "AND s.sync_id = r.sync_id AND s.due_at = r.due_at) ORDER BY r.due_at"),
            {now, now - recentlyShownMs});
        while (rows.next()) {
            ChatDelivery delivery;
            delivery.account = rows.value(0).toString();
            delivery.chatId = rows.value(1).toLongLong();
            delivery.language = rows.value(2).toString();
            delivery.timeZone = rows.value(3).toString();
            delivery.reminder = reminderAt(rows, 4);
            // The claim names the due moment as stored, clamped or not.
            delivery.storedDueAt = rows.value(8).toLongLong();
            due.append(delivery);
        }
        rows.finish();
        // A second process that recorded the same row first makes this
        // insert change nothing, and only the process that recorded it sends.
        QList<ChatDelivery> mine;
        for (const ChatDelivery &delivery : std::as_const(due)) {
            if (_run(QStringLiteral("INSERT INTO telegram_sent (account, sync_id, due_at, sent_at) "
                                    "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                     {delivery.account, delivery.reminder.syncId, delivery.storedDueAt, now})
                    .numRowsAffected()
                > 0)
                mine.append(delivery);
        }
        return mine;
    });
}

void SyncStore::confirmChatDelivery(const ChatDelivery &delivery)
{
    _transaction("confirming a chat delivery", [&] {
        _run(QStringLiteral("UPDATE telegram_sent SET confirmed_at = ? WHERE account = ? AND sync_id = ? "
                            "AND due_at = ?"),
             {_clock(), delivery.account, delivery.reminder.syncId, delivery.storedDueAt});
        return 0;
    });
}

int SyncStore::releaseUnconfirmedChatDeliveries()
{
    return _transaction("releasing unconfirmed chat deliveries", [&] {
        return _run(QStringLiteral("DELETE FROM telegram_sent WHERE confirmed_at IS NULL")).numRowsAffected();
    });
}

QString SyncStore::buttonToken(const QString &account, const QString &syncId)
{
    return _transaction("naming a reminder for a button", [&] {
        _run(QStringLiteral("INSERT INTO telegram_buttons (token, account, sync_id, created_at) VALUES (?, ?, ?, ?) "
                            "ON CONFLICT (account, sync_id) DO NOTHING"),
             {generateButtonToken(), account, syncId, _clock()});
        QSqlQuery &token = _run(QStringLiteral("SELECT token FROM telegram_buttons WHERE account = ? AND sync_id = ?"),
                                {account, syncId});
        if (!token.next())
            _fail("naming a reminder for a button", QStringLiteral("the token was not stored"));
        return token.value(0).toString();
    });
}

std::optional<QString> SyncStore::syncIdOfButton(const QString &account, const QString &token)
{
    return _transaction("reading a button's reminder", [&]() -> std::optional<QString> {
        QSqlQuery &query = _run(QStringLiteral("SELECT sync_id FROM telegram_buttons WHERE account = ? AND token = ?"),
                                {account, token});
        if (!query.next())
            return std::nullopt;
        return query.value(0).toString();
    });
}

} // namespace korvanta::server
