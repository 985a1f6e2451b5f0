#include "store/reminder_query.h"

#include <SQLiteCpp/Exception.h>

namespace korvanta {

ReminderQuery::ReminderQuery(sqlite3 *handle, const QString &sql) : _handle(handle)
{
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (const int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, nullptr); rc != SQLITE_OK)
        throw SQLite::Exception(handle, rc);
    _statement.reset(raw);
}

void ReminderQuery::_bind(const QVariantList &parameters)
{
    sqlite3_stmt *raw = _statement.get();
    sqlite3_reset(raw);
    sqlite3_clear_bindings(raw);
    int index = 1;
    for (const QVariant &value : parameters) {
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(raw, index);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(raw, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_int64(raw, index, value.toLongLong());
        }
        if (rc != SQLITE_OK)
            throw SQLite::Exception(_handle, rc);
        ++index;
    }
}

std::optional<Reminder> ReminderQuery::_next()
{
    sqlite3_stmt *raw = _statement.get();
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw SQLite::Exception(_handle, rc);
    if (!_columns)
        _columns = ReminderDatabase::RowColumns::of(raw);
    return ReminderDatabase::_fromRow(raw, *_columns);
}

QList<Reminder> ReminderQuery::all(const QVariantList &parameters)
{
    _bind(parameters);
    QList<Reminder> rows;
    while (std::optional<Reminder> row = _next())
        rows.append(std::move(*row));
    return rows;
}

std::optional<Reminder> ReminderQuery::first(const QVariantList &parameters)
{
    _bind(parameters);
    std::optional<Reminder> row = _next();
    sqlite3_reset(_statement.get());
    return row;
}

} // namespace korvanta
