// How every command shows a stored reminder: a line for people, a JSON object
// for scripts.
#include "cli.h"

#include "i18n/app_strings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace korvanta::cli {

namespace {

QJsonValue optionalValue(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString jsonText(const QJsonValue &value)
{
    // QJsonDocument only serialises containers.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString reminderJson(const Reminder &r)
{
    const std::pair<const char *, QJsonValue> fields[] = {
        {"id", r.id},
        {"sync_id", r.syncId},
        {"text", r.text},
        {"origin", optionalValue(r.origin)},
        {"origin_url", optionalValue(r.originUrl)},
        {"due_at", r.dueAt},
        {"status", name(r.status)},
        {"next_nag_at", r.nextNagAt ? QJsonValue(*r.nextNagAt) : QJsonValue(QJsonValue::Null)},
        {"nag_count", r.nagCount},
        {"created_at", r.createdAt},
        {"updated_at", r.updatedAt},
        {"dirty", r.dirty},
        {"recurrence", r.recurrence ? QJsonValue(r.recurrence->rule.toText()) : QJsonValue(QJsonValue::Null)},
        {"recurrence_start", r.recurrence ? QJsonValue(r.recurrence->start.toIsoText()) : QJsonValue(QJsonValue::Null)},
        {"occurrence_at", r.occurrenceAt ? QJsonValue(*r.occurrenceAt) : QJsonValue(QJsonValue::Null)},
    };
    QStringList parts;
    for (const auto &[key, value] : fields)
        parts << jsonText(QLatin1String(key)) + u':' + jsonText(value);
    return u'{' + parts.join(u',') + u'}';
}

QString reminderLine(const Reminder &r, AppLang lang)
{
    const QString due = QDateTime::fromMSecsSinceEpoch(r.dueAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QString line =
        QStringLiteral("#%1  %2  %3  %4").arg(r.id).arg(due, name(r.status).leftJustified(9), terminalSafe(r.text));
    if (r.recurrence)
        // As a card shows it: the line already names the time.
        line += QStringLiteral("  \u21BB ") + AppStrings::of(lang).recurrenceShortText(*r.recurrence, r.occurrenceAt);
    return line;
}

} // namespace korvanta::cli
