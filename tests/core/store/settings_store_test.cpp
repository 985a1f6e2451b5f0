#include "support/store_test_access.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// Reads the row through the store's own connection, past the rules of getSettings. A key without a
// row gives "<missing>", which keeps it apart from a row that holds an empty text, as the secrets'
// rows do after a save.
QString settingValue(ReminderDatabase &db, const QString &key)
{
    SQLite::Statement s(ReminderDatabaseTestAccess::connection(db), "SELECT value FROM settings WHERE key = ?");
    s.bind(1, key.toStdString());
    return s.executeStep() ? QString::fromUtf8(s.getColumn(0).getText()) : QStringLiteral("<missing>");
}

// Inserts the row or overwrites it, so a test can plant a value whether or not the key was saved
// before. Key and value are pasted between quotes in the SQL, so neither may contain a single
// quote. The two-string form of arg() fills both places in one pass; a %2 inside the key would
// stay as it is.
void storeRaw(TempStore &store, const QString &key, const QString &value)
{
    execSql(store.path(), QStringLiteral("INSERT INTO settings (key, value) VALUES ('%1', '%2') "
                                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
                              .arg(key, value));
}

/// A credential store that is down.
class BrokenCredentialStore final : public CredentialStore
{
public:
    // A read finds nothing instead of throwing, so getSettings gets through and the failure shows
    // up in write or remove, during a save.
    std::optional<QString> read(const QString &, const QString &) override { return std::nullopt; }
    void write(const QString &, const QString &, const QString &) override
    {
        throw CredentialStoreError("keyring locked");
    }
    void remove(const QString &, const QString &) override { throw CredentialStoreError("keyring locked"); }
};

/// A session without any credential store: nothing to read, nothing to
/// remove, and no way to keep a secret.
class AbsentCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &, const QString &) override { return std::nullopt; }
    void write(const QString &, const QString &, const QString &) override
    {
        // A different exception type from the broken store's, and the difference counts: a save
        // that meets this one keeps the other settings, while a CredentialStoreError leaves the
        // table as it was.
        throw CredentialStoreUnavailable("no Secret Service");
    }
    void remove(const QString &, const QString &) override {}
};

const QString legacyUrl = QStringLiteral("http://127.0.0.1:3099");
// Two tests paste this key straight into SQL text, so it must stay free of single quotes.
const QString syncKey = QStringLiteral("0123456789abcdefghijKLMN");

} // namespace

