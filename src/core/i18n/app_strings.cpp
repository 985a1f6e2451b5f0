/*
 * Builds the interface texts that have a number, time, repeat rule or error code worked into them,
 * in Russian, English or French. Methods hand the three wordings to pick in that order, so a new
 * text must keep it. Repeat texts share one path: ruleWords splits a rule into its wording and its
 * end, and the public methods join the two again with a time of day or a first date where needed.
 * Results depend on the arguments and the language alone; the one thing kept between calls is a
 * per-thread cache of occurrence counts.
 */
#include "i18n/app_strings.h"

#include "nlp/format_when.h"
#include "nlp/local_calendar.h"
#include "recurrence/recurrence_text.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

namespace korvanta {

namespace {

// Plain digits without group separators in each language, so 12000 stays "12000".
QString num(qint64 n)
{
    return QString::number(n);
}

// The last digit picks the form, except that 11 to 14 take the last one: 1 and 21 give "заметка",
// 3 and 22 "заметки", while 5, 11 and 112 give "заметок".
QString russianNotesWord(qint64 n)
{
    const qint64 mod10 = n % 10;
    const qint64 mod100 = n % 100;
    if (mod10 == 1 && mod100 != 11)
        return QStringLiteral("заметка");
    if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14))
        return QStringLiteral("заметки");
    return QStringLiteral("заметок");
}

// Only two forms are needed here, as 1 and 5 share "раз": 2, 4 and 23 give "раза", while 1, 5, 12
// and 21 give "раз".
QString russianTimes(qint64 n)
{
    const qint64 mod10 = n % 10;
    const qint64 mod100 = n % 100;
    return mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14) ? QStringLiteral("раза") : QStringLiteral("раз");
}

// Series are expanded in wall-clock time without a zone, so an instant has to be read in the
// reminder's zone before it can be compared with their occurrences.
FloatingDateTime floatingAt(qint64 ms, const QTimeZone &zone)
{
    const QDateTime local = calendar::atInstant(ms, zone);
    return {local.date(), local.time()};
}

/// How many occurrences of a COUNT series lie at or after `from`. Counting
/// walks the series from its start (a millisecond for the longest COUNT),
/// and every rebuild of a list asks again for each card: the answers are
/// kept per series and occurrence.
qint64 occurrencesLeft(const Recurrence &series, const FloatingDateTime &from)
{
    // One cache per thread, so no lock is needed; a second thread counts again for itself.
    thread_local QHash<QString, qint64> known;
    // The key holds the rule, the start and the point counted from, which is all that varies in
    // the expansion below. An edited series therefore gets a new key, and old entries never need
    // to be invalidated.
    const QString key = series.rule.toText() + u'|' + series.start.toIsoText() + u'|' + from.toIsoText();
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const qint64 left = detail::expandOccurrences(series, from, RecurrenceRule::maxCount).size();
    // Bounds the memory: the check comes before the insert, so the table holds at most 4097
    // entries. Emptying it costs only a recount, since answers are returned by value.
    if (known.size() > 4096)
        known.clear();
    known.insert(key, left);
    return left;
}

/// The rule's words and its end, apart, so that a time of day can go
/// between them.
struct RuleWords
{
    QString rule;
    // Callers append this directly, so it must bring its own leading comma or space. Empty when
    // the rule has no end or no occurrence is left.
    QString end;
};

// The end is worded in one of two ways: as the occurrences left, when the rule has a COUNT and the
// current occurrence is known, or otherwise as describeRecurrence puts it. The zone matters only
// for the first.
RuleWords ruleWords(const AppStrings &s, const Recurrence &series, std::optional<qint64> current, const QTimeZone &zone)
{
    // A copy stripped of both limits, so that its description is the bare rule; the series itself
    // must keep them for the counting and the full description below.
    RecurrenceRule endless = series.rule;
    endless.count.reset();
    endless.until.reset();
    RuleWords words{describeRecurrence(endless, s.lang()), {}};
    if (series.rule.count && current) {
        // COUNT counts from the start: what is left is what lies ahead of
        // the occurrence the reminder stands for, that one included.
        const qint64 left = occurrencesLeft(series, floatingAt(*current, zone));
        // With a COUNT of 5 and the reminder standing at the third occurrence, the third, fourth
        // and fifth remain, which reads ", 3 times left". Zero, for a moment past the last
        // occurrence, matches neither branch and leaves the end empty.
        if (left == 1)
            words.end = s.pick(QStringLiteral(", последний раз"), QStringLiteral(", last time"),
                               QStringLiteral(", dernière fois"));
        else if (left > 1)
            words.end = s.pick(QStringLiteral(", ещё ") + num(left) + u' ' + russianTimes(left),
                               QStringLiteral(", ") + num(left) + QStringLiteral(" times left"),
                               QStringLiteral(", encore ") + num(left) + QStringLiteral(" fois"));
    } else {
        // Cuts the bare rule off the front of the full description, which works only as long as
        // describeRecurrence puts the end after the rule and words the rule the same with and
        // without it. A rule with no limit leaves an empty string.
        words.end = describeRecurrence(series.rule, s.lang()).mid(words.rule.size());
    }
    return words;
}

} // namespace

