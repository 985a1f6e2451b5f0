/*
 * Opens the reminder store's SQLite file, brings its tables up to the current schema and carries
 * out the everyday reads and changes of reminders. Opening settles folder and file permissions,
 * connects, refuses a newer schema and runs the migrations before a store object is handed out.
 * Changes go as single SQL statements through _exec, whose row count tells whether anything
 * matched; record reads go through ReminderQuery. Renaming, status changes, snoozing and restoring
 * mark the row dirty and move updated_at by one shared rule, while the permanent deletes remove
 * rows outright.
 */
#include "store/reminder_database.h"

#include "store/internal/connection.h"
#include "store/internal/reminder_query.h"
#include "store/owner_only_files.h"
#include "store/settings_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <algorithm>
#include <array>

namespace korvanta {

namespace {

// Runs at every open, so each statement tolerates what already exists. The series columns and the
// indexes on sync_id and dirty are left to the migrations: an older table may lack those columns,
// and creating an index on a missing column would fail here. A new file takes the same path as an
// old one.
constexpr auto schemaScript = R"sql(
CREATE TABLE IF NOT EXISTS reminders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sync_id TEXT,
  text TEXT NOT NULL,
  origin TEXT,
  origin_url TEXT,
  due_at INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'scheduled',
  next_nag_at INTEGER,
  nag_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS idx_reminders_status_due ON reminders(status, due_at);
CREATE INDEX IF NOT EXISTS idx_reminders_status_nag ON reminders(status, next_nag_at);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS pending_deliveries (
  reminder_id INTEGER PRIMARY KEY,
  is_nag INTEGER NOT NULL DEFAULT 0
);
)sql";

/// A file a later version wrote may hold what this one would misread or
/// drop on its next write: it is refused before anything touches it.
void refuseNewerSchema(SQLite::Database &db)
{
    // SQLite reports 0 for a file that never had the number set, so such a file passes.
    // _migrateSeriesColumns writes the current number at the end of a successful open.
    SQLite::Statement version(db, "PRAGMA user_version");
    version.executeStep();
    const qint64 found = version.getColumn(0).getInt64();
    if (found > ReminderDatabase::schemaVersion)
        throw StoreError(QStringLiteral("the file has schema version %1, newer than this program's %2")
                             .arg(found)
                             .arg(ReminderDatabase::schemaVersion)
                             .toStdString());
}

/// The store's file, whichever way it was named (relative, through a link).
QString credentialScopeOf(const QString &path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist; the absolute path then stands in.
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

} // namespace

void bindAll(SQLite::Statement &statement, const QVariantList &parameters)
{
    int index = 1;
    for (const QVariant &value : parameters) {
        // QVariant() becomes an SQL NULL. A variant that holds a QString is not null even when the
        // string is, so it is bound as empty text; callers that want NULL must pass an empty
        // variant.
        if (value.isNull()) {
            statement.bind(index);
        } else if (value.typeId() == QMetaType::QString) {
            statement.bind(index, value.toString().toStdString());
        } else if (value.typeId() == QMetaType::Bool) {
            statement.bind(index, value.toBool() ? 1 : 0);
        } else {
            statement.bind(index, static_cast<int64_t>(value.toLongLong()));
        }
        ++index;
    }
}

// With 500 stored, a clock at 900 gives 900, while a clock set back to 400 gives 501, so a later
// change still gets a higher value. Lowering the stored value to one below the limit before adding
// keeps the sum within it.
QString changeRuleUpdatedAt()
{
    static const QString rule =
        QStringLiteral("updated_at = MAX(MIN(updated_at, %1) + 1, ?)").arg(WireLimits::latestInstant - 1);
    return rule;
}

QString nagCountPlusOne()
{
    // The cap is applied before the addition: with a limit of 10, a count of 9 becomes 10 and a
    // count of 10 is first lowered to 9, so it stays at 10.
    static const QString sum = QStringLiteral("MIN(nag_count, %1) + 1").arg(WireLimits::maxNagCount - 1);
    return sum;
}

QString dueAtPlus()
{
    return QStringLiteral("(MIN(due_at, ?) + ?)");
}

// With a limit of 1000 and an offset of 60 the cap is 940: a due_at of 990 is lowered to 940 and
// ends at 1000, while 100 simply becomes 160.
qint64 sumCap(qint64 offset)
{
    return WireLimits::latestInstant - offset;
}

QString generateUuidV4()
{
    // libsodium's randombytes is the process-wide CSPRNG (getrandom/urandom).
    static const bool ready = sodium_init() >= 0;
    // sodium_init returns 0 or 1 on success and a negative value on failure. The static keeps the
    // outcome, so a failed start is not tried again and every later call throws as well.
    if (!ready)
        throw std::runtime_error("secure random generator unavailable");
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // The high half of byte 6 carries the version and the top two bits of byte 8 the variant: 0xFF
    // becomes 0x4F and 0xBF. The other 122 bits stay random.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    const QString hex =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size()).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-'
           + hex.mid(20, 12);
}

// Pairs are replaced from left to right: three hyphens give one dash followed by a hyphen, four
// give two dashes. The argument is taken by value, so the caller's string is unchanged.
QString foldDashes(QString text)
{
    return text.replace(QStringLiteral("--"), QStringLiteral("\u2014"));
}

// The scope is derived from _path because the argument has been moved from by then. Members are
// initialised in the order the class declares them, so _path has to stay declared ahead of
// _credentialScope. An empty clock selects the system clock.
ReminderDatabase::ReminderDatabase(QString path, std::unique_ptr<Connection> db,
                                   std::shared_ptr<CredentialStore> credentials, Clock clock)
    : _path(std::move(path)), _credentialScope(credentialScopeOf(_path)), _db(std::move(db)),
      _credentials(std::move(credentials)), _clock(clock ? std::move(clock) : systemClock())
{}

// Defined here, where Connection is a complete type, as the unique_ptr needs that to delete it.
ReminderDatabase::~ReminderDatabase() = default;

std::unique_ptr<ReminderDatabase> ReminderDatabase::openFile(const QString &path,
                                                             std::shared_ptr<CredentialStore> credentials, Clock clock)
{
    // Builds the error without throwing it. The default codes mark a failure found by this code
    // rather than reported by SQLite.
    const auto fail = [&path](const QString &reason, int code = StoreError::ownFinding,
                              int extendedCode = StoreError::ownFinding) {
        return StoreOpenError(QStringLiteral("Cannot open the store %1: %2").arg(path, reason).toStdString(), code,
                              extendedCode);
    };
    const QString directory = QFileInfo(path).absolutePath();
    // A folder made here is private; one that exists may be shared (a
    // store named on the command line), so it is left as it is: the
    // program's own folder is tightened where it is chosen.
    if (!makeOwnerOnlyDirectory(directory, false))
        throw fail(QStringLiteral("cannot create the directory %1").arg(directory));
    if (QFileInfo(path).isDir())
        throw fail(QStringLiteral("it is a directory"));
    // The write-ahead log and index take the main file's permissions when
    // SQLite creates them; ones an older version left are tightened too.
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        restrictToOwner(file);
    // An empty file is created first so that the owner-only permissions hold before SQLite writes
    // anything; SQLite takes an empty file for a new database. NewOnly leaves alone a file that
    // appeared in the meantime. The result is not checked, since the connection below tries the
    // same path and reports its own failure.
    if (!QFileInfo::exists(path)) {
        QFile created(path);
        created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
    }

    try {
        // OPEN_NOMUTEX drops SQLite's own locking of the connection, so two threads must not use
        // it at the same time.
        auto db = std::make_unique<Connection>(
            path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, busyTimeoutMs);
        // Has to precede the switch to WAL, which itself writes to the file.
        refuseNewerSchema(*db);
        db->exec("PRAGMA journal_mode = WAL;");
        // The home screen reloads every list after each change: keep the
        // whole file mapped and cached instead of re-reading pages.
        db->exec("PRAGMA mmap_size = 268435456;");
        // A negative cache size counts KiB, so this is 32 MiB; the mapping above is given in bytes
        // and comes to 256 MiB.
        db->exec("PRAGMA cache_size = -32768;");
        std::unique_ptr<ReminderDatabase> store(
            new ReminderDatabase(path, std::move(db), std::move(credentials), std::move(clock)));
        // The order matters. The tables must exist before they are altered, the address migration
        // sets the dirty column that the sync migration may have to add, and the series migration
        // writes the schema version last. An open that fails halfway therefore keeps the old
        // number, and the next one repeats the steps, which check what is already there.
        store->_createSchema();
        store->_migrateSyncColumns();
        store->_migrateLegacySyncUrl();
        store->_migrateSeriesColumns();
        return store;
    } catch (const SQLite::Exception &error) {
        throw fail(QString::fromUtf8(error.what()), error.getErrorCode(), error.getExtendedErrorCode());
    } catch (const StoreError &error) {
        throw fail(QString::fromUtf8(error.what()), error.code(), error.extendedCode());
    } catch (const std::exception &error) {
        // Also takes in the std::runtime_error of generateUuidV4, which the migration can raise.
        // The handlers above come first because this one would lose SQLite's codes.
        throw fail(QString::fromUtf8(error.what()));
    }
}

ReminderDatabase::ChangeStamp ReminderDatabase::changeStamp()
{
    // data_version moves when another connection commits but not for this connection's own writes,
    // and the total change count covers only those. Comparing both therefore shows changes from
    // either side.
    SQLite::Statement version(*_db, "PRAGMA data_version");
    version.executeStep();
    return {version.getColumn(0).getInt64(), sqlite3_total_changes64(_db->getHandle())};
}

void ReminderDatabase::close()
{
    // Closes the file while the object lives on. Operations that use _db must not follow.
    _db.reset();
}

void ReminderDatabase::_begin()
try {
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here, before
    // any work, and not at the first write after a read.
    _db->exec("BEGIN IMMEDIATE");
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

void ReminderDatabase::_commit()
try {
    _db->exec("COMMIT");
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

void ReminderDatabase::_rollback() noexcept
{
    // Swallowing the failure lets the error that led to the rollback remain the one reported.
    try {
        _db->exec("ROLLBACK");
    } catch (...) {
        // A failed COMMIT may already have ended the transaction.
    }
}

void ReminderDatabase::_createSchema()
{
    _db->exec(schemaScript);
}

// Returns the number of rows the statement matched and wrote, even if the new values equal the old
// ones; callers read 0 as "no such row in an allowed state". Only for statements without a result,
// as SQLiteCpp throws when one returns rows.
int ReminderDatabase::_exec(const QString &sql, const QVariantList &parameters)
try {
    SQLite::Statement statement(*_db, sql.toStdString());
    bindAll(statement, parameters);
    return statement.exec();
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

void ReminderDatabase::_migrateSyncColumns()
{
    // ALTER TABLE ADD COLUMN has no IF NOT EXISTS form, so the present names are read first. The
    // inner block ends the reading statement before the table is altered.
    QStringList columns;
    {
        SQLite::Statement info(*_db, "PRAGMA table_info(reminders)");
        while (info.executeStep())
            columns << QString::fromUtf8(info.getColumn("name").getText());
    }
    if (!columns.contains(u"sync_id"))
        _db->exec("ALTER TABLE reminders ADD COLUMN sync_id TEXT");
    if (!columns.contains(u"updated_at"))
        _db->exec("ALTER TABLE reminders ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0");
    if (!columns.contains(u"dirty"))
        _db->exec("ALTER TABLE reminders ADD COLUMN dirty INTEGER NOT NULL DEFAULT 1");

    // The rows to fill are gathered first and updated after the select has ended, so the updates
    // cannot disturb the rows being walked.
    struct Backfill
    {
        qint64 id;
        qint64 changedAt;
    };
    QList<Backfill> rows;
    {
        SQLite::Statement select(*_db, "SELECT id, created_at, updated_at FROM reminders "
                                       "WHERE sync_id IS NULL OR sync_id = '' OR updated_at = 0");
        while (select.executeStep()) {
            const qint64 createdAt = select.getColumn("created_at").getInt64();
            qint64 changedAt = select.getColumn("updated_at").isNull() ? 0 : select.getColumn("updated_at").getInt64();
            // A row created at 1700 with updated_at 0 gets 1700; one picked only for its missing
            // sync_id, with updated_at 1900, keeps 1900.
            if (changedAt < 1)
                changedAt = createdAt;
            rows.append({select.getColumn("id").getInt64(), changedAt});
        }
    }
    for (const Backfill &row : rows) {
        // NULLIF turns an empty sync_id into null and COALESCE then takes the new UUID, so an id
        // already present survives.
        _exec(QStringLiteral("UPDATE reminders SET sync_id = COALESCE(NULLIF(sync_id, ''), ?), "
                             "updated_at = ?, dirty = 1 WHERE id = ?"),
              {generateUuidV4(), row.changedAt, row.id});
    }
    // Possible only after the backfill, since two rows with an empty sync_id would break
    // uniqueness. The import's ON CONFLICT(sync_id) relies on this index.
    _db->exec("CREATE UNIQUE INDEX IF NOT EXISTS idx_reminders_sync_id ON reminders(sync_id)");
    _db->exec("CREATE INDEX IF NOT EXISTS idx_reminders_dirty ON reminders(dirty)");
}

void ReminderDatabase::_migrateSeriesColumns()
{
    QStringList columns;
    {
        SQLite::Statement info(*_db, "PRAGMA table_info(reminders)");
        while (info.executeStep())
            columns << QString::fromUtf8(info.getColumn("name").getText());
    }
    // Added columns are null for every existing row: each stays a one-off.
    if (!columns.contains(u"recurrence_rule"))
        _db->exec("ALTER TABLE reminders ADD COLUMN recurrence_rule TEXT");
    if (!columns.contains(u"recurrence_start"))
        _db->exec("ALTER TABLE reminders ADD COLUMN recurrence_start TEXT");
    if (!columns.contains(u"occurrence_at"))
        _db->exec("ALTER TABLE reminders ADD COLUMN occurrence_at INTEGER");
    _db->exec("PRAGMA user_version = " + std::to_string(schemaVersion));
}

void ReminderDatabase::_migrateLegacySyncUrl()
{
    SQLite::Statement select(*_db, "SELECT value FROM settings WHERE key = 'sync_server_url'");
    if (!select.executeStep())
        return;
    const QString url = QString::fromUtf8(select.getColumn(0).getText()).trimmed();
    // Ends the read of settings before the same table is updated below.
    select.reset();
    // Only these two exact addresses are replaced; any other address is kept, along with its
    // cursor.
    if (url != settings_codec::legacySyncUrlNumeric && url != settings_codec::legacySyncUrlHostName)
        return;
    _exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'sync_server_url'"),
          {AppSettings::defaultSyncServerUrl()});
    _resetSyncCursorAndMarkDirty();
}

// Restarts the sync state for a changed server. The cursor is inserted or overwritten, as a store
// may not have one yet. updated_at is left alone, so flagging a row does not count as a new edit,
// and cancelled rows keep the flag they had.
void ReminderDatabase::_resetSyncCursorAndMarkDirty()
{
    _exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync_cursor', '0') "
                         "ON CONFLICT(key) DO UPDATE SET value = '0'"));
    _exec(QStringLiteral("UPDATE reminders SET dirty = 1 WHERE status != 'cancelled'"));
}

QList<Reminder> ReminderDatabase::_query(const QString &sql, const QVariantList &parameters)
{
    return ReminderQuery(_db->getHandle(), sql).all(parameters);
}

// --- reminder operations ---------------------------------------------------

Reminder ReminderDatabase::createReminder(qint64 dueAt, const QString &text)
{
    // Read once, so created_at and updated_at start out equal.
    const qint64 now = _now();
    const QString syncId = generateUuidV4();
    _exec(QStringLiteral("INSERT INTO reminders (sync_id, text, origin, origin_url, due_at, status, "
                         "created_at, updated_at, dirty) VALUES (?, ?, NULL, NULL, ?, 'scheduled', ?, ?, 1)"),
          {syncId, foldDashes(text), dueAt, now, now});
    // The last row id belongs to the connection, so it must be read before anything else is
    // inserted.
    const std::optional<Reminder> created = getReminder(_db->getLastInsertRowid());
    if (!created)
        throw StoreError("the created reminder could not be read back");
    return *created;
}

bool ReminderDatabase::renameReminder(qint64 id, const QString &text)
{
    // The rule brings its own question mark, so the values follow the order in the finished text:
    // text, current instant, id. Done and cancelled reminders do not match, and the result is then
    // false.
    return _exec(QStringLiteral("UPDATE reminders SET text = ?, %1, "
                                "dirty = 1 WHERE id = ? AND status IN ('scheduled', 'sent', 'note')")
                     .arg(changeRuleUpdatedAt()),
                 {foldDashes(text), _now(), id})
           > 0;
}

bool ReminderDatabase::setStatus(qint64 id, ReminderStatus status)
{
    // Accepts a row in any status. The pending nag is cleared, but nag_count stays as it was,
    // unlike in snooze and restore.
    return _exec(QStringLiteral("UPDATE reminders SET status = ?, next_nag_at = NULL, %1, dirty = 1 WHERE id = ?")
                     .arg(changeRuleUpdatedAt()),
                 {name(status), _now(), id})
           > 0;
}

bool ReminderDatabase::snooze(qint64 id, qint64 dueAt)
{
    // A note becomes a scheduled reminder this way; done and cancelled rows need restore.
    // occurrence_at is not touched, so a snoozed series still knows which occurrence it stands
    // for.
    return _exec(QStringLiteral("UPDATE reminders SET status = 'scheduled', due_at = ?, next_nag_at = NULL, "
                                "nag_count = 0, %1, dirty = 1 WHERE id = ? AND status IN ('sent', 'scheduled', 'note')")
                     .arg(changeRuleUpdatedAt()),
                 {dueAt, _now(), id})
           > 0;
}

bool ReminderDatabase::restore(qint64 id, qint64 dueAt, qint64 now)
{
    // A due instant equal to now is refused too. The caller's now also serves as the instant of
    // the change, so the check and the stored value agree.
    if (dueAt <= now)
        return false;
    return _exec(QStringLiteral("UPDATE reminders SET status = 'scheduled', due_at = ?, next_nag_at = NULL, "
                                "nag_count = 0, %1, dirty = 1 WHERE id = ? AND status IN ('done', 'cancelled')")
                     .arg(changeRuleUpdatedAt()),
                 {dueAt, now, id})
           > 0;
}

bool ReminderDatabase::deletePermanently(qint64 id)
{
    return _exec(QStringLiteral("DELETE FROM reminders WHERE id = ?"), {id}) > 0;
}

int ReminderDatabase::clearTrash()
{
    return _exec(QStringLiteral("DELETE FROM reminders WHERE status = 'cancelled'"));
}

// A row that cannot be read is logged and left out by the query, so the caller sees the same empty
// result as for a missing id.
std::optional<Reminder> ReminderDatabase::getReminder(qint64 id)
{
    const QList<Reminder> rows = _query(QStringLiteral("SELECT * FROM reminders WHERE id = ?"), {id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

std::optional<Reminder> ReminderDatabase::getReminderBySyncId(const QString &syncId)
{
    // A row with a null sync_id is read with an empty one, so an empty id identifies no particular
    // reminder.
    if (syncId.isEmpty())
        return std::nullopt;
    const QList<Reminder> rows = _query(QStringLiteral("SELECT * FROM reminders WHERE sync_id = ?"), {syncId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

namespace {

/// Sorts by one instant, ties by id. Sorting the rows here rather than with
/// ORDER BY keeps SQLite from copying every full row through its sorter, the
/// bulk of a list reload's cost.
template <auto Key> void sortBy(QList<Reminder> &rows, bool ascending)
{
    // Descending order swaps the whole pair, so ties are reversed as well: ids 1 and 2 due at the
    // same instant come out as 2, 1. The id also makes the order definite, which std::sort alone
    // does not promise for equal keys.
    std::sort(rows.begin(), rows.end(), [ascending](const Reminder &a, const Reminder &b) {
        const auto ka = std::pair(a.*Key, a.id);
        const auto kb = std::pair(b.*Key, b.id);
        return ascending ? ka < kb : kb < ka;
    });
}

} // namespace

QList<Reminder> ReminderDatabase::listActive()
{
    QList<Reminder> rows = _query(QStringLiteral("SELECT * FROM reminders WHERE status IN ('scheduled', 'sent')"));
    // The earliest due comes first, with overdue reminders ahead of coming ones.
    sortBy<&Reminder::dueAt>(rows, true);
    return rows;
}

QList<Reminder> ReminderDatabase::listCompleted()
{
    QList<Reminder> rows = _query(QStringLiteral("SELECT * FROM reminders WHERE status = 'done'"));
    sortBy<&Reminder::dueAt>(rows, false);
    return rows;
}

QList<Reminder> ReminderDatabase::listTrash()
{
    QList<Reminder> rows = _query(QStringLiteral("SELECT * FROM reminders WHERE status = 'cancelled'"));
    // setStatus moves updated_at, so the reminder cancelled last normally comes first.
    sortBy<&Reminder::updatedAt>(rows, false);
    return rows;
}

QList<Reminder> ReminderDatabase::listNotes()
{
    QList<Reminder> rows = _query(QStringLiteral("SELECT * FROM reminders WHERE status = 'note'"));
    // The oldest change comes first, so a renamed note normally moves to the end.
    sortBy<&Reminder::updatedAt>(rows, true);
    return rows;
}

} // namespace korvanta
