/*
 * Exercises the store's connection from the outside: opening and creating files, upgrading older
 * data, transactions, error reporting and, per platform, where files land and who may read them.
 * Tests usually arrange a state with raw SQL on the database file, open or reopen the store so
 * that its start-up work runs, and then compare what the public methods or the store's own
 * connection report. Reopening matters, because the upgrade steps tested here take effect when a
 * file is opened. Failures are expected to surface as StoreError or its subclass StoreOpenError.
 */
#include "desktop/support_directory.h"
#include "support/store_test_access.h"
#include "support/temp_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// Lists the names of one kind of schema object in a fixed order, so callers can compare whole
// lists. Names starting with sqlite_ are left out because SQLite makes such objects itself, for
// example the sequence table behind AUTOINCREMENT. The type is pasted into the statement, so it
// has to be a plain literal such as "table".
QStringList schemaObjects(ReminderDatabase &db, const char *type)
{
    QStringList names;
    SQLite::Statement s(ReminderDatabaseTestAccess::connection(db),
                        std::string("SELECT name FROM sqlite_master WHERE type = '") + type
                            + "' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    while (s.executeStep())
        names << QString::fromUtf8(s.getColumn(0).getText());
    return names;
}

// Reads the stored text straight from the table, bypassing getSettings and any defaults it may
// apply. A key without a row gives "<missing>", which keeps it apart from a row holding an empty
// value.
QString settingValue(ReminderDatabase &db, const char *key)
{
    SQLite::Statement s(ReminderDatabaseTestAccess::connection(db), "SELECT value FROM settings WHERE key = ?");
    s.bind(1, key);
    return s.executeStep() ? QString::fromUtf8(s.getColumn(0).getText()) : QStringLiteral("<missing>");
}

// Accepts lowercase hex only, with the version digit fixed at 4 and the variant digit one of 8, 9,
// a or b. The anchors make the whole string count, not a part of it.
const QRegularExpression
    uuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

TEST(ReminderDatabaseOpen, CreatesMissingDirectoriesAndAFullyIndexedStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/c/korvanta.db"));
    auto db = ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(schemaObjects(*db, "table"), (QStringList{QStringLiteral("pending_deliveries"),
                                                        QStringLiteral("reminders"), QStringLiteral("settings")}));
    EXPECT_EQ(schemaObjects(*db, "index"),
              (QStringList{QStringLiteral("idx_reminders_dirty"), QStringLiteral("idx_reminders_status_due"),
                           QStringLiteral("idx_reminders_status_nag"), QStringLiteral("idx_reminders_sync_id")}));
    SQLite::Statement mode(ReminderDatabaseTestAccess::connection(*db), "PRAGMA journal_mode");
    ASSERT_TRUE(mode.executeStep());
    EXPECT_STREQ(mode.getColumn(0).getText(), "wal");
}

TEST(ReminderDatabaseOpen, RefusesAFileThatIsNotADatabaseAndLeavesItUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    // 40 bytes repeated 200 times make 8,000, well past SQLite's 100-byte header. An empty file
    // would not do, since SQLite takes that for a new database.
    const QByteArray garbage = QByteArray("this is a shopping list, not a database\n").repeated(200);
    {
        // The inner scope closes the file, which flushes the text to disk before the store tries
        // to open it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    try {
        ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>());
        FAIL() << "opening garbage must fail";
    } catch (const StoreOpenError &error) {
        // The message has to name the path as well as the cause, while the code stays SQLite's
        // own, so a caller can tell this case from others without parsing text.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path)) << error.what();
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("not a database"))) << error.what();
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
    // The exact listing also rules out a journal, -wal or -shm file left beside the refused one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("korvanta.db")});
}

TEST(ReminderDatabaseOpen, ReportsADirectoryThatCannotBeCreated)
{
    QTemporaryDir dir;
    // A plain file in the middle of the path blocks directory creation for every user, whereas a
    // folder without write permission would not stop root.
    QFile blocker(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("plain-file/sub/korvanta.db"));
    try {
        ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>());
        FAIL() << "a directory under a plain file cannot be created";
    } catch (const StoreOpenError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path)) << error.what();
    }
}

