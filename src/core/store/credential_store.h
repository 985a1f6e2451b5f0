#pragma once

#include <QString>

#include <map>
#include <optional>
#include <stdexcept>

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
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    /// The secret stored under `name`, or nothing when there is none.
    virtual std::optional<QString> read(const QString &name) = 0;
    virtual void write(const QString &name, const QString &secret) = 0;
    /// Removing a missing entry is not an error.
    virtual void remove(const QString &name) = 0;
};

/// Keeps secrets in process memory only; for tests and tools that must not
/// touch the user's keyring.
class InMemoryCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &name) override
    {
        const auto it = _entries.find(name);
        return it == _entries.end() ? std::nullopt : std::optional(it->second);
    }
    void write(const QString &name, const QString &secret) override { _entries[name] = secret; }
    void remove(const QString &name) override { _entries.erase(name); }

private:
    std::map<QString, QString> _entries;
};

} // namespace korvanta
