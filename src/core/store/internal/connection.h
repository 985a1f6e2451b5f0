#pragma once

// Internal to the store: the SQLite side of ReminderDatabase. Only the
// store's own sources (src/core/store) and the tests' access point
// (tests/support/store_test_access.h) include the headers of this folder;
// everything else sees the store through store/reminder_database.h.

#include "store/reminder_database.h"

#include <QVariantList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace korvanta {

/// The store's one connection: a SQLiteCpp database, under a name the public
/// header can declare without naming SQLite.
struct ReminderDatabase::Connection : SQLite::Database
{
    using SQLite::Database::Database;
};

/// SQLite's failure as the store's own, with its message and codes.
/// SQLiteCpp's exceptions never leave the store: `_exec`, `_begin`,
/// `_commit` and ReminderQuery throw StoreError themselves, every operation
/// that runs a SQLite::Statement of its own ends in
/// `catch (const SQLite::Exception &error) { throw storeError(error); }`, and
/// `openFile` turns every failure into StoreOpenError.
inline StoreError storeError(const SQLite::Exception &error)
{
    return StoreError(error.what(), error.getErrorCode(), error.getExtendedErrorCode());
}

/// The failure `rc` of a raw call on `handle`, with SQLite's message.
inline StoreError storeError(sqlite3 *handle, int rc)
{
    return StoreError(sqlite3_errmsg(handle), rc, sqlite3_extended_errcode(handle));
}

/// Binds positional parameters (null, integers, text) to a statement.
void bindAll(SQLite::Statement &statement, const QVariantList &parameters);

/// The change rule's assignment of `updated_at`, its one parameter the
/// current instant. Stored values are capped at the last instant a peer may
/// send before one is added: a value stored before that limit held (even one
/// SQLite already turned into a REAL) then lands on the limit instead of
/// overflowing into a REAL that no read accepts.
QString changeRuleUpdatedAt();
/// `nag_count + 1`, capped at the most nags a peer may send.
QString nagCountPlusOne();
/// `due_at + ?` that cannot overflow: the sum is capped at the last instant a
/// peer may send. Its two parameters are `sumCap(offset)` and `offset`.
QString dueAtPlus();
qint64 sumCap(qint64 offset);

/// A row the reader cannot use (a value of a type no column of the record
/// can hold) is left out of a list with one log line; other rows still read.
class UnreadableRow : public StoreError
{
public:
    UnreadableRow(qint64 id, const std::string &reason) : StoreError(reason), _id(id) {}
    qint64 id() const noexcept { return _id; }

private:
    qint64 _id;
};

} // namespace korvanta
