#include "models/remote_reminder_dto.h"

#include <QLoggingCategory>

#include <cmath>

namespace korvanta {

namespace {

Q_LOGGING_CATEGORY(syncItemLog, "korvanta.sync")

[[noreturn]] void fail(QStringView key, const char *problem)
{
    throw SyncFormatError(
        QStringLiteral("Invalid sync item: \"%1\" %2").arg(key, QLatin1String(problem)).toStdString());
}

qint64 requiredInteger(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        fail(key, "is missing");
    return jsonInteger(value, key);
}

qint64 withinRange(qint64 value, QStringView key, qint64 lowest, qint64 highest)
{
    if (value < lowest || value > highest)
        throw SyncValueOutOfRange(QStringLiteral("Invalid sync item: \"%1\" is out of range").arg(key).toStdString());
    return value;
}

qint64 requiredInstant(const QJsonObject &object, QStringView key)
{
    return withinRange(requiredInteger(object, key), key, WireLimits::earliestInstant, WireLimits::latestInstant);
}

std::optional<qint64> nullableInteger(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return jsonInteger(value, key);
}

std::optional<QString> nullableText(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(key, "is not text");
    return value.toString();
}

void appendInteger(QByteArray &out, std::optional<qint64> value)
{
    if (value)
        out += QByteArray::number(*value);
    else
        out += "null";
}

void appendNullableText(QByteArray &out, const std::optional<QString> &value)
{
    if (value)
        appendJsonString(out, *value);
    else
        out += "null";
}

/// The series keys of an item, when it has them.
std::optional<RemoteReminderDto::SeriesKeys> seriesKeysOf(const QJsonObject &object, const QString &syncId)
{
    const QJsonValue rule = object.value(u"recurrence");
    if (rule.isUndefined())
        return std::nullopt;
    RemoteReminderDto::SeriesKeys keys;
    if (rule.isNull())
        return keys;
    QString why = QStringLiteral("the rule is not text");
    if (rule.isString()) {
        const QJsonValue start = object.value(u"recurrence_start");
        keys.series = Recurrence::fromText(rule.toString(), start.isString() ? start.toString() : QString(), &why);
    }
    if (!keys.series) {
        // The rest of the item is still good: it becomes a one-off.
        qCWarning(syncItemLog).noquote() << "Sync item" << syncId
                                         << "has an unusable recurrence, kept as a one-off:" << why;
        return keys;
    }
    const QJsonValue occurrence = object.value(u"occurrence_at");
    if (!occurrence.isUndefined() && !occurrence.isNull())
        keys.occurrenceAt = withinRange(jsonInteger(occurrence, u"occurrence_at"), u"occurrence_at",
                                        WireLimits::earliestInstant, WireLimits::latestInstant);
    return keys;
}

} // namespace

qint64 jsonInteger(const QJsonValue &value, QStringView key)
{
    if (!value.isDouble())
        fail(key, "is not a number");
    // Whole numbers keep all 64 bits; only a fraction goes through double.
    constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
    const qint64 whole = value.toInteger(notWhole);
    if (whole != notWhole)
        return whole;
    const double truncated = std::trunc(value.toDouble());
    // 2^63 as a double: anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(truncated) || truncated >= limit || truncated < -limit)
        fail(key, "is out of range");
    return static_cast<qint64>(truncated);
}

void appendJsonString(QByteArray &out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

RemoteReminderDto RemoteReminderDto::fromReminder(const Reminder &r)
{
    const std::optional<qint64> nextNagAt =
        r.nextNagAt ? std::optional(WireLimits::clampInstant(*r.nextNagAt)) : std::nullopt;
    return {.syncId = r.syncId,
            .text = r.text,
            .origin = r.origin,
            .originUrl = r.originUrl,
            .dueAt = WireLimits::clampInstant(r.dueAt),
            .status = r.status,
            .nextNagAt = nextNagAt,
            .nagCount = std::clamp<qint64>(r.nagCount, 0, WireLimits::maxNagCount),
            .createdAt = WireLimits::clampInstant(r.createdAt),
            .updatedAt = WireLimits::clampInstant(r.updatedAt),
            .seriesKeys = SeriesKeys{r.recurrence.toOptional(), r.recurrence && r.occurrenceAt ? std::optional(
                                                                    WireLimits::clampInstant(*r.occurrenceAt))
                                                                                               : std::nullopt}};
}

RemoteReminderDto RemoteReminderDto::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        throw SyncFormatError("Invalid sync item: not a JSON object");
    const QJsonObject object = json.toObject();
    nullableInteger(object, u"seq");

    RemoteReminderDto dto;
    const QJsonValue syncId = object.value(u"sync_id");
    if (syncId.isUndefined())
        fail(u"sync_id", "is missing");
    if (!syncId.isString())
        fail(u"sync_id", "is not text");
    dto.syncId = syncId.toString();
    dto.text = nullableText(object, u"text").value_or(QString());
    dto.origin = nullableText(object, u"origin");
    dto.originUrl = nullableText(object, u"origin_url");
    dto.dueAt = requiredInstant(object, u"due_at");
    dto.status = fromString<ReminderStatus>(nullableText(object, u"status").value_or(QStringLiteral("scheduled")));
    dto.nextNagAt = nullableInteger(object, u"next_nag_at");
    if (dto.nextNagAt)
        withinRange(*dto.nextNagAt, u"next_nag_at", WireLimits::earliestInstant, WireLimits::latestInstant);
    dto.nagCount =
        withinRange(nullableInteger(object, u"nag_count").value_or(0), u"nag_count", 0, WireLimits::maxNagCount);
    dto.createdAt = requiredInstant(object, u"created_at");
    dto.updatedAt = requiredInstant(object, u"updated_at");
    dto.seriesKeys = seriesKeysOf(object, dto.syncId);
    return dto;
}

QJsonObject RemoteReminderDto::toJson() const
{
    const auto orNull = [](const auto &value) { return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null); };
    QJsonObject object{
        {QStringLiteral("sync_id"), syncId},
        {QStringLiteral("text"), text},
        {QStringLiteral("origin"), orNull(origin)},
        {QStringLiteral("origin_url"), orNull(originUrl)},
        {QStringLiteral("due_at"), dueAt},
        {QStringLiteral("status"), name(status)},
        {QStringLiteral("next_nag_at"), orNull(nextNagAt)},
        {QStringLiteral("nag_count"), nagCount},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
    };
    if (seriesKeys) {
        const std::optional<Recurrence> &series = seriesKeys->series;
        object.insert(QStringLiteral("recurrence"), series ? QJsonValue(series->rule.toText()) : QJsonValue());
        object.insert(QStringLiteral("recurrence_start"),
                      series ? QJsonValue(series->start.toIsoText()) : QJsonValue());
        object.insert(QStringLiteral("occurrence_at"), orNull(seriesKeys->occurrenceAt));
    }
    return object;
}

