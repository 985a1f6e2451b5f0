#pragma once

#include "store/reminder_database.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace korvanta {

/// A SELECT over `reminders`, prepared once and run as often as needed; rows
/// become records through `ReminderDatabase::_fromRow`, with the column
/// positions resolved once. Errors are thrown as SQLite::Exception.
class ReminderQuery
{
public:
    ReminderQuery(sqlite3 *handle, const QString &sql);

    /// Every row for `parameters`, in the order the query returns them.
    QList<Reminder> all(const QVariantList &parameters = {});
    /// The first row for `parameters`, if any. The statement is reset before
    /// returning, so the caller may write the row straight away.
    std::optional<Reminder> first(const QVariantList &parameters = {});

private:
    /// Resets the statement and binds positional parameters (null, text, integers).
    void _bind(const QVariantList &parameters);
    /// The next row, or nothing when the result is exhausted.
    std::optional<Reminder> _next();

    struct Finalize
    {
        void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
    };
    sqlite3 *_handle;
    std::unique_ptr<sqlite3_stmt, Finalize> _statement;
    std::optional<ReminderDatabase::RowColumns> _columns;
};

} // namespace korvanta
