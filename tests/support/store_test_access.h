#pragma once

// The tests' and benchmarks' one way past the store's public interface,
// through the friend ReminderDatabase declares. Programs that include it link
// SQLiteCpp themselves.

#include "store/internal/connection.h"
#include "store/reminder_database.h"

#include <utility>

namespace korvanta::testing {

class ReminderDatabaseTestAccess
{
public:
    /// Runs `body` in the store's own transaction helper (`_transaction`).
    template <typename Body> static auto transaction(ReminderDatabase &db, Body &&body)
    {
        return db._transaction(std::forward<Body>(body));
    }

    /// The store's own connection, for what only that connection can do:
    /// per-connection pragmas, bulk fixtures inside the store's transaction.
    static SQLite::Database &connection(ReminderDatabase &db) { return *db._db; }
};

} // namespace korvanta::testing
