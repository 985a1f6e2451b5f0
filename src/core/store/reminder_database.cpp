#include "store/reminder_database.h"

#include "store/reminder_query.h"
#include "store/settings_codec.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace korvanta {

namespace {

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
)sql";

[[noreturn]] void columnError(sqlite3_stmt *row, int column, const char *expected)
{
    throw SQLite::Exception(std::string("column ") + sqlite3_column_name(row, column) + " is not " + expected);
}

qint64 integerColumn(sqlite3_stmt *row, int column)
{
    if (sqlite3_column_type(row, column) != SQLITE_INTEGER)
        columnError(row, column, "an integer");
    return sqlite3_column_int64(row, column);
}

std::optional<qint64> nullableIntegerColumn(sqlite3_stmt *row, int column)
{
    if (sqlite3_column_type(row, column) == SQLITE_NULL)
        return std::nullopt;
    return integerColumn(row, column);
}

std::optional<QString> nullableTextColumn(sqlite3_stmt *row, int column)
{
    const int type = sqlite3_column_type(row, column);
    if (type == SQLITE_NULL)
        return std::nullopt;
    if (type != SQLITE_TEXT)
        columnError(row, column, "text");
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(row, column));
}

/// The status by its stored name, read without building a string per row.
ReminderStatus statusColumn(sqlite3_stmt *row, int column)
{
    const int type = sqlite3_column_type(row, column);
    if (type == SQLITE_NULL)
        return ReminderStatus::scheduled;
    if (type != SQLITE_TEXT)
        columnError(row, column, "text");
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return fromString<ReminderStatus>(QLatin1StringView(text, sqlite3_column_bytes(row, column)));
}

} // namespace

void bindAll(SQLite::Statement &statement, const QVariantList &parameters)
{
    int index = 1;
    for (const QVariant &value : parameters) {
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

QString generateUuidV4()
{
    // libsodium's randombytes is the process-wide CSPRNG (getrandom/urandom).
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("secure random generator unavailable");
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    const QString hex = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size()).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4)
        + u'-' + hex.mid(20, 12);
}

QString foldDashes(QString text)
{
    return text.replace(QStringLiteral("--"), QStringLiteral("\u2014"));
}

ReminderDatabase::ReminderDatabase(QString path, std::unique_ptr<SQLite::Database> db,
                                   std::shared_ptr<CredentialStore> credentials, Clock clock)
    : _path(std::move(path)), _db(std::move(db)), _credentials(std::move(credentials)),
      _clock(clock ? std::move(clock) : systemClock())
{
}

ReminderDatabase::~ReminderDatabase() = default;

std::unique_ptr<ReminderDatabase> ReminderDatabase::openFile(
    const QString &path, std::shared_ptr<CredentialStore> credentials, Clock clock)
{
    const auto fail = [&path](const QString &reason) {
        return StoreOpenError(
            QStringLiteral("Cannot open the store %1: %2").arg(path, reason).toStdString());
    };
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory))
        throw fail(QStringLiteral("cannot create the directory %1").arg(directory));
    if (QFileInfo(path).isDir())
        throw fail(QStringLiteral("it is a directory"));

    try {
        auto db = std::make_unique<SQLite::Database>(
            path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, busyTimeoutMs);
        db->exec("PRAGMA journal_mode = WAL;");
        // The home screen reloads every list after each change: keep the
        // whole file mapped and cached instead of re-reading pages.
        db->exec("PRAGMA mmap_size = 268435456;");
        db->exec("PRAGMA cache_size = -32768;");
        std::unique_ptr<ReminderDatabase> store(
            new ReminderDatabase(path, std::move(db), std::move(credentials), std::move(clock)));
        store->_createSchema();
        store->_migrateSyncColumns();
        store->_migrateLegacySyncUrl();
        return store;
    } catch (const std::exception &error) {
        throw fail(QString::fromUtf8(error.what()));
    }
}

ReminderDatabase::ChangeStamp ReminderDatabase::changeStamp()
{
    SQLite::Statement version(*_db, "PRAGMA data_version");
    version.executeStep();
    return {version.getColumn(0).getInt64(), sqlite3_total_changes64(_db->getHandle())};
}

