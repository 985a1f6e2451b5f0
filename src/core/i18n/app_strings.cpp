/*
 * Words the interface texts that carry a number, a name or a state, in Russian, English and
 * French. A free function maps a locale code to a language; the methods that translate give `pick`
 * their wordings in the fixed order Russian, English, French. Numbers and times already worded by
 * the caller are joined onto the texts, so word order and spacing live in the literals. No method
 * here changes the object or reports an error: unknown error codes and blank titles end in a
 * general text.
 */
#include "i18n/app_strings.h"

#include <cmath>

namespace korvanta {

namespace {

QString num(qint64 n)
{
    return QString::number(n);
}

QString russianNotesWord(qint64 n)
{
    const qint64 mod10 = n % 10;
    const qint64 mod100 = n % 100;
    // The last digit decides unless the number ends in 11 to 14: 1 and 21 take this form, while 11
    // falls through to the last one.
    if (mod10 == 1 && mod100 != 11)
        return QStringLiteral("заметка");
    // 2 to 4 and 22 to 24 come here; 12 to 14 and 112 are held back by the second test. What is
    // left, such as 0, 5 and 11, takes the final form.
    if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14))
        return QStringLiteral("заметки");
    return QStringLiteral("заметок");
}

} // namespace

AppLang pickAppLang(QStringView localeCode)
{
    if (localeCode.isEmpty())
        return AppLang::en;
    // Lower-cased so that "RU" and "ru" match alike; only the start is compared, so a region after
    // it, as in "fr_CA", makes no difference.
    const QString code = localeCode.toString().toLower();
    if (code.startsWith(QStringLiteral("fr")))
        return AppLang::fr;
    // Ukrainian, Belarusian and Kazakh locales get the Russian texts, as there are none in those
    // languages. A code that matches none of the prefixes ends in English.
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

QString AppStrings::syncStatusError(const QString &message) const
{
    // The message is joined on rather than filled into a pattern, so a percent sign followed by a
    // digit in it stays as it came.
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

QString AppStrings::statusNotes(qint64 n) const
{
    // Every count but 1 takes "notes", 0 included, in both English and French; the Russian form is
    // chosen apart, so 21 reads "21 заметка" but "21 notes".
    const QString latin = n == 1 ? QStringLiteral("note") : QStringLiteral("notes");
    return num(n) + u' ' + pick(russianNotesWord(n), latin, latin);
}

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

QString AppStrings::reminderTitle(const QString &text, const std::optional<QString> &origin, bool withOrigin) const
{
    // Trimming serves the test only: a text of nothing but spaces counts as missing, while any
    // other is returned with its own spacing.
    if (!text.trimmed().isEmpty())
        return text;
    const QString fallback = pick(QStringLiteral("Сообщение"), QStringLiteral("Message"), QStringLiteral("Message"));
    // The origin is added only when the caller asks for it and it holds more than white space;
    // with "Mail" the English result is "Message from Mail".
    if (withOrigin && origin && !origin->trimmed().isEmpty())
        return fallback + u' ' + pick(QStringLiteral("от"), QStringLiteral("from"), QStringLiteral("de")) + u' '
               + *origin;
    return fallback;
}

QString AppStrings::updateStageLabel(UpdateStage stage, std::optional<double> progress) const
{
    // Stays empty when `stage` is none of the cases. With no default branch, compilers can warn
    // when a new stage has no text here.
    QString label;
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
    // Progress is a fraction of one and may come with any stage. 0.125 becomes 12.5 and shows as
    // 13%, and 0.996 already shows as 100%. Nothing limits the range, so 1.2 would read 120%.
    if (!progress)
        return label;
    // std::round rounds halves away from zero.
    return label + u' ' + QString::number(static_cast<qint64>(std::round(*progress * 100))) + u'%';
}

// Codes are compared whole and with case, so "apk_signature" does not match "signature"; a code
// not listed, or an empty one, reaches the general text at the end.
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
    // Adjacent literals are joined into one, which is why the first piece of each text ends in a
    // space.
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
    // Says the previous version is back, so this code belongs to a restore that has already
    // succeeded.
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
    // Also the answer for a code added elsewhere without a text here; it tells the user that the
    // current version was kept, so a failure that leaves something else needs a branch of its own.
    return pick(QStringLiteral("Не удалось обновить приложение. Текущая версия сохранена."),
                QStringLiteral("Could not update the app. The current version was kept."),
                QStringLiteral("Mise à jour impossible. La version actuelle est conservée."));
}

} // namespace korvanta
