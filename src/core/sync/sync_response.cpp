#include "sync/sync_response.h"

#include "sync/sync_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStringDecoder>

namespace korvanta {

namespace {

Q_LOGGING_CATEGORY(syncResponseLog, "korvanta.sync")

[[noreturn]] void failFormat(const QString &what)
{
    throw SyncError(QStringLiteral("Invalid sync response: %1").arg(what).toStdString());
}

/// A missing or null array reads as empty; anything else but an array of
/// texts fails the exchange.
QStringList textArray(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        failFormat(QStringLiteral("\"%1\" is not an array").arg(key));
    QStringList texts;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString())
            failFormat(QStringLiteral("\"%1\" holds a value that is not text").arg(key));
        texts << element.toString();
    }
    return texts;
}

} // namespace

SyncResponse SyncResponse::parse(QByteArrayView body)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    if (utf8.hasError())
        failFormat(QStringLiteral("the body is not valid UTF-8"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        failFormat(QStringLiteral("the body is not JSON (%1)").arg(error.errorString()));
    if (!document.isObject())
        failFormat(QStringLiteral("the body is not a JSON object"));
    return SyncResponse(document.object());
}

QStringList SyncResponse::applied() const
{
    return textArray(_object, u"applied");
}

QStringList SyncResponse::rejected() const
{
    return textArray(_object, u"rejected");
}

QList<RemoteReminderDto> SyncResponse::items() const
{
    const QJsonValue value = _object.value(u"items");
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        failFormat(QStringLiteral("\"items\" is not an array"));
    QList<RemoteReminderDto> items;
    const QJsonArray array = value.toArray();
    items.reserve(array.size());
    for (const QJsonValue element : array) {
        try {
            items.append(RemoteReminderDto::fromJson(element));
        } catch (const SyncValueOutOfRange &error) {
            // Refusing the whole answer would fetch the same item again at
            // every exchange and never get past it.
            qCWarning(syncResponseLog).noquote()
                << QStringLiteral("Sync item %1 skipped: %2")
                       .arg(element.toObject().value(u"sync_id").toString(), QString::fromUtf8(error.what()));
        }
    }
    return items;
}

std::optional<qint64> SyncResponse::cursor() const
{
    const QJsonValue value = _object.value(u"cursor");
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        failFormat(QStringLiteral("\"cursor\" is not a number"));
    return jsonInteger(value, u"cursor");
}

} // namespace korvanta
