#pragma once

// Internal to the store (see connection.h).

#include "models/reminder.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace korvanta {

/// A SELECT over `reminders`, prepared once and run as often as needed; rows
/// become records through `_fromRow`, with the column positions resolved
/// once. Errors are thrown as StoreError.
class ReminderQuery
{
public:
    ReminderQuery(sqlite3 *handle, const QString &sql);

    /// Every row for `parameters`, in the order the query returns them; a
    /// row that cannot be read is left out with a log line.
    QList<Reminder> all(const QVariantList &parameters = {});
    /// The first row for `parameters`, if any; throws UnreadableRow when it
    /// cannot be read. The statement is reset before returning, so the
    /// caller may write the row straight away.
    std::optional<Reminder> first(const QVariantList &parameters = {});

private:
    /// Positions of the record's columns in the statement's result, resolved
    /// once so that reading thousands of rows never looks a name up again.
    struct RowColumns
    {
        int id, syncId, text, origin, originUrl, dueAt, status, nextNagAt, nagCount, createdAt, updatedAt, dirty;
        int recurrenceRule, recurrenceStart, occurrenceAt; ///< -1 in results without them
        static RowColumns of(sqlite3_stmt *statement);
    };

    /// Builds one record from the current row. `updated_at` below 1 reads as
    /// `created_at`, a null `sync_id` as empty, an unknown status as
    /// scheduled; a column of the wrong type is an error.
    static Reminder _fromRow(sqlite3_stmt *row, const RowColumns &columns);
    /// The series columns of the current row into `r`; a rule that cannot
    /// be used leaves a one-off, with one log line.
    static void readSeries(sqlite3_stmt *row, const RowColumns &columns, Reminder &r);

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
    std::optional<RowColumns> _columns;
};

} // namespace korvanta