TEST(ReminderDatabaseMigration, BringsAPreSyncFileUpToDate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    // The layout written by releases without synchronisation.
    execSql(
        path,
        QStringLiteral(
            "CREATE TABLE reminders (id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL, origin TEXT, "
            "origin_url TEXT, due_at INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'scheduled', next_nag_at INTEGER, "
            "nag_count INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);"
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO reminders (text, due_at, status, created_at) VALUES ('one', 100, 'scheduled', 11);"
            "INSERT INTO reminders (text, due_at, status, created_at) VALUES ('two', 200, 'done', 22);"
            "INSERT INTO reminders (text, due_at, status, created_at) VALUES ('three', 300, 'cancelled', 33);"));

    auto db = ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>());
    QSet<QString> ids;
    // The three rows have the statuses scheduled, done and cancelled, so each list supplies one of
    // them. The count of 3 after the loop therefore proves both that no row was lost and that no
    // two received the same id.
    for (const auto &list : {db->listActive(), db->listCompleted(), db->listTrash()}) {
        for (const Reminder &r : list) {
            EXPECT_TRUE(uuidV4.match(r.syncId).hasMatch()) << r.syncId.toStdString();
            // The old layout has no change instant, so each row takes its creation time: 11, 22
            // and 33.
            EXPECT_EQ(r.updatedAt, r.createdAt);
            EXPECT_TRUE(r.dirty);
            ids.insert(r.syncId);
        }
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(schemaObjects(*db, "index").contains(QStringLiteral("idx_reminders_sync_id")));
    EXPECT_TRUE(schemaObjects(*db, "index").contains(QStringLiteral("idx_reminders_dirty")));
}

TEST(ReminderDatabaseMigration, BackfillsOnlyRowsMissingAnIdOrAChangeInstant)
{
    TempStore store;
    // Each row isolates one condition: a zero change instant, a NULL id, an empty id, and nothing
    // to repair. All start with dirty = 0, so a set flag afterwards comes from the backfill. They
    // share one due instant, which leaves them listed in the order inserted.
    execSql(store.path(),
            QStringLiteral("INSERT INTO reminders (sync_id, text, due_at, created_at, updated_at, dirty) VALUES "
                           "('keep-me', 'has id, no change instant', 1, 50, 0, 0),"
                           "(NULL, 'no id', 1, 60, 70, 0),"
                           "('', 'empty id', 1, 80, 90, 0),"
                           "('clean', 'up to date', 1, 5, 6, 0)"));
    store.reopen();
    const QList<Reminder> rows = store.db->listActive();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].syncId, QStringLiteral("keep-me"));
    // A change instant of 0 counts as missing and is replaced by created_at, here 50. The id that
    // was already there is kept.
    EXPECT_EQ(rows[0].updatedAt, 50);
    EXPECT_TRUE(rows[0].dirty);
    EXPECT_TRUE(uuidV4.match(rows[1].syncId).hasMatch());
    // Only the id was missing, so the change instant stays at 70 and is not reset to the creation
    // time of 60. The row still becomes dirty because its id is new.
    EXPECT_EQ(rows[1].updatedAt, 70);
    EXPECT_TRUE(rows[1].dirty);
    EXPECT_TRUE(uuidV4.match(rows[2].syncId).hasMatch());
    EXPECT_EQ(rows[3].syncId, QStringLiteral("clean"));
    EXPECT_FALSE(rows[3].dirty);
}