TEST(SettingsStore, EmptyTableYieldsTheDefaults)
{
    TempStore store;
    const AppSettings s = store.db->getSettings();
    EXPECT_EQ(s, AppSettings());
    EXPECT_EQ(s.lang, AppLang::ru);
    EXPECT_EQ(s.sttModel, QStringLiteral("whisper-1"));
    EXPECT_EQ(s.syncServerUrl, AppSettings::defaultSyncServerUrl());
    EXPECT_TRUE(s.syncServerUrl.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(s.syncServerUrl.endsWith(QStringLiteral("/sync")));
    // The argument is the language to use when no lang row exists; without an argument the
    // fallback is ru, as checked above.
    EXPECT_EQ(store.db->getSettings(AppLang::fr).lang, AppLang::fr);
}

// Plants one row per case in a store of its own and checks the one field it feeds. Values that
// cannot be used fall back to a default instead of failing the read.
TEST(SettingsStore, ReadRulesAreTolerant)
{
    struct Case
    {
        const char *key;
        const char *stored;
        std::function<bool(const AppSettings &)> holds;
    };
    // Enum names match by exact case, so "Dark" reads as system. Numbers are parsed but not
    // checked for range: 25 and -3 are kept as hours, while "7am" gives the default 9, and
    // 99999999999, too large for 32 bits, gives the default 15. Flags differ by key:
    // composer_hint_seen takes "true" and not "1", sync_enabled takes "1", and persistent_nags
    // takes "true" but not "yes". An empty auto_check_updates row reads as false, and white space
    // around a model name is kept.
    const Case cases[] = {
        {"lang", "de", [](const AppSettings &s) { return s.lang == AppLang::en; }}, // fallback en is passed
        {"lang", "RU", [](const AppSettings &s) { return s.lang == AppLang::en; }},
        {"lang", "fr", [](const AppSettings &s) { return s.lang == AppLang::fr; }},
        {"brightness_mode", "dark", [](const AppSettings &s) { return s.brightnessMode == AppBrightnessMode::dark; }},
        {"brightness_mode", "Dark", [](const AppSettings &s) { return s.brightnessMode == AppBrightnessMode::system; }},
        {"visual_style", "cyberMono", [](const AppSettings &s) { return s.visualStyle == AppVisualStyle::cyberMono; }},
        {"visual_style", "cybermono", [](const AppSettings &s) { return s.visualStyle == AppVisualStyle::classic; }},
        {"menu_bar_display", "bell", [](const AppSettings &s) { return s.menuBarDisplay == MenuBarDisplay::bell; }},
        {"menu_bar_display", "", [](const AppSettings &s) { return s.menuBarDisplay == MenuBarDisplay::both; }},
        {"composer_hint_seen", "true", [](const AppSettings &s) { return s.composerHintSeen; }},
        {"composer_hint_seen", "1", [](const AppSettings &s) { return !s.composerHintSeen; }},
        {"default_morning_hour", "7am", [](const AppSettings &s) { return s.defaultMorningHour == 9; }},
        {"default_morning_hour", "25", [](const AppSettings &s) { return s.defaultMorningHour == 25; }},
        {"evening_hour", "-3", [](const AppSettings &s) { return s.eveningHour == -3; }},
        {"default_no_time_minutes", "", [](const AppSettings &s) { return s.defaultNoTimeMinutes == 15; }},
        {"default_no_time_minutes", "99999999999", [](const AppSettings &s) { return s.defaultNoTimeMinutes == 15; }},
        {"persistent_nags", "true", [](const AppSettings &s) { return s.persistentNags; }},
        {"persistent_nags", "yes", [](const AppSettings &s) { return !s.persistentNags; }},
        {"sound_enabled", "0", [](const AppSettings &s) { return !s.soundEnabled; }},
        {"sync_enabled", "1", [](const AppSettings &s) { return s.syncEnabled; }},
        {"auto_check_updates", "", [](const AppSettings &s) { return !s.autoCheckUpdates; }},
        {"stt_model", " whisper-2 ", [](const AppSettings &s) { return s.sttModel == QStringLiteral(" whisper-2 "); }},
        {"sync_server_url", "http://127.0.0.1:3099",
         [](const AppSettings &s) { return s.syncServerUrl == AppSettings::defaultSyncServerUrl(); }},
        {"sync_server_url", "https://mine.example/sync",
         [](const AppSettings &s) { return s.syncServerUrl == QStringLiteral("https://mine.example/sync"); }},
    };
    for (const Case &c : cases) {
        // A new store per case keeps a row planted by one case from affecting the next, which
        // matters where several cases use the same key.
        TempStore store;
        storeRaw(store, QString::fromUtf8(c.key), QString::fromUtf8(c.stored));
        EXPECT_TRUE(c.holds(store.db->getSettings(AppLang::en))) << c.key << " = \"" << c.stored << '"';
    }
}

TEST(SettingsStore, LegacyLoopbackUrlIsReplacedOnlyWhileSyncIsOff)
{
    TempStore store;
    storeRaw(store, QStringLiteral("sync_server_url"), legacyUrl);
    EXPECT_EQ(store.db->getSettings().syncServerUrl, AppSettings::defaultSyncServerUrl());
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("sync_server_url")), legacyUrl); // reading changes nothing
    storeRaw(store, QStringLiteral("sync_enabled"), QStringLiteral("1"));
    // The stored text is the same as before; what changed is the sync_enabled row. With sync on,
    // the address may be in use, so the read returns it as stored.
    EXPECT_EQ(store.db->getSettings().syncServerUrl, legacyUrl);
}