QByteArray RemoteReminderDto::toJsonText() const
{
    QByteArray out;
    out.reserve(256 + text.size() * 2);
    out += "{\"sync_id\":";
    appendJsonString(out, syncId);
    out += ",\"text\":";
    appendJsonString(out, text);
    out += ",\"origin\":";
    appendNullableText(out, origin);
    out += ",\"origin_url\":";
    appendNullableText(out, originUrl);
    out += ",\"due_at\":";
    appendInteger(out, dueAt);
    out += ",\"status\":";
    appendJsonString(out, name(status));
    out += ",\"next_nag_at\":";
    appendInteger(out, nextNagAt);
    out += ",\"nag_count\":";
    appendInteger(out, nagCount);
    out += ",\"created_at\":";
    appendInteger(out, createdAt);
    out += ",\"updated_at\":";
    appendInteger(out, updatedAt);
    if (seriesKeys) {
        const std::optional<Recurrence> &series = seriesKeys->series;
        out += ",\"recurrence\":";
        appendNullableText(out, series ? std::optional(series->rule.toText()) : std::nullopt);
        out += ",\"recurrence_start\":";
        appendNullableText(out, series ? std::optional(series->start.toIsoText()) : std::nullopt);
        out += ",\"occurrence_at\":";
        appendInteger(out, seriesKeys->occurrenceAt);
    }
    out += '}';
    return out;
}

} // namespace korvanta