TEST(ReminderDatabaseMigration, MovesOnlyTheLegacyLoopbackServerToTheDefault)
{
    struct Case
    {
        const char *stored;
        bool migrated;
    };
    // The trailing space in the first address shows that surrounding blanks do not prevent the
    // match. Adding a path does, so "/sync" on the same host and port is kept as the user's own
    // choice. The null entry stands for a store with no such setting row.
    const Case cases[] = {
        {"http://127.0.0.1:3099 ", true},
        {"http://localhost:3099", true},
        {"http://127.0.0.1:3099/sync", false},
        {"https://example.org/sync", false},
        {nullptr, false},
    };
    for (const Case &c : cases) {
        TempStore store;
        store.db->createReminder(1, QStringLiteral("live"));
        const qint64 trashed = store.db->createReminder(1, QStringLiteral("trashed")).id;
        store.db->setStatus(trashed, ReminderStatus::cancelled);
        // Creating and cancelling both mark a reminder dirty. Clearing the flag here means that
        // one found set after reopening was set by the migration.
        execSql(store.path(), QStringLiteral("UPDATE reminders SET dirty = 0"));
        if (c.stored)
            execSql(store.path(), QStringLiteral("INSERT INTO settings VALUES ('sync_server_url', '%1')")
                                      .arg(QString::fromUtf8(c.stored)));
        store.reopen();
        const QString label = QString::fromUtf8(c.stored ? c.stored : "<missing>");
        if (c.migrated) {
            EXPECT_EQ(settingValue(*store.db, "sync_server_url"), AppSettings::defaultSyncServerUrl())
                << label.toStdString();
            // A different server knows nothing of the old cursor, so it goes back to 0 and the
            // active reminder is marked for sending again. The trashed one stays unmarked.
            EXPECT_EQ(settingValue(*store.db, "sync_cursor"), QStringLiteral("0"));
            EXPECT_TRUE(store.db->listActive().first().dirty);
            EXPECT_FALSE(store.db->listTrash().first().dirty);
        } else {
            // A missing cursor row shows that the migration did not run at all, since it would
            // have written "0".
            EXPECT_EQ(settingValue(*store.db, "sync_cursor"), QStringLiteral("<missing>")) << label.toStdString();
            EXPECT_FALSE(store.db->listActive().first().dirty) << label.toStdString();
        }
    }
}

TEST(ReminderDatabaseTransaction, RollsBackAndRethrowsTheBodysOwnError)
{
    TempStore store;
    // Derives from std::runtime_error but not from StoreError, so the expectation below fails if
    // the transaction wraps the body's exception in an error of the store.
    struct BodyError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(ReminderDatabaseTestAccess::transaction(*store.db,
                                                         [&] {
                                                             // The create runs inside the outer transaction and
                                                             // must not commit by itself, or its row would
                                                             // survive the throw that follows.
                                                             store.db->createReminder(1, QStringLiteral("half-done"));
                                                             throw BodyError("body failed");
                                                         }),
                 BodyError);
    EXPECT_TRUE(store.db->listActive().isEmpty());
    // The connection is usable again afterwards.
    EXPECT_EQ(ReminderDatabaseTestAccess::transaction(
                  *store.db, [&] { return store.db->createReminder(1, QStringLiteral("ok")).text; }),
              QStringLiteral("ok"));
}

TEST(ReminderDatabaseTransaction, WaitsForAnotherConnectionsWriteLock)
{
    TempStore store;
    SQLite::Database other(store.path().toStdString(), SQLite::OPEN_READWRITE);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would put that off until the first
    // write, and the store would have nothing to wait for.
    other.exec("BEGIN IMMEDIATE");
    // The lock is released from a second thread because createReminder blocks this one. It has to
    // wait out the roughly 300 ms instead of reporting the database as busy.
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    EXPECT_NO_THROW(store.db->createReminder(1, QStringLiteral("written after the other writer")));
    // The join has to come before the thread object and the connection it uses go out of scope;
    // destroying a thread that is still joinable ends the process.
    release.join();
    EXPECT_EQ(store.db->listActive().size(), 1);
}