TEST(SettingsStore, SaveWritesEveryKeyAndReadsBackTheSameRecord)
{
    TempStore store;
    // The members are named in their declaration order, which C++ requires of designated
    // initializers. Most values are picked to differ from the defaults, so a key that was not
    // written would show up as a difference when the record is read back.
    AppSettings wanted = AppSettings().copyWith({.autoCheckUpdates = false,
                                                 .brightnessMode = AppBrightnessMode::dark,
                                                 .composerHintSeen = true,
                                                 .defaultMorningHour = 7,
                                                 .defaultNoTimeMinutes = 30,
                                                 .eveningHour = 21,
                                                 .lang = AppLang::fr,
                                                 .menuBarDisplay = MenuBarDisplay::count,
                                                 .persistentNags = false,
                                                 .soundEnabled = false,
                                                 .syncEnabled = true,
                                                 .syncKey = syncKey,
                                                 .syncServerUrl = QStringLiteral(" https://x/sync "),
                                                 .uiSoundsEnabled = false,
                                                 .visualStyle = AppVisualStyle::cyberMono});
    wanted.sttApiKey = QStringLiteral("sk-speech");
    store.db->saveSettings(wanted);
    // The server address still has its surrounding spaces here, so neither saving nor reading
    // trims it.
    EXPECT_EQ(store.db->getSettings(), wanted);
    // The flags are not all written alike: this one is stored as "true", persistent_nags as "0".
    // The raw texts are checked because a read that accepts several spellings would hide a change
    // of format.
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("composer_hint_seen")), QStringLiteral("true"));
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("persistent_nags")), QStringLiteral("0"));
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("visual_style")), QStringLiteral("cyberMono"));
    // The rows of both secrets exist but are empty; the values themselves are found in the
    // credential store, under the store's scope and the same key names.
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("sync_key")), QString());
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("stt_api_key")), QString());
    EXPECT_EQ(store.credentials->read(store.db->credentialScope(), QStringLiteral("sync_key")), syncKey);
    EXPECT_EQ(store.credentials->read(store.db->credentialScope(), QStringLiteral("stt_api_key")),
              QStringLiteral("sk-speech"));

    // Saving an empty key removes the entry, so the read gives no value at all rather than an
    // empty text.
    store.db->saveSettings(wanted.copyWith({.syncKey = QString()}));
    EXPECT_EQ(store.credentials->read(store.db->credentialScope(), QStringLiteral("sync_key")), std::nullopt);
}

TEST(SettingsStore, PlainKeyFromAnOlderReleaseMovesToTheCredentialStore)
{
    TempStore store;
    EXPECT_FALSE(store.db->hasPlainSecrets());
    storeRaw(store, QStringLiteral("sync_key"), syncKey);
    EXPECT_TRUE(store.db->hasPlainSecrets());
    const AppSettings read = store.db->getSettings();
    // The credential store has no entry yet, so the key comes from the plain row. Saving the
    // record just as it was read is then enough to move the key and empty the row.
    EXPECT_EQ(read.syncKey, syncKey);
    store.db->saveSettings(read);
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("sync_key")), QString());
    EXPECT_FALSE(store.db->hasPlainSecrets());
    EXPECT_EQ(store.credentials->read(store.db->credentialScope(), QStringLiteral("sync_key")), syncKey);
    EXPECT_EQ(store.db->getSettings().syncKey, syncKey);
}

TEST(SettingsStore, ChangedEndpointRestartsSyncFromScratch)
{
    TempStore store;
    const AppSettings linked = AppSettings().copyWith({.syncEnabled = true, .syncKey = syncKey});
    store.db->saveSettings(linked);
    store.db->createReminder(1, QStringLiteral("active"));
    const qint64 trashed = store.db->createReminder(1, QStringLiteral("trashed")).id;
    store.db->setStatus(trashed, ReminderStatus::cancelled);
    // Puts the store into the state after a finished sync: no dirty rows and a cursor of 42, a
    // value that a reset to 0 cannot be mistaken for. The UPDATE covers an existing cursor row and
    // the INSERT OR IGNORE a missing one.
    const auto settle = [&] {
        execSql(store.path(), QStringLiteral("UPDATE reminders SET dirty = 0; "
                                             "UPDATE settings SET value = '42' WHERE key = 'sync_cursor'; "
                                             "INSERT OR IGNORE INTO settings VALUES ('sync_cursor', '42')"));
    };

    settle();
    store.db->saveSettings(linked.copyWith({.syncKey = QStringLiteral("  ") + syncKey + u' '})); // white space only
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("sync_cursor")), QStringLiteral("42"));
    EXPECT_FALSE(store.db->listActive().first().dirty);

    settle();
    // One more character makes it another key. The cursor goes back to 0 and the active reminder
    // becomes dirty, so it is sent to the new endpoint; the trashed one stays as it was.
    store.db->saveSettings(linked.copyWith({.syncKey = syncKey + u'X'}));
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("sync_cursor")), QStringLiteral("0"));
    EXPECT_TRUE(store.db->listActive().first().dirty);
    EXPECT_FALSE(store.db->listTrash().first().dirty);

    settle();
    // The key is the one from the save before, so the server address alone differs and has to
    // cause the reset.
    store.db->saveSettings(
        linked.copyWith({.syncKey = syncKey + u'X', .syncServerUrl = QStringLiteral("https://b/sync")}));
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("sync_cursor")), QStringLiteral("0"));
}

