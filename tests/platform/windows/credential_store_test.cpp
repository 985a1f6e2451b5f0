// The Windows credential store against the real Credential Manager (wine's
// own under the suite): what a save writes is what the next start reads.
#include "platform/windows/windows_credential_store.h"

#include <gtest/gtest.h>

#include <windows.h>

// After windows.h, whose types it uses.
#include <wincred.h>

namespace korvanta {
namespace {

/// The credential as another program would find it, by its target name.
std::optional<QString> readDirectly(const QString &target)
{
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.toStdWString().c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return std::nullopt;
    const QString secret = QString::fromUtf16(reinterpret_cast<const char16_t *>(credential->CredentialBlob),
                                              qsizetype(credential->CredentialBlobSize / sizeof(char16_t)));
    CredFree(credential);
    return secret;
}

const QString store = QStringLiteral("C:/Users/me/AppData/Roaming/Korvanta/korvanta/korvanta/korvanta.db");
const QString otherStore = QStringLiteral("D:/elsewhere/korvanta.db");

class WindowsCredentialStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    void clear()
    {
        for (const QString &path : {store, otherStore})
            for (const char *name : {"sync_key", "stt_api_key"})
                WindowsCredentialStore().remove(path, QString::fromLatin1(name));
    }
};

TEST_F(WindowsCredentialStoreTest, KeepsOneEntryPerStoreAndKeyNamedAfterThem)
{
    const QString syncKey = QStringLiteral("k-0123456789abcdef");
    const QString speechKey = QStringLiteral("sk-ключ-clé-🔑");
    WindowsCredentialStore().write(store, QStringLiteral("sync_key"), syncKey);
    WindowsCredentialStore().write(store, QStringLiteral("stt_api_key"), speechKey);
    WindowsCredentialStore().write(otherStore, QStringLiteral("sync_key"), QStringLiteral("theirs"));

    // A store made later (the next start) reads both back, and each is its
    // own credential under its table key's name and its store.
    WindowsCredentialStore later;
    EXPECT_EQ(later.read(store, QStringLiteral("sync_key")), syncKey);
    EXPECT_EQ(later.read(store, QStringLiteral("stt_api_key")), speechKey);
    EXPECT_EQ(later.read(otherStore, QStringLiteral("sync_key")), QStringLiteral("theirs"));
    EXPECT_EQ(later.read(otherStore, QStringLiteral("stt_api_key")), std::nullopt);
    EXPECT_EQ(readDirectly(QStringLiteral("Korvanta/sync_key:") + store), syncKey);
    EXPECT_EQ(readDirectly(QStringLiteral("Korvanta/stt_api_key:") + store), speechKey);

    later.write(store, QStringLiteral("sync_key"), QStringLiteral("replaced"));
    EXPECT_EQ(later.read(store, QStringLiteral("sync_key")), QStringLiteral("replaced"));
    EXPECT_EQ(later.read(store, QStringLiteral("stt_api_key")), speechKey);
    EXPECT_EQ(later.read(otherStore, QStringLiteral("sync_key")), QStringLiteral("theirs"));
}

TEST_F(WindowsCredentialStoreTest, RemovingDeletesTheEntryAndAMissingOneIsNoError)
{
    WindowsCredentialStore credentials;
    EXPECT_EQ(credentials.read(store, QStringLiteral("sync_key")), std::nullopt);
    credentials.write(store, QStringLiteral("sync_key"), QStringLiteral("secret"));
    credentials.remove(store, QStringLiteral("sync_key"));
    EXPECT_EQ(credentials.read(store, QStringLiteral("sync_key")), std::nullopt);
    EXPECT_EQ(readDirectly(QStringLiteral("Korvanta/sync_key:") + store), std::nullopt);
    EXPECT_NO_THROW(credentials.remove(store, QStringLiteral("sync_key")));
}

TEST_F(WindowsCredentialStoreTest, ARefusedWriteNamesTheEntryButNeverTheSecret)
{
    // Twice the blob limit of the Credential Manager (2 560 bytes).
    const QString secret = QStringLiteral("topsecret-").repeated(256);
    WindowsCredentialStore credentials;
    try {
        credentials.write(store, QStringLiteral("sync_key"), secret);
        FAIL() << "a secret beyond the Credential Manager's limit was stored";
    } catch (const CredentialStoreError &error) {
        const QString message = QString::fromStdString(error.what());
        EXPECT_TRUE(message.contains(QStringLiteral("Korvanta/sync_key:") + store)) << error.what();
        EXPECT_FALSE(message.contains(QStringLiteral("topsecret"))) << error.what();
    }
    EXPECT_EQ(credentials.read(store, QStringLiteral("sync_key")), std::nullopt);
}

} // namespace
} // namespace korvanta