TEST(GenerateUuidV4, IsCanonicalVersion4AndUnique)
{
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = generateUuidV4();
        ASSERT_TRUE(uuidV4.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
}

TEST(ReminderDatabaseFailure, EveryOperationFailsWithTheStoresOwnError)
{
    TempStore store;
    ReminderDatabase &db = *store.db;
    // Created while the tables still exist, so the operations below work with a real id, sync id
    // and change instant.
    const Reminder reminder = db.createReminder(1, QStringLiteral("x"));
    // Both tables gone from under the open store: every statement now fails
    // in SQLite, whichever path of the store runs it.
    execSql(store.path(), QStringLiteral("ALTER TABLE reminders RENAME TO lost_reminders;"
                                         "ALTER TABLE settings RENAME TO lost_settings"));
    const RemoteReminderDto item{.syncId = QStringLiteral("remote"), .dueAt = 1, .createdAt = 1, .updatedAt = 1};
    // The lambdas hold references to the store, the reminder and the remote item, so those have to
    // outlive this table. Since no operation can succeed, none changes what the next one finds,
    // and all of them can share one store.
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"createReminder", [&] { db.createReminder(1, QStringLiteral("y")); }},
        {"renameReminder", [&] { db.renameReminder(reminder.id, QStringLiteral("y")); }},
        {"setStatus", [&] { db.setStatus(reminder.id, ReminderStatus::done); }},
        {"snooze", [&] { db.snooze(reminder.id, 5); }},
        {"restore", [&] { db.restore(reminder.id, 10, 5); }},
        {"deletePermanently", [&] { db.deletePermanently(reminder.id); }},
        {"clearTrash", [&] { db.clearTrash(); }},
        {"getReminder", [&] { db.getReminder(reminder.id); }},
        {"listActive", [&] { db.listActive(); }},
        {"listCompleted", [&] { db.listCompleted(); }},
        {"listTrash", [&] { db.listTrash(); }},
        {"listNotes", [&] { db.listNotes(); }},
        {"getSettings", [&] { db.getSettings(); }},
        {"saveSettings", [&] { db.saveSettings(AppSettings()); }},
        {"takeDue", [&] { db.takeDue(5); }},
        {"takeNags", [&] { db.takeNags(10, 5); }},
        {"armDormantNags", [&] { db.armDormantNags(10); }},
        {"planFirstNag", [&] { db.planFirstNag(reminder.id, 10, 5); }},
        {"listDirtyReminders", [&] { db.listDirtyReminders(); }},
        {"markRemindersSynced",
         [&] {
             // The list holds an entry on purpose: an empty one could return without running a
             // statement and so without failing. The same goes for the merge below.
             db.markRemindersSynced({{reminder.syncId, reminder.updatedAt}});
         }},
        {"mergeRemoteReminders", [&] { db.mergeRemoteReminders({item}); }},
        {"getSyncCursor", [&] { db.getSyncCursor(); }},
        {"setSyncCursor", [&] { db.setSyncCursor(3); }},
    };
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "the operation did not fail";
        } catch (const StoreError &error) {
            // SQLite's own message has to arrive with nothing put before it, and its result code
            // with it. Another exception type would not be caught here and would fail the test as
            // well.
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"no such table")) << error.what();
            EXPECT_EQ(error.code(), SQLITE_ERROR);
        }
    }
}