void ReminderDatabase::close()
{
    _db.reset();
}

void ReminderDatabase::_createSchema()
{
    _db->exec(schemaScript);
}

int ReminderDatabase::_exec(const QString &sql, const QVariantList &parameters)
{
    SQLite::Statement statement(*_db, sql.toStdString());
    bindAll(statement, parameters);
    return statement.exec();
}

void ReminderDatabase::_migrateSyncColumns()
{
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

    struct Backfill { qint64 id; qint64 changedAt; };
    QList<Backfill> rows;
    {
        SQLite::Statement select(*_db, "SELECT id, created_at, updated_at FROM reminders "
                                       "WHERE sync_id IS NULL OR sync_id = '' OR updated_at = 0");
        while (select.executeStep()) {
            const qint64 createdAt = select.getColumn("created_at").getInt64();
            qint64 changedAt = select.getColumn("updated_at").isNull()
                ? 0 : select.getColumn("updated_at").getInt64();
            if (changedAt < 1)
                changedAt = createdAt;
            rows.append({select.getColumn("id").getInt64(), changedAt});
        }
    }
    for (const Backfill &row : rows) {
        _exec(QStringLiteral("UPDATE reminders SET sync_id = COALESCE(NULLIF(sync_id, ''), ?), "
                             "updated_at = ?, dirty = 1 WHERE id = ?"),
              {generateUuidV4(), row.changedAt, row.id});
    }
    _db->exec("CREATE UNIQUE INDEX IF NOT EXISTS idx_reminders_sync_id ON reminders(sync_id)");
    _db->exec("CREATE INDEX IF NOT EXISTS idx_reminders_dirty ON reminders(dirty)");
}

void ReminderDatabase::_migrateLegacySyncUrl()
{
    SQLite::Statement select(*_db, "SELECT value FROM settings WHERE key = 'sync_server_url'");
    if (!select.executeStep())
        return;
    const QString url = QString::fromUtf8(select.getColumn(0).getText()).trimmed();
    select.reset();
    if (url != settings_codec::legacySyncUrlNumeric && url != settings_codec::legacySyncUrlHostName)
        return;
    _exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'sync_server_url'"),
          {AppSettings::defaultSyncServerUrl()});
    _resetSyncCursorAndMarkDirty();
}

void ReminderDatabase::_resetSyncCursorAndMarkDirty()
{
    _db->exec("INSERT INTO settings (key, value) VALUES ('sync_cursor', '0') "
              "ON CONFLICT(key) DO UPDATE SET value = '0'");
    _db->exec("UPDATE reminders SET dirty = 1 WHERE status != 'cancelled'");
}

ReminderDatabase::RowColumns ReminderDatabase::RowColumns::of(sqlite3_stmt *statement)
{
    std::map<std::string_view, int> byName;
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
        byName.emplace(sqlite3_column_name(statement, i), i);
    const auto index = [&byName](std::string_view name) {
        const auto it = byName.find(name);
        if (it == byName.end())
            throw SQLite::Exception("the result has no column " + std::string(name));
        return it->second;
    };
    return {index("id"),          index("sync_id"),    index("text"),      index("origin"),
            index("origin_url"),  index("due_at"),     index("status"),    index("next_nag_at"),
            index("nag_count"),   index("created_at"), index("updated_at"), index("dirty")};
}

QList<Reminder> ReminderDatabase::_query(const QString &sql, const QVariantList &parameters)
{
    return ReminderQuery(_db->getHandle(), sql).all(parameters);
}