// Only the start of the code counts, in any letter case, so "fr", "fr_CA" and "FR-be" all give
// French. An empty or unlisted code falls back to English.
AppLang pickAppLang(QStringView localeCode)
{
    if (localeCode.isEmpty())
        return AppLang::en;
    const QString code = localeCode.toString().toLower();
    if (code.startsWith(QStringLiteral("fr")))
        return AppLang::fr;
    // Ukrainian, Belarusian and Kazakh locales are served the Russian texts, as there are no texts
    // of their own.
    for (const char *prefix : {"ru", "uk", "be", "kk"}) {
        if (code.startsWith(QLatin1StringView(prefix)))
            return AppLang::ru;
    }
    return AppLang::en;
}

QString AppStrings::menuMoreReminders(qint64 n) const
{
    return pick(QStringLiteral("Ещё ") + num(n) + QStringLiteral("… — показать все"),
                num(n) + QStringLiteral(" more… — show all"), num(n) + QStringLiteral(" de plus… — tout afficher"));
}

QString AppStrings::createInMinutes(qint64 n) const
{
    return pick(QStringLiteral("Через ") + num(n) + QStringLiteral(" мин"),
                QStringLiteral("In ") + num(n) + QStringLiteral(" min"),
                QStringLiteral("Dans ") + num(n) + QStringLiteral(" min"));
}

QString AppStrings::noTimeHint(qint64 n) const
{
    return pick(QStringLiteral("Время не указано — нажми Enter/Создать для напоминания через ") + num(n)
                    + QStringLiteral(" мин или выбери «Своё время»"),
                QStringLiteral("No time detected — press Enter/Create to remind in ") + num(n)
                    + QStringLiteral(" min or pick Custom time"),
                QStringLiteral("Heure non détectée — Entrée/Créer pour un rappel dans ") + num(n)
                    + QStringLiteral(" min ou Heure personnalisée"));
}

// The message is appended as it comes, so it appears in whatever language the caller got it in.
QString AppStrings::syncStatusError(const QString &message) const
{
    return pick(QStringLiteral("Ошибка синка: ") + message, QStringLiteral("Sync error: ") + message,
                QStringLiteral("Erreur de synchro : ") + message);
}

QString AppStrings::syncStatusOk(const QString &time) const
{
    return pick(QStringLiteral("Синхронизировано в ") + time, QStringLiteral("Synced at ") + time,
                QStringLiteral("Synchronisé à ") + time);
}

QString AppStrings::statusNext(const QString &when) const
{
    return pick(QStringLiteral("далее ") + when, QStringLiteral("next ") + when, QStringLiteral("ensuite ") + when);
}

QString AppStrings::statusLater(qint64 n) const
{
    return pick(num(n) + QStringLiteral(" позже"), num(n) + QStringLiteral(" later"),
                num(n) + QStringLiteral(" plus tard"));
}

QString AppStrings::statusToday(qint64 n) const
{
    return pick(num(n) + QStringLiteral(" сегодня"), num(n) + QStringLiteral(" today"),
                num(n) + QStringLiteral(" aujourd’hui"));
}

QString AppStrings::statusOverdue(qint64 n) const
{
    return pick(num(n) + QStringLiteral(" просрочено"), num(n) + QStringLiteral(" overdue"),
                num(n) + QStringLiteral(" en retard"));
}

// English and French share a singular for exactly 1, while Russian goes by its own rule: 21 gives
// "21 notes" but "21 заметка".
QString AppStrings::statusNotes(qint64 n) const
{
    const QString latin = n == 1 ? QStringLiteral("note") : QStringLiteral("notes");
    return num(n) + u' ' + pick(russianNotesWord(n), latin, latin);
}

// With the number after a colon the noun need not agree with it, so no plural forms are chosen
// here.
QString AppStrings::repeatCount(qint64 n) const
{
    return pick(QStringLiteral("Повторы: ") + num(n), QStringLiteral("Repeats: ") + num(n),
                QStringLiteral("Répétitions : ") + num(n));
}

QString AppStrings::toastRescheduled(const QString &when) const
{
    return pick(QStringLiteral("Перенесено: ") + when, QStringLiteral("Moved to ") + when,
                QStringLiteral("Reporté : ") + when);
}