#ifdef Q_OS_WIN
// Windows has no permission bits to check: a file is kept to its owner by the
// access list it inherits from the folder it is made in, and the store lives
// in the user's own profile, whose list admits the user (and the system)
// alone. Wine models no access lists, so what is checked here is where the
// files land and that a folder the store creates is usable.
TEST(ReminderDatabaseOpen, AFolderItCreatesIsUsableAFolderItIsGivenIsLeftInPlace)
{
    QTemporaryDir dir;
    auto created = ReminderDatabase::openFile(dir.filePath(QStringLiteral("new/korvanta.db")),
                                              std::make_shared<InMemoryCredentialStore>());
    created->createReminder(1'000, QStringLiteral("private"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("new"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("new/korvanta.db"))));
    // The temporary folder already exists, so here the store only adds its file to it.
    auto given = ReminderDatabase::openFile(dir.filePath(QStringLiteral("korvanta.db")),
                                            std::make_shared<InMemoryCredentialStore>());
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

TEST(SupportDirectory, LivesInTheUsersOwnProfile)
{
    // The variable uses backslashes while Qt's paths use forward slashes, so both sides are
    // brought to one form before they are compared.
    const QString profile = QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable("USERPROFILE")));
    ASSERT_FALSE(profile.isEmpty());
    const QString folder = getSupportDirectory();
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    // The added slash makes the match end at a folder boundary: without it, "C:/Users/alice" would
    // pass as lying inside "C:/Users/al". Case is ignored because Windows file names normally
    // ignore it.
    EXPECT_TRUE(QDir::cleanPath(folder).startsWith(profile + QLatin1Char('/'), Qt::CaseInsensitive))
        << folder.toStdString() << " outside " << profile.toStdString();
}
#else
namespace {

/// The permission bits of the file or folder `path`; -1 when it is missing.
int permissionBits(const QString &path)
{
    struct stat info;
    // The mask drops the file type from st_mode and keeps the permission, setuid, setgid and
    // sticky bits. A missing file gives -1, which equals no real mode, so comparisons with 0600 or
    // 0700 fail for it.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

// The store holds every reminder (and may hold a sync key an older version
// kept in it): no other local user may read it.
TEST(ReminderDatabaseOpen, KeepsTheStoreFilesToTheirOwner)
{
    struct Case
    {
        const char *name;
        /// Leaves `path` as an earlier run did; -wal and -shm stay while the
        /// returned connection lives, as after a crash.
        std::function<std::unique_ptr<SQLite::Database>(const QString &path)> prepare;
    };
    // Builds the prepare step for one set of bits. The inner lambda copies the value because it
    // runs after this call has returned and its parameter is gone.
    const auto leftOpen = [](int bits) {
        return [bits](const QString &path) {
            auto other =
                std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // Switching to WAL and then writing brings -wal and -shm into being, so that all three
            // files exist when their bits are changed.
            other->exec("PRAGMA journal_mode = WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);");
            for (const char *suffix : {"", "-wal", "-shm"})
                EXPECT_EQ(::chmod(QFile::encodeName(path + suffix).constData(), bits), 0) << suffix;
            return other;
        };
    };
    const Case cases[] = {
        {"a new store", [](const QString &) { return nullptr; }},
        {"files an older version left readable", leftOpen(0644)},
        {"files open to everyone", leftOpen(0666)},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("korvanta.db"));
        // The connection has to stay alive while the store opens and writes. Closing the last
        // connection normally makes SQLite remove -wal and -shm, and there would be no loosely set
        // files left to tighten.
        const auto other = c.prepare(path);
        auto db = ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>());
        // The write makes sure a new store has its -wal and -shm files too; without them the check
        // below would read -1.
        db->createReminder(1'000, QStringLiteral("private"));
        for (const char *suffix : {"", "-wal", "-shm"}) {
            EXPECT_EQ(permissionBits(path + suffix), 0600) << c.name << ": korvanta.db" << suffix;
        }
    }
}

TEST(ReminderDatabaseOpen, AFolderItCreatesIsPrivateAFolderItIsGivenIsLeftAlone)
{
    QTemporaryDir dir;
    // QTemporaryDir makes its folder private to the owner, so it is opened up first. Otherwise a
    // store that wrongly tightened it to 0700 would go unnoticed.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    auto created = ReminderDatabase::openFile(dir.filePath(QStringLiteral("new/korvanta.db")),
                                              std::make_shared<InMemoryCredentialStore>());
    EXPECT_EQ(permissionBits(dir.filePath(QStringLiteral("new"))), 0700);
    // A store named on the command line may sit in a shared folder such as
    // /tmp; the program's own folder is tightened where it is chosen.
    auto given = ReminderDatabase::openFile(dir.filePath(QStringLiteral("korvanta.db")),
                                            std::make_shared<InMemoryCredentialStore>());
    EXPECT_EQ(permissionBits(dir.path()), 0755);
}

TEST(SupportDirectory, IsTheUsersAloneAndAnOlderOneIsTightened)
{
    QTemporaryDir dir;
    // An unset variable is kept apart from one set to an empty value, so that the end of the test
    // can unset it instead of leaving it empty.
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    struct Case
    {
        const char *name;
        int before; // -1: absent
    };
    for (const Case c : {Case{"absent", -1}, Case{"left open by an older version", 0755}, Case{"world-writable", 0777},
                         Case{"already private", 0700}}) {
        const QString folder = dir.filePath(QStringLiteral("korvanta"));
        // Every case starts without the folder, so the bits left by the previous one cannot carry
        // over.
        QDir(folder).removeRecursively();
        if (c.before >= 0) {
            ASSERT_TRUE(QDir().mkpath(folder));
            // The bits are set explicitly because those mkpath gives depend on the process's
            // umask.
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode_t(c.before)), 0);
        }
        EXPECT_EQ(getSupportDirectory(), folder) << c.name;
        EXPECT_EQ(permissionBits(folder), 0700) << c.name;
    }
    if (saved)
        qputenv("XDG_DATA_HOME", *saved);
    else
        qunsetenv("XDG_DATA_HOME");
}
#endif
