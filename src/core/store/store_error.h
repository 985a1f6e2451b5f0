#pragma once

#include <stdexcept>
#include <string>

namespace korvanta {

/// A failure of the store's database: the file is locked by another writer
/// beyond the busy time-out, a constraint or trigger refused a write, the disk
/// failed, or a stored value has a type the store cannot read. The message is
/// SQLite's own text (or the store's, for a value it cannot read); the codes
/// are SQLite's result codes. Every database failure of a ReminderDatabase
/// operation reaches the caller as this type; the settings operations may
/// also fail with the credential store's CredentialStoreError.
class StoreError : public std::runtime_error
{
public:
    /// Code of a failure the store found itself rather than SQLite (a column
    /// of the wrong type, a created row that cannot be read back).
    static constexpr int ownFinding = -1;

    explicit StoreError(const std::string &message, int code = ownFinding, int extendedCode = ownFinding)
        : std::runtime_error(message), _code(code), _extendedCode(extendedCode)
    {}

    /// SQLite's primary result code (5 busy, 19 constraint, 26 not a
    /// database, …), or `ownFinding`.
    int code() const noexcept { return _code; }
    /// SQLite's extended result code (1811 a trigger's RAISE, …), or `ownFinding`.
    int extendedCode() const noexcept { return _extendedCode; }

private:
    int _code;
    int _extendedCode;
};

/// Opening the store failed; the message names the path and the reason, the
/// codes are SQLite's when SQLite refused (26 for a file that is not a
/// database), else `ownFinding` (a directory that cannot be created).
class StoreOpenError : public StoreError
{
public:
    using StoreError::StoreError;
};

} // namespace korvanta
