#include "store/internal/reminder_query.h"

#include "store/internal/connection.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>

#include <map>
#include <string_view>

namespace korvanta {

namespace {

Q_LOGGING_CATEGORY(storeLog, "korvanta.store")

[[noreturn]] void columnError(sqlite3_stmt *row, int column, const char *expected)
{
    throw StoreError(std::string("column ") + sqlite3_column_name(row, column) + " is not " + expected);
}

qint64 integerColumn(sqlite3_stmt *row, int column)
{
    if (sqlite3_column_type(row, column) != SQLITE_INTEGER)
        columnError(row, column, "an integer");
    return sqlite3_column_int64(row, column);
}

std::optional<qint64> nullableIntegerColumn(sqlite3_stmt *row, int column)
{
    if (sqlite3_column_type(row, column) == SQLITE_NULL)
        return std::nullopt;
    return integerColumn(row, column);
}

std::optional<QString> nullableTextColumn(sqlite3_stmt *row, int column)
{
    const int type = sqlite3_column_type(row, column);
    if (type == SQLITE_NULL)
        return std::nullopt;
    if (type != SQLITE_TEXT)
        columnError(row, column, "text");
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(row, column));
}

/// The status by its stored name, read without building a string per row.
ReminderStatus statusColumn(sqlite3_stmt *row, int column)
{
    const int type = sqlite3_column_type(row, column);
    if (type == SQLITE_NULL)
        return ReminderStatus::scheduled;
    if (type != SQLITE_TEXT)
        columnError(row, column, "text");
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return fromString<ReminderStatus>(QLatin1StringView(text, sqlite3_column_bytes(row, column)));
}

} // namespace

void ReminderQuery::readSeries(sqlite3_stmt *row, const RowColumns &c, Reminder &r)
{
    if (c.recurrenceRule < 0 || c.recurrenceStart < 0 || sqlite3_column_type(row, c.recurrenceRule) == SQLITE_NULL)
        return;
    const auto text = [row](int column) {
        if (sqlite3_column_type(row, column) != SQLITE_TEXT)
            return QString();
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                                 sqlite3_column_bytes(row, column));
    };
    QString why;
    r.recurrence = Recurrence::fromText(text(c.recurrenceRule), text(c.recurrenceStart), &why);
    if (!r.recurrence) {
        // A rule edited by hand or left by a later version: the reminder
        // still loads, as a one-off. Said once per row and process, not at
        // every reload of the lists.
        static QSet<qint64> reported;
        if (!reported.contains(r.id)) {
            reported.insert(r.id);
            qCWarning(storeLog) << "Reminder" << r.id << "has an unusable recurrence and is read as a one-off:" << why;
        }
        return;
    }
    if (c.occurrenceAt >= 0 && sqlite3_column_type(row, c.occurrenceAt) == SQLITE_INTEGER)
        r.occurrenceAt = sqlite3_column_int64(row, c.occurrenceAt);
    if (!r.occurrenceAt)
        r.occurrenceAt = r.dueAt;
}

ReminderQuery::RowColumns ReminderQuery::RowColumns::of(sqlite3_stmt *statement)
{
    std::map<std::string_view, int> byName;
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
        byName.emplace(sqlite3_column_name(statement, i), i);
    const auto index = [&byName](std::string_view name) {
        const auto it = byName.find(name);
        if (it == byName.end())
            throw StoreError("the result has no column " + std::string(name));
        return it->second;
    };
    const auto optionalIndex = [&byName](std::string_view name) {
        const auto it = byName.find(name);
        return it == byName.end() ? -1 : it->second;
    };
    return {index("id"),
            index("sync_id"),
            index("text"),
            index("origin"),
            index("origin_url"),
            index("due_at"),
            index("status"),
            index("next_nag_at"),
            index("nag_count"),
            index("created_at"),
            index("updated_at"),
            index("dirty"),
            optionalIndex("recurrence_rule"),
            optionalIndex("recurrence_start"),
            optionalIndex("occurrence_at")};
}

Reminder ReminderQuery::_fromRow(sqlite3_stmt *row, const RowColumns &c)
{
    Reminder r;
    r.createdAt = integerColumn(row, c.createdAt);
    const std::optional<qint64> updatedAt = nullableIntegerColumn(row, c.updatedAt);
    r.updatedAt = (updatedAt && *updatedAt >= 1) ? *updatedAt : r.createdAt;
    r.id = integerColumn(row, c.id);
    r.syncId = nullableTextColumn(row, c.syncId).value_or(QString());
    std::optional<QString> text = nullableTextColumn(row, c.text);
    if (!text)
        throw StoreError("column text is null");
    r.text = std::move(*text);
    r.origin = nullableTextColumn(row, c.origin);
    r.originUrl = nullableTextColumn(row, c.originUrl);
    r.dueAt = integerColumn(row, c.dueAt);
    r.status = statusColumn(row, c.status);
    r.nextNagAt = nullableIntegerColumn(row, c.nextNagAt);
    r.nagCount = integerColumn(row, c.nagCount);
    const std::optional<qint64> dirty = nullableIntegerColumn(row, c.dirty);
    r.dirty = dirty && *dirty != 0;
    readSeries(row, c, r);
    return r;
}

ReminderQuery::ReminderQuery(sqlite3 *handle, const QString &sql) : _handle(handle)
{
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (const int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, nullptr); rc != SQLITE_OK)
        throw storeError(handle, rc);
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
            throw storeError(_handle, rc);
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
        throw storeError(_handle, rc);
    if (!_columns)
        _columns = RowColumns::of(raw);
    try {
        return _fromRow(raw, *_columns);
    } catch (const StoreError &error) {
        // The id is the row id itself, always an integer.
        throw UnreadableRow(sqlite3_column_int64(raw, _columns->id), error.what());
    }
}

QList<Reminder> ReminderQuery::all(const QVariantList &parameters)
{
    _bind(parameters);
    QList<Reminder> rows;
    for (;;) {
        try {
            std::optional<Reminder> row = _next();
            if (!row)
                break;
            rows.append(std::move(*row));
        } catch (const UnreadableRow &unreadable) {
            qCWarning(storeLog).noquote() << QStringLiteral("Reminder %1 skipped: %2")
                                                 .arg(unreadable.id())
                                                 .arg(QString::fromUtf8(unreadable.what()));
        }
    }
    return rows;
}

std::optional<Reminder> ReminderQuery::first(const QVariantList &parameters)
{
    _bind(parameters);
    const auto reset = qScopeGuard([this] { sqlite3_reset(_statement.get()); });
    return _next();
}

} // namespace korvanta
