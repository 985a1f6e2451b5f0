#pragma once

#include "store/credential_store.h"

namespace korvanta {

/// Keeps secrets in the Windows Credential Manager of the current user
/// (CredWriteW / CredReadW / CredDeleteW), one generic credential per name:
/// the target "Korvanta/<name>" ("Korvanta/sync_key"), the secret as UTF-16
/// in its blob, kept on this machine only. Failures throw
/// CredentialStoreError with the system's reason, never with the secret.
class WindowsCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &name) override;
    void write(const QString &name, const QString &secret) override;
    void remove(const QString &name) override;

    /// The credential's target name for `name`.
    static QString targetName(const QString &name);
};

} // namespace korvanta