TEST(SettingsStore, FailedTableWriteRollsBackEveryKeyAndTheSecrets)
{
    TempStore store;
    // This first save creates the rows. The trigger below fires on UPDATE, so the second save must
    // find a row for auto_check_updates to run into it.
    store.db->saveSettings(AppSettings().copyWith({.syncKey = syncKey}));
    // The last key written fails, after the 17 before it.
    execSql(store.path(),
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON settings "
                           "WHEN NEW.key = 'auto_check_updates' BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    const AppSettings attempt = AppSettings().copyWith(
        {.eveningHour = 22, .lang = AppLang::en, .syncKey = QStringLiteral("another-key-of-enough-length")});
    try {
        store.db->saveSettings(attempt);
        FAIL() << "the save must fail";
    } catch (const StoreError &error) {
        EXPECT_STREQ(error.what(), "disk says no");
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT) << "SQLite's code travels with the store's error";
        // SQLite keeps the primary code in the low byte of the extended one: 1811 for a trigger
        // constraint, and 1811 & 0xFF is 19, SQLITE_CONSTRAINT.
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_TRIGGER);
    }
    // Both sides must be back where they were: evening hour and language at their defaults, since
    // the first save set neither, and the secret at the first key instead of the attempted one.
    const AppSettings after = store.db->getSettings();
    EXPECT_EQ(after.eveningHour, 19);
    EXPECT_EQ(after.lang, AppLang::ru);
    EXPECT_EQ(after.syncKey, syncKey);
    EXPECT_EQ(settingValue(*store.db, QStringLiteral("sync_cursor")), QStringLiteral("0")); // from the first save only
}

TEST(SettingsStore, CredentialStoreFailureFailsTheSaveAndKeepsThePlainKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    execSql(path, QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                 "INSERT INTO settings VALUES ('sync_key', '%1')")
                      .arg(syncKey));
    auto db = ReminderDatabase::openFile(path, std::make_shared<BrokenCredentialStore>());
    const AppSettings read = db->getSettings();
    // Just the language was changed, yet the save fails, because it also has to move the plain key
    // into the credential store. The missing lang row shows that nothing else was written.
    EXPECT_THROW(db->saveSettings(read.copyWith({.lang = AppLang::fr})), CredentialStoreError);
    EXPECT_EQ(settingValue(*db, QStringLiteral("sync_key")), syncKey);
    EXPECT_EQ(settingValue(*db, QStringLiteral("lang")), QStringLiteral("<missing>"));
}

TEST(SettingsStore, WithoutACredentialStoreOnlyTheSecretIsNotSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    execSql(path, QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                 "INSERT INTO settings VALUES ('sync_key', '%1')")
                      .arg(syncKey));
    auto db = ReminderDatabase::openFile(path, std::make_shared<AbsentCredentialStore>());
    // A cursor other than 0 makes a reset visible at the end of the test.
    db->setSyncCursor(42);
    const AppSettings read = db->getSettings();

    EXPECT_NO_THROW(db->saveSettings(read.copyWith({.lang = AppLang::en})))
        << "a save that keeps the secrets as they were works";
    // The new key has nowhere to go, so the caller gets an exception, but the language from the
    // same call is stored. The old key stays in effect, which is why the cursor must not be reset.
    EXPECT_THROW(
        db->saveSettings(read.copyWith({.lang = AppLang::fr, .syncKey = QStringLiteral("kvt_another_key_12345")})),
        CredentialStoreUnavailable);

    EXPECT_EQ(settingValue(*db, QStringLiteral("lang")), QStringLiteral("fr")) << "the rest of the save is kept";
    EXPECT_EQ(settingValue(*db, QStringLiteral("sync_key")), syncKey) << "the plain key stays where it was";
    EXPECT_EQ(db->getSyncCursor(), 42) << "the endpoint did not change";
}
