#include "platform/windows/windows_credential_store.h"
#include "platform/windows/win32_error.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <wincred.h>

namespace korvanta {

namespace {

[[noreturn]] void fail(const char *what, const QString &target, DWORD error)
{
    throw CredentialStoreError(QStringLiteral("cannot %1 the credential %2: %3")
                                   .arg(QLatin1String(what), target, win32ErrorText(error))
                                   .toStdString());
}

} // namespace

QString WindowsCredentialStore::targetName(const QString &store, const QString &name)
{
    return QStringLiteral("Korvanta/%1:%2").arg(name, store);
}

std::optional<QString> WindowsCredentialStore::read(const QString &store, const QString &name)
{
    const QString targetText = targetName(store, name);
    const std::wstring target = targetText.toStdWString();
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND)
            return std::nullopt;
        fail("read", targetText, error);
    }
    const QString secret = QString::fromUtf16(reinterpret_cast<const char16_t *>(credential->CredentialBlob),
                                              qsizetype(credential->CredentialBlobSize / sizeof(char16_t)));
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return secret;
}

void WindowsCredentialStore::write(const QString &store, const QString &name, const QString &secret)
{
    const QString targetText = targetName(store, name);
    std::wstring target = targetText.toStdWString();
    std::wstring user = QStringLiteral("korvanta").toStdWString();
    std::u16string blob = secret.toStdU16String();
    // Windows refuses a longer blob; wine would keep it, so the limit is
    // checked here for the same answer on both.
    if (blob.size() * sizeof(char16_t) > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
        SecureZeroMemory(blob.data(), blob.size() * sizeof(char16_t));
        fail("write", targetText, ERROR_BAD_LENGTH);
    }
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.CredentialBlobSize = DWORD(blob.size() * sizeof(char16_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    const bool written = CredWriteW(&credential, 0);
    const DWORD error = GetLastError();
    SecureZeroMemory(blob.data(), blob.size() * sizeof(char16_t));
    if (!written)
        fail("write", targetText, error);
}

void WindowsCredentialStore::remove(const QString &store, const QString &name)
{
    const QString targetText = targetName(store, name);
    const std::wstring target = targetText.toStdWString();
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD error = GetLastError();
        if (error != ERROR_NOT_FOUND)
            fail("remove", targetText, error);
    }
}

} // namespace korvanta