Reminder ReminderDatabase::_fromRow(sqlite3_stmt *row, const RowColumns &c)
{
    Reminder r;
    r.createdAt = integerColumn(row, c.createdAt);
    const std::optional<qint64> updatedAt = nullableIntegerColumn(row, c.updatedAt);
    r.updatedAt = (updatedAt && *updatedAt >= 1) ? *updatedAt : r.createdAt;
    r.id = integerColumn(row, c.id);
    r.syncId = nullableTextColumn(row, c.syncId).value_or(QString());
    std::optional<QString> text = nullableTextColumn(row, c.text);
    if (!text)
        throw SQLite::Exception("column text is null");
    r.text = std::move(*text);
    r.origin = nullableTextColumn(row, c.origin);
    r.originUrl = nullableTextColumn(row, c.originUrl);
    r.dueAt = integerColumn(row, c.dueAt);
    r.status = statusColumn(row, c.status);
    r.nextNagAt = nullableIntegerColumn(row, c.nextNagAt);
    r.nagCount = integerColumn(row, c.nagCount);
    const std::optional<qint64> dirty = nullableIntegerColumn(row, c.dirty);
    r.dirty = dirty && *dirty != 0;
    return r;
}

// --- reminder operations ---------------------------------------------------

Reminder ReminderDatabase::createReminder(qint64 dueAt, const QString &text)
{
    const qint64 now = _now();
    const QString syncId = generateUuidV4();
    _exec(QStringLiteral("INSERT INTO reminders (sync_id, text, origin, origin_url, due_at, status, "
                         "created_at, updated_at, dirty) VALUES (?, ?, NULL, NULL, ?, 'scheduled', ?, ?, 1)"),
          {syncId, foldDashes(text), dueAt, now, now});
    const std::optional<Reminder> created = getReminder(_db->getLastInsertRowid());
    if (!created)
        throw SQLite::Exception("the created reminder could not be read back");
    return *created;
}

bool ReminderDatabase::renameReminder(qint64 id, const QString &text)
{
    return _exec(QStringLiteral("UPDATE reminders SET text = ?, updated_at = MAX(updated_at + 1, ?), "
                                "dirty = 1 WHERE id = ? AND status IN ('scheduled', 'sent', 'note')"),
                 {foldDashes(text), _now(), id}) > 0;
}

bool ReminderDatabase::setStatus(qint64 id, ReminderStatus status)
{
    return _exec(QStringLiteral("UPDATE reminders SET status = ?, next_nag_at = NULL, "
                                "updated_at = MAX(updated_at + 1, ?), dirty = 1 WHERE id = ?"),
                 {name(status), _now(), id}) > 0;
}

bool ReminderDatabase::snooze(qint64 id, qint64 dueAt)
{
    return _exec(QStringLiteral("UPDATE reminders SET status = 'scheduled', due_at = ?, next_nag_at = NULL, "
                                "nag_count = 0, updated_at = MAX(updated_at + 1, ?), dirty = 1 "
                                "WHERE id = ? AND status IN ('sent', 'scheduled', 'note')"),
                 {dueAt, _now(), id}) > 0;
}

bool ReminderDatabase::restore(qint64 id, qint64 dueAt, qint64 now)
{
    if (dueAt <= now)
        return false;
    return _exec(QStringLiteral("UPDATE reminders SET status = 'scheduled', due_at = ?, next_nag_at = NULL, "
                                "nag_count = 0, updated_at = MAX(updated_at + 1, ?), dirty = 1 "
                                "WHERE id = ? AND status IN ('done', 'cancelled')"),
                 {dueAt, now, id}) > 0;
}

bool ReminderDatabase::deletePermanently(qint64 id)
{
    return _exec(QStringLiteral("DELETE FROM reminders WHERE id = ?"), {id}) > 0;
}

int ReminderDatabase::clearTrash()
{
    return _exec(QStringLiteral("DELETE FROM reminders WHERE status = 'cancelled'"));
}

std::optional<Reminder> ReminderDatabase::getReminder(qint64 id)
{
    const QList<Reminder> rows = _query(QStringLiteral("SELECT * FROM reminders WHERE id = ?"), {id});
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
    sortBy<&Reminder::updatedAt>(rows, false);
    return rows;
}

QList<Reminder> ReminderDatabase::listNotes()
{
    QList<Reminder> rows = _query(QStringLiteral("SELECT * FROM reminders WHERE status = 'note'"));
    sortBy<&Reminder::updatedAt>(rows, true);
    return rows;
}

} // namespace korvanta
