// Drives the libsecret backend against the gnome-keyring started by
// support/with-keyring, and the settings store on top of it.
#include "platform/linux/secret_service_credential_store.h"
#include "store/reminder_database.h"
#include "support/store_test_access.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvanta;

TEST(SecretServiceCredentialStore, WritesReadsReplacesAndRemoves)
{
    SecretServiceCredentialStore store;
    const QString name = QStringLiteral("test_entry");
    store.remove(name);
    EXPECT_EQ(store.read(name), std::nullopt);

    store.write(name, QStringLiteral("first секрет"));
    EXPECT_EQ(store.read(name), QStringLiteral("first секрет"));
    store.write(name, QStringLiteral("second"));
    EXPECT_EQ(store.read(name), QStringLiteral("second"));

    store.remove(name);
    EXPECT_EQ(store.read(name), std::nullopt);
    store.remove(name); // removing a missing entry is fine
}

TEST(SecretServiceCredentialStore, SettingsKeepTheSyncKeyOutOfTheTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    const QString key = QStringLiteral("k-0123456789abcdefghijklmnop");
    {
        auto db = ReminderDatabase::openFile(path, std::make_shared<SecretServiceCredentialStore>());
        db->saveSettings(db->getSettings().copyWith({.syncEnabled = true, .syncKey = key}));
    }
    auto db = ReminderDatabase::openFile(path, std::make_shared<SecretServiceCredentialStore>());
    EXPECT_EQ(db->getSettings().syncKey, key);
    SQLite::Statement row(korvanta::testing::ReminderDatabaseTestAccess::connection(*db),
                          "SELECT value FROM settings WHERE key = 'sync_key'");
    ASSERT_TRUE(row.executeStep());
    EXPECT_STREQ(row.getColumn(0).getText(), "");
    db->saveSettings(db->getSettings().copyWith({.syncKey = QString()}));
    EXPECT_EQ(SecretServiceCredentialStore().read(QStringLiteral("sync_key")), std::nullopt);
}
