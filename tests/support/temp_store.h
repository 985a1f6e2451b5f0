#pragma once

#include "store/reminder_database.h"

#include <QTemporaryDir>

#include <memory>

namespace korvanta::testing {

/// A clock the test moves by hand.
struct ManualClock
{
    qint64 now = 1'700'000'000'000;
    Clock clock()
    {
        return [this] { return now; };
    }
};

/// A real store file in a fresh temporary directory, with an in-memory
/// credential store and a manual clock.
struct TempStore
{
    TempStore();

    QString path() const { return dir.filePath(QStringLiteral("korvanta.db")); }
    /// Closes and opens the same file again, as a new start of the program does.
    void reopen();

    QTemporaryDir dir;
    ManualClock time;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<ReminderDatabase> db;
};

/// Runs one statement directly on a store file, bypassing the store.
void execSql(const QString &path, const QString &sql);

} // namespace korvanta::testing