// For day-based rules the time goes between the rule and its end, giving the order rule, "09:00",
// "3 times left". It is the series' start time, not that of the current occurrence, so a reminder
// moved once still shows the regular hour. Other rules get no time.
QString AppStrings::recurrenceText(const Recurrence &series, std::optional<qint64> current, const QTimeZone &zone) const
{
    const RuleWords words = ruleWords(*this, series, current, zone);
    if (!series.rule.isDayBased())
        return words.rule + words.end;
    return words.rule + QStringLiteral(", ") + series.start.time.toString(QStringLiteral("HH:mm")) + words.end;
}

// Leaves the time out even for day-based rules, so a caller that needs the hour must show it
// separately.
QString AppStrings::recurrenceShortText(const Recurrence &series, std::optional<qint64> current,
                                        const QTimeZone &zone) const
{
    const RuleWords words = ruleWords(*this, series, current, zone);
    return words.rule + words.end;
}

// The zone of now serves both the count and the date label, so now must be in the user's zone.
// Passing firstAt as the current occurrence makes a COUNT rule announce what remains from there,
// that one included.
QString AppStrings::recurrencePreview(const Recurrence &series, qint64 firstAt, const QDateTime &now) const
{
    const FormattedWhen first = formatWhen(QDateTime::fromMSecsSinceEpoch(firstAt, now.timeZone()), _lang, now);
    QString when = first.dateLabel;
    // recurrenceText already shows the hour of a day-based rule; for the others it would be
    // missing from the whole preview, so it is added to the first date.
    if (!series.rule.isDayBased())
        when += QStringLiteral(", ") + first.timeLabel;
    return recurrenceText(series, firstAt, now.timeZone())
           + pick(QStringLiteral(" — первое: "), QStringLiteral(" — first: "), QStringLiteral(" — premier : ")) + when;
}

// No rule text stands beside this one, so the time is given for each kind of series, unlike in
// recurrencePreview.
QString AppStrings::toastNextOccurrence(qint64 nextAt, const QDateTime &now) const
{
    const FormattedWhen next = formatWhen(QDateTime::fromMSecsSinceEpoch(nextAt, now.timeZone()), _lang, now);
    const QString when = next.dateLabel + QStringLiteral(", ") + next.timeLabel;
    return pick(QStringLiteral("Далее: "), QStringLiteral("Next: "), QStringLiteral("Prochain : ")) + when;
}

QString AppStrings::rescheduleNewRule(const QString &preview) const
{
    return pick(QStringLiteral("Новый повтор: "), QStringLiteral("New repeat: "),
                QStringLiteral("Nouvelle répétition : "))
           + preview;
}

QString AppStrings::rescheduleThisTimeOnly(const QString &when) const
{
    return when
           + pick(QStringLiteral(" (только в этот раз)"), QStringLiteral(" (this time only)"),
                  QStringLiteral(" (cette fois seulement)"));
}

QString AppStrings::stopRepeating() const
{
    return pick(QStringLiteral("Больше не повторять"), QStringLiteral("Stop repeating"),
                QStringLiteral("Ne plus répéter"));
}

QString AppStrings::toastStoppedRepeating() const
{
    return pick(QStringLiteral("Повтор остановлен"), QStringLiteral("Repeating stopped"),
                QStringLiteral("Répétition arrêtée"));
}

// The "v" is added here, so version must come without one: "1.2.3" reads "v1.2.3". The version
// change text below adds none.
QString AppStrings::updateAvailableVersion(const QString &version) const
{
    return pick(QStringLiteral("Доступна новая версия: v") + version,
                QStringLiteral("New version available: v") + version,
                QStringLiteral("Nouvelle version disponible : v") + version);
}

QString AppStrings::updateVersionChange(const QString &from, const QString &to) const
{
    return from + QStringLiteral(" → ") + to;
}

// Text of nothing but spaces counts as missing, yet real text is returned untrimmed. The fallback
// names the origin only when the caller asks for it and the origin is not blank: "Mail" gives
// "Message from Mail".
QString AppStrings::reminderTitle(const QString &text, const std::optional<QString> &origin, bool withOrigin) const
{
    if (!text.trimmed().isEmpty())
        return text;
    const QString fallback = pick(QStringLiteral("Сообщение"), QStringLiteral("Message"), QStringLiteral("Message"));
    if (withOrigin && origin && !origin->trimmed().isEmpty())
        return fallback + u' ' + pick(QStringLiteral("от"), QStringLiteral("from"), QStringLiteral("de")) + u' '
               + *origin;
    return fallback;
}

