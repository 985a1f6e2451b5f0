#pragma once

#include "store/credential_store.h"

namespace korvanta {

/// Keeps secrets in the Windows Credential Manager of the current user
/// (CredWriteW / CredReadW / CredDeleteW), one generic credential per store
/// and name: the target "Korvanta/<name>:<store>"
/// ("Korvanta/sync_key:C:/Users/…/korvanta.db"), the secret as UTF-16 in its
/// blob, kept on this machine only. Target names compare without regard to
/// case, as Windows paths do. Failures throw CredentialStoreError with the
/// system's reason, never with the secret.
class WindowsCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &store, const QString &name) override;
    void write(const QString &store, const QString &name, const QString &secret) override;
    void remove(const QString &store, const QString &name) override;

    /// The credential's target name for `name` of `store`.
    static QString targetName(const QString &store, const QString &name);
};

} // namespace korvanta
