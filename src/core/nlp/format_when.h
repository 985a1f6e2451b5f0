#pragma once

#include "models/enums.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Due moments back to display texts, and the quick-reschedule presets.
namespace korvanta {

/// The pieces the interface shows for one due moment.
struct FormattedWhen
{
    QString dayKey;    ///< "today", "tomorrow" or "other"; for callers, never shown
    QString dateLabel; ///< "Mon, 2 March" / "пн, 2 марта" / "lun., 2 mars"
    QString timeLabel; ///< "09:05"
    QString relative;  ///< "in 2 h 5 m", "через 25 мин", "en retard"

    bool operator==(const FormattedWhen &) const = default;
};

/// `due` as the interface shows it, relative to `now` (default: the clock).
FormattedWhen formatWhen(const QDateTime &due, AppLang lang, std::optional<QDateTime> now = std::nullopt);

/// The time left as a short text; any started minute counts in full.
QString formatRelative(qint64 leftMs, AppLang lang);

/// For how many more milliseconds `formatRelative` keeps the text it gives
/// for `leftMs` (in every language) as the time left runs down: at least 1,
/// a day and more for times left of days, and without end once the moment
/// has passed. Lets a screen recompute only the texts that change.
qint64 formatRelativeStableForMs(qint64 leftMs);

/// The moment a preset name stands for ("10m", "15m", "1h", "evening",
/// "tomorrow", "tom", "tom9"), or nothing for an unknown name.
std::optional<QDateTime> presetDue(const QString &name, int morningHour, int eveningHour,
                                   std::optional<QDateTime> now = std::nullopt);

/// The due text of a card, a toast or the composer's preview (`_fmtDue`):
/// the day in lower case when it is today or
/// tomorrow, else the `dateLabel` of `formatWhen`; then "в" / "at" / "à" and
/// the 24-hour clock time, all in local time relative to `now` (default: the
/// clock). "today at 09:00", "завтра в 18:30", "sam., 9 mai à 10:00".
QString formatDue(qint64 dueMs, AppLang lang, std::optional<QDateTime> now = std::nullopt);

/// The locale of each interface language for date texts.
QLocale dateLocale(AppLang lang);

} // namespace korvanta
