#pragma once

#include "store/credential_store.h"

namespace korvanta {

/// Keeps secrets in the desktop's Secret Service (GNOME Keyring, KWallet)
/// through libsecret, one item per store and name in the default collection
/// (attributes "store" and "name").
///
/// Earlier releases keyed the items by name only. Such an item belongs to the
/// program's own store, `legacyStore` (the default store's path): the first
/// read for that store that finds no item of its own takes the old one over
/// (writes it for the store and deletes it). No other store ever sees it.
///
/// A session without a Secret Service (a bare window manager, a headless
/// session, no session bus) still works with empty secrets: a read then
/// gives nothing (logged once when `logMissingService`), removing is a no-op
/// since nothing can be stored there, and only writing a non-empty secret
/// fails, with a message that names the missing service.
class SecretServiceCredentialStore final : public CredentialStore
{
public:
    explicit SecretServiceCredentialStore(QString legacyStore = {}, bool logMissingService = true);

    std::optional<QString> read(const QString &store, const QString &name) override;
    void write(const QString &store, const QString &name, const QString &secret) override;
    void remove(const QString &store, const QString &name) override;

private:
    /// The item an earlier release wrote under `name` alone, taken over for
    /// `store`; nothing when there is none.
    std::optional<QString> _adoptLegacy(const QString &store, const QString &name);

    QString _legacyStore;
    bool _logMissingService;
};

} // namespace korvanta
