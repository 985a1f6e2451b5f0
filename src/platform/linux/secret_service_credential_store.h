#pragma once

#include "store/credential_store.h"

namespace korvanta {

/// Keeps secrets in the desktop's Secret Service (GNOME Keyring, KWallet)
/// through libsecret, one item per name in the default collection.
///
/// A session without a Secret Service (a bare window manager, a headless
/// session, no session bus) still works with empty secrets: a read then
/// gives nothing and is logged once, removing is a no-op since nothing can
/// be stored there, and only writing a non-empty secret fails, with a
/// message that names the missing service.
class SecretServiceCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &name) override;
    void write(const QString &name, const QString &secret) override;
    void remove(const QString &name) override;
};

} // namespace korvanta
