// Drives the libsecret backend against the gnome-keyring started by
// support/with-keyring, and the settings store on top of it.
#include "platform/linux/secret_service_credential_store.h"
#include "store/reminder_database.h"
#include "support/store_test_access.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#undef signals
#include <libsecret/secret.h>

using namespace korvanta;

namespace {

/// An item as releases that keyed secrets by name alone wrote it.
void storeTheOldWay(const char *name, const char *secret)
{
    static const SecretSchema schema = {"app.korvanta.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    GError *error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "Korvanta (old)", secret, nullptr,
                                           &error, "name", name, nullptr))
        << (error ? error->message : "");
}

QString syncKeyOf(const QString &path, const QString &ownStore)
{
    return ReminderDatabase::openFile(path, std::make_shared<SecretServiceCredentialStore>(ownStore))
        ->getSettings()
        .syncKey;
}

} // namespace

TEST(SecretServiceCredentialStore, WritesReadsReplacesAndRemoves)
{
    SecretServiceCredentialStore store;
    const QString owner = QStringLiteral("/stores/one.db");
    const QString name = QStringLiteral("test_entry");
    store.remove(owner, name);
    EXPECT_EQ(store.read(owner, name), std::nullopt);

    store.write(owner, name, QStringLiteral("first секрет"));
    EXPECT_EQ(store.read(owner, name), QStringLiteral("first секрет"));
    store.write(owner, name, QStringLiteral("second"));
    EXPECT_EQ(store.read(owner, name), QStringLiteral("second"));
    EXPECT_EQ(store.read(QStringLiteral("/stores/other.db"), name), std::nullopt) << "another store's entry";

    store.remove(owner, name);
    EXPECT_EQ(store.read(owner, name), std::nullopt);
    store.remove(owner, name); // removing a missing entry is fine
}

TEST(SecretServiceCredentialStore, EachStoreKeepsItsOwnSyncKeyOutOfItsTable)
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("korvanta.db"));
    const QString other = dir.filePath(QStringLiteral("other.db"));
    const QString key = QStringLiteral("k-0123456789abcdefghijklmnop");
    {
        auto db = ReminderDatabase::openFile(own, std::make_shared<SecretServiceCredentialStore>(own));
        db->saveSettings(db->getSettings().copyWith({.syncEnabled = true, .syncKey = key}));
    }
    EXPECT_EQ(syncKeyOf(other, own), QString()) << "a store never given a key has none";
    {
        auto db = ReminderDatabase::openFile(other, std::make_shared<SecretServiceCredentialStore>(own));
        db->saveSettings(db->getSettings().copyWith({.syncKey = QStringLiteral("kvt_the_other_stores_key")}));
    }
    EXPECT_EQ(syncKeyOf(own, own), key) << "the other store's key replaced this one";

    auto db = ReminderDatabase::openFile(own, std::make_shared<SecretServiceCredentialStore>(own));
    SQLite::Statement row(korvanta::testing::ReminderDatabaseTestAccess::connection(*db),
                          "SELECT value FROM settings WHERE key = 'sync_key'");
    ASSERT_TRUE(row.executeStep());
    EXPECT_STREQ(row.getColumn(0).getText(), "");
    db->saveSettings(db->getSettings().copyWith({.syncKey = QString()}));
    EXPECT_EQ(SecretServiceCredentialStore().read(db->credentialScope(), QStringLiteral("sync_key")), std::nullopt);
    EXPECT_EQ(syncKeyOf(other, own), QStringLiteral("kvt_the_other_stores_key"));
}

TEST(SecretServiceCredentialStore, AKeyWrittenTheOldWayIsTheOwnStoresOnceAndNoOneElses)
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("korvanta.db"));
    const QString other = dir.filePath(QStringLiteral("other.db"));
    storeTheOldWay("stt_api_key", "sk-from-an-older-release");

    const auto speechKeyOf = [&](const QString &path) {
        return ReminderDatabase::openFile(path, std::make_shared<SecretServiceCredentialStore>(own))
            ->getSettings()
            .sttApiKey;
    };
    EXPECT_EQ(speechKeyOf(other), QString()) << "the old entry is not another store's";
    EXPECT_EQ(speechKeyOf(own), QStringLiteral("sk-from-an-older-release"));

    // Taken over: the old entry is gone, the store's own entry holds it.
    GError *error = nullptr;
    GHashTable *attributes = secret_attributes_build(nullptr, "name", "stt_api_key", nullptr);
    GList *left = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    int unscoped = 0;
    for (GList *entry = left; entry; entry = entry->next) {
        GHashTable *found = secret_item_get_attributes(static_cast<SecretItem *>(entry->data));
        unscoped += g_hash_table_contains(found, "store") ? 0 : 1;
        g_hash_table_unref(found);
    }
    g_list_free_full(left, g_object_unref);
    EXPECT_EQ(unscoped, 0);
    EXPECT_EQ(speechKeyOf(own), QStringLiteral("sk-from-an-older-release"));
    EXPECT_EQ(speechKeyOf(other), QString());
}
