#pragma once

#include <QString>

#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvanta {

/// A credential store failure. Its message never contains the secret.
class CredentialStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The session has no credential store at all (no Secret Service, no
/// session bus). A settings save then keeps everything else it was given
/// and reports this error for the secret it could not store.
class CredentialStoreUnavailable : public CredentialStoreError
{
public:
    using CredentialStoreError::CredentialStoreError;
};

/// The per-user credential store that keeps secrets (the sync key, the speech
/// key) out of the database. Calls are synchronous; failures throw
/// CredentialStoreError.
///
/// Every entry belongs to one store: `store` is the store's identity (the
/// canonical path of its file, ReminderDatabase::credentialScope) and `name`
/// the settings key the secret stands for ("sync_key", "stt_api_key"), so
/// that two stores of one user never read or replace each other's secrets.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    /// The secret stored under `name` for `store`, or nothing when there is none.
    virtual std::optional<QString> read(const QString &store, const QString &name) = 0;
    virtual void write(const QString &store, const QString &name, const QString &secret) = 0;
    /// Removing a missing entry is not an error.
    virtual void remove(const QString &store, const QString &name) = 0;
};

/// Keeps secrets in process memory only; for tests and tools that must not
/// touch the user's keyring.
class InMemoryCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &store, const QString &name) override
    {
        const auto it = _entries.find({store, name});
        return it == _entries.end() ? std::nullopt : std::optional(it->second);
    }
    void write(const QString &store, const QString &name, const QString &secret) override
    {
        _entries[{store, name}] = secret;
    }
    void remove(const QString &store, const QString &name) override { _entries.erase({store, name}); }

private:
    std::map<std::pair<QString, QString>, QString> _entries;
};

} // namespace korvanta
