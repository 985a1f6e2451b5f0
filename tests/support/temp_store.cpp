/*
 * Opens the test store on its file, again on request, and runs raw SQL on a file through a
 * separate connection.
 */
#include "support/temp_store.h"

#include <SQLiteCpp/Database.h>

namespace korvanta::testing {

TempStore::TempStore()
{
    reopen();
}

void TempStore::reopen()
{
    // Closes the old store first, so two never have the file open at once.
    db.reset();
    db = ReminderDatabase::openFile(path(), credentials, time.clock());
}

void execSql(const QString &path, const QString &sql)
{
    SQLite::Database database(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    database.exec(sql.toStdString());
}

} // namespace korvanta::testing