QString AppStrings::updateStageLabel(UpdateStage stage, std::optional<double> progress) const
{
    QString label;
    // There is no default on purpose of coverage: a compiler that checks enum switches can then
    // point out a stage added without a label, which would otherwise show as an empty one.
    switch (stage) {
    case UpdateStage::downloading:
        label = pick(QStringLiteral("Загрузка"), QStringLiteral("Downloading"), QStringLiteral("Téléchargement"));
        break;
    case UpdateStage::verifying:
        label = pick(QStringLiteral("Проверка подписи и файла…"), QStringLiteral("Verifying update…"),
                     QStringLiteral("Vérification…"));
        break;
    case UpdateStage::preparing:
        label = pick(QStringLiteral("Подготовка обновления…"), QStringLiteral("Preparing update…"),
                     QStringLiteral("Préparation…"));
        break;
    case UpdateStage::restarting:
        label = pick(QStringLiteral("Перезапуск…"), QStringLiteral("Restarting…"), QStringLiteral("Redémarrage…"));
        break;
    }
    // Tests whether a progress is given, not its value: 0.0 still shows "0%". The value is a
    // fraction and is not clamped, so 0.256 reads "26%" and anything above 1 would pass 100%.
    if (!progress)
        return label;
    // std::round rounds halves away from zero.
    return label + u' ' + QString::number(static_cast<qint64>(std::round(*progress * 100))) + u'%';
}

// Codes are compared whole and case-sensitively, so "apk_signature" does not fall under
// "signature" and the order of the branches does not matter.
QString AppStrings::updateInstallError(const QString &code) const
{
    if (code == QStringLiteral("signature") || code == QStringLiteral("integrity"))
        return pick(QStringLiteral("Обновление не прошло проверку. Файлы не заменены."),
                    QStringLiteral("Update verification failed. No files were replaced."),
                    QStringLiteral("Vérification échouée. Aucun fichier remplacé."));
    if (code == QStringLiteral("apk_signature"))
        return pick(QStringLiteral("Подпись APK не совпадает с установленной версией. Данные сохранены."),
                    QStringLiteral("APK signer differs from the installed app. Your data is unchanged."),
                    QStringLiteral("La signature APK diffère. Vos données sont conservées."));
    if (code == QStringLiteral("archive") || code == QStringLiteral("package"))
        return pick(QStringLiteral("Пакет обновления повреждён или несовместим."),
                    QStringLiteral("The update package is damaged or incompatible."),
                    QStringLiteral("Le paquet est endommagé ou incompatible."));
    if (code == QStringLiteral("permission"))
        return pick(QStringLiteral("Нет разрешения на установку. Разрешите «Установка неизвестных приложений» для "
                                   "Korvanta в настройках Android и повторите."),
                    QStringLiteral("Install permission is missing. Allow “Install unknown apps” for Korvanta in "
                                   "Android settings, then try again."),
                    QStringLiteral("Autorisation d’installation manquante. Autorisez « Installer des applis "
                                   "inconnues » pour Korvanta dans les réglages Android, puis réessayez."));
    if (code == QStringLiteral("cancelled"))
        return pick(QStringLiteral("Обновление отменено."), QStringLiteral("Update cancelled."),
                    QStringLiteral("Mise à jour annulée."));
    if (code == QStringLiteral("busy"))
        return pick(QStringLiteral("Обновление уже выполняется."), QStringLiteral("An update is already in progress."),
                    QStringLiteral("Une mise à jour est déjà en cours."));
    if (code == QStringLiteral("rollback"))
        return pick(QStringLiteral("Обновление не запустилось. Восстановлена предыдущая версия."),
                    QStringLiteral("The update failed to start. The previous version was restored."),
                    QStringLiteral("Échec du démarrage. La version précédente a été restaurée."));
    if (code == QStringLiteral("manifest"))
        return pick(QStringLiteral("Подписанный выпуск пока недоступен."),
                    QStringLiteral("A signed release is not available yet."),
                    QStringLiteral("Aucune version signée disponible pour le moment."));
    if (code == QStringLiteral("download"))
        return pick(QStringLiteral("Не удалось скачать обновление. Проверьте соединение."),
                    QStringLiteral("Could not download the update. Check your connection."),
                    QStringLiteral("Téléchargement impossible. Vérifiez la connexion."));
    if (code == QStringLiteral("version"))
        return pick(QStringLiteral("Этот выпуск уже установлен или устарел."),
                    QStringLiteral("This release is already installed or older."),
                    QStringLiteral("Cette version est déjà installée ou plus ancienne."));
    // Reached by each code without a branch above, the empty one included, so a new code still
    // gets a readable message before it has its own.
    return pick(QStringLiteral("Не удалось обновить приложение. Текущая версия сохранена."),
                QStringLiteral("Could not update the app. The current version was kept."),
                QStringLiteral("Mise à jour impossible. La version actuelle est conservée."));
}

} // namespace korvanta
