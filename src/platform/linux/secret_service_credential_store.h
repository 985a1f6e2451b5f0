#pragma once

#include "store/credential_store.h"

namespace korvanta {

/// Keeps secrets in the desktop's Secret Service (GNOME Keyring, KWallet)
/// through libsecret, one item per name in the default collection.
class SecretServiceCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &name) override;
    void write(const QString &name, const QString &secret) override;
    void remove(const QString &name) override;
};

} // namespace korvanta
