#include "server/sync_request.h"

#include "server/stored_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace korvanta::server {

namespace {

[[noreturn]] void reject(const QString &reason, int status = 400)
{
    throw RejectedRequest(status, reason);
}

void checkLength(qsizetype index, const char *key, const std::optional<QString> &value, qsizetype limit)
{
    if (value && value->size() > limit)
        reject(QStringLiteral("changes[%1].%2 is longer than %3 characters")
                   .arg(index)
                   .arg(QLatin1String(key))
                   .arg(limit));
}

void checkStoredText(qsizetype index, const char *key, const std::optional<QString> &value)
{
    if (!value)
        return;
    if (const std::optional<QString> fault = StoredText::fault(*value))
        reject(QStringLiteral("changes[%1].%2 %3").arg(index).arg(QLatin1String(key), *fault));
}

void appendTextArray(QByteArray &out, const QStringList &texts)
{
    out += '[';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, texts.at(i));
    }
    out += ']';
}

} // namespace

SyncRequest SyncRequest::parse(QByteArrayView body)
{
    if (body.size() > RequestLimits::bodyBytes)
        reject(QStringLiteral("the body is larger than %1 bytes").arg(RequestLimits::bodyBytes), 413);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8(body);
    if (utf8.hasError())
        reject(QStringLiteral("the body is not valid UTF-8"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        reject(QStringLiteral("the body is not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        reject(QStringLiteral("the body is not a JSON object"));
    const QJsonObject object = document.object();

    SyncRequest request;
    const QJsonValue cursor = object.value(u"cursor");
    if (!cursor.isUndefined() && !cursor.isNull()) {
        try {
            request.cursor = jsonInteger(cursor, u"cursor");
        } catch (const SyncFormatError &) {
            reject(QStringLiteral("cursor is not a number"));
        }
        if (request.cursor < 0)
            reject(QStringLiteral("cursor is negative"));
    }

    const QJsonValue changes = object.value(u"changes");
    if (changes.isUndefined() || changes.isNull())
        return request;
    if (!changes.isArray())
        reject(QStringLiteral("changes is not an array"));
    const QJsonArray array = changes.toArray();
    if (array.size() > RequestLimits::changes)
        reject(QStringLiteral("more than %1 changes in one request").arg(RequestLimits::changes));
    request.changes.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        RemoteReminderDto change;
        try {
            change = RemoteReminderDto::fromJson(array.at(i));
        } catch (const SyncFormatError &formatError) {
            reject(QStringLiteral("changes[%1]: %2").arg(i).arg(QString::fromUtf8(formatError.what())));
        }
        if (change.syncId.isEmpty())
            reject(QStringLiteral("changes[%1].sync_id is empty").arg(i));
        checkLength(i, "sync_id", change.syncId, RequestLimits::syncIdChars);
        checkLength(i, "text", change.text, RequestLimits::textChars);
        checkLength(i, "origin", change.origin, RequestLimits::originChars);
        checkLength(i, "origin_url", change.originUrl, RequestLimits::originUrlChars);
        checkStoredText(i, "sync_id", change.syncId);
        checkStoredText(i, "text", change.text);
        checkStoredText(i, "origin", change.origin);
        checkStoredText(i, "origin_url", change.originUrl);
        // A missing or null text is the empty text, never a NULL to store.
        if (change.text.isNull())
            change.text = StoredText::cleaned(change.text);
        request.changes.append(std::move(change));
    }
    return request;
}

QByteArray encodeExchangeResult(const ExchangeResult &result)
{
    QByteArray out;
    out.reserve(64 + 40 * (result.applied.size() + result.rejected.size()) + 300 * result.items.size());
    out += "{\"applied\":";
    appendTextArray(out, result.applied);
    out += ",\"rejected\":";
    appendTextArray(out, result.rejected);
    out += ",\"items\":[";
    for (qsizetype i = 0; i < result.items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += result.items.at(i).toJsonText();
    }
    out += "],\"cursor\":";
    out += QByteArray::number(result.cursor);
    out += '}';
    return out;
}

} // namespace korvanta::server
