#include "nlp/format_when.h"

#include "nlp/local_calendar.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace korvanta {

namespace {

QDateTime localNow(const std::optional<QDateTime> &now)
{
    return calendar::inLocalZone(now ? *now : QDateTime::currentDateTimeUtc());
}

/// "EEE, d MMMM": abbreviated weekday, day without padding, full month name
/// in its formatting (genitive) form. Qt's locale data is CLDR's and gives
/// exactly these forms for the three locales; should it ever give nothing,
/// the label falls back to "dd.MM".
QString dateLabel(QDate date, AppLang lang)
{
    const QString label = dateLocale(lang).toString(date, QStringLiteral("ddd, d MMMM"));
    return label.isEmpty() ? date.toString(QStringLiteral("dd.MM")) : label;
}

} // namespace

QLocale dateLocale(AppLang lang)
{
    return QLocale(pickByLang(lang, QStringLiteral("ru_RU"), QStringLiteral("en_US"), QStringLiteral("fr_FR")));
}

FormattedWhen formatWhen(const QDateTime &due, AppLang lang, std::optional<QDateTime> now)
{
    const QDateTime current = localNow(now);
    const QDateTime local = calendar::inZone(due, calendar::zoneOf(current));
    const QDate today = current.date();
    const QDate day = local.date();
    FormattedWhen out;
    out.dayKey = day == today              ? QStringLiteral("today")
                 : day == today.addDays(1) ? QStringLiteral("tomorrow")
                                           : QStringLiteral("other");
    out.dateLabel = dateLabel(day, lang);
    out.timeLabel = local.toString(QStringLiteral("HH:mm"));
    out.relative = formatRelative(current.msecsTo(local), lang);
    return out;
}

QString formatRelative(qint64 leftMs, AppLang lang)
{
    if (leftMs < 0)
        return pickByLang(lang, QStringLiteral("просрочено"), QStringLiteral("overdue"), QStringLiteral("en retard"));
    const qint64 seconds = leftMs / 1000;
    const qint64 m = (seconds + 59) / 60;
    if (m < 60)
        return pickByLang(lang, QStringLiteral("через %1 мин"), QStringLiteral("in %1 min"),
                          QStringLiteral("dans %1 min"))
            .arg(m);
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (h > 23) {
        const qint64 d = (h + 12) / 24; // nearest whole day, halves up
        return pickByLang(lang, QStringLiteral("через %1 дн."), QStringLiteral("in %1 d"), QStringLiteral("dans %1 j"))
            .arg(d);
    }
    if (r != 0)
        return pickByLang(lang, QStringLiteral("через %1 ч %2 мин"), QStringLiteral("in %1 h %2 m"),
                          QStringLiteral("dans %1 h %2 min"))
            .arg(h)
            .arg(r);
    return pickByLang(lang, QStringLiteral("через %1 ч"), QStringLiteral("in %1 h"), QStringLiteral("dans %1 h"))
        .arg(h);
}

qint64 formatRelativeStableForMs(qint64 leftMs)
{
    if (leftMs < 0)
        return std::numeric_limits<qint64>::max();
    // The text depends on the started minutes m alone (see formatRelative);
    // m drops to `below` or less once the whole seconds left are at most
    // 60 × below, so the text changes at the first instant with fewer than
    // 60 × below + 1 whole seconds left.
    const qint64 seconds = leftMs / 1000;
    const qint64 m = (seconds + 59) / 60;
    if (m == 0)
        return leftMs + 1; // "in 0 min" until the moment passes
    qint64 below = m - 1;
    if (const qint64 h = m / 60; h > 23) {
        // Whole days, rounded: the text changes when the hours fall below
        // the next half day down, or below 24 where hours take over.
        const qint64 d = (h + 12) / 24;
        below = 60 * std::max<qint64>(24 * d - 12, 24) - 1;
    }
    return leftMs - (60 * below + 1) * 1000 + 1;
}

std::optional<QDateTime> presetDue(const QString &name, int morningHour, int eveningHour, std::optional<QDateTime> now)
{
    const QDateTime current = localNow(now);
    if (name == u"10m")
        return calendar::addExact(current, 600'000);
    if (name == u"15m")
        return calendar::addExact(current, 900'000);
    if (name == u"1h")
        return calendar::addExact(current, 3'600'000);
    if (name == u"evening") {
        const std::optional<QDateTime> evening =
            calendar::onDate(current.date(), eveningHour, 0, calendar::zoneOf(current));
        if (evening && *evening > current)
            return evening;
        return evening ? calendar::addDaysOnClock(*evening, 1) : std::nullopt;
    }
    if (name == u"tomorrow" || name == u"tom" || name == u"tom9")
        return calendar::onDate(current.date().addDays(1), morningHour, 0, calendar::zoneOf(current));
    return std::nullopt;
}

QString formatDue(qint64 dueMs, AppLang lang, std::optional<QDateTime> now)
{
    const QDateTime current = localNow(now);
    const QDateTime due = calendar::atInstant(dueMs, calendar::zoneOf(current));
    const QDate today = current.date();
    QString day;
    if (due.date() == today)
        day = pickByLang(lang, QStringLiteral("Сегодня"), QStringLiteral("Today"), QStringLiteral("Aujourd’hui"))
                  .toLower();
    else if (due.date() == today.addDays(1))
        day =
            pickByLang(lang, QStringLiteral("Завтра"), QStringLiteral("Tomorrow"), QStringLiteral("Demain")).toLower();
    else
        day = dateLabel(due.date(), lang);
    return day + u' ' + pickByLang(lang, QStringLiteral("в"), QStringLiteral("at"), QStringLiteral("à")) + u' '
           + due.toString(QStringLiteral("HH:mm"));
}

} // namespace korvanta
