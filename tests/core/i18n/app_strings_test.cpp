#include "i18n/app_strings.h"

#include <gtest/gtest.h>

using namespace korvanta;

namespace {
const AppStrings ru = AppStrings::of(AppLang::ru);
const AppStrings en = AppStrings::of(AppLang::en);
const AppStrings fr = AppStrings::of(AppLang::fr);
} // namespace

TEST(AppLangPick, ChoosesByLowerCasedPrefix)
{
    const std::pair<const char *, AppLang> cases[] = {
        {"", AppLang::en},      {"FR-ca", AppLang::fr}, {"fr_FR", AppLang::fr}, {"ru", AppLang::ru},
        {"uk", AppLang::ru},    {"be_BY", AppLang::ru}, {"kk", AppLang::ru},    {"de", AppLang::en},
        {"en_US", AppLang::en}, {"f", AppLang::en},
    };
    for (const auto &[code, expected] : cases)
        EXPECT_EQ(pickAppLang(QString::fromUtf8(code)), expected) << code;
}

TEST(AppStrings, NotesCountUsesTheRussianPluralRule)
{
    const std::pair<qint64, const char *> russian[] = {
        {0, "0 заметок"},   {1, "1 заметка"},     {2, "2 заметки"},     {4, "4 заметки"},     {5, "5 заметок"},
        {11, "11 заметок"}, {12, "12 заметок"},   {14, "14 заметок"},   {21, "21 заметка"},   {22, "22 заметки"},
        {25, "25 заметок"}, {111, "111 заметок"}, {112, "112 заметок"}, {101, "101 заметка"},
    };
    for (const auto &[n, expected] : russian)
        EXPECT_EQ(ru.statusNotes(n), QString::fromUtf8(expected));
    EXPECT_EQ(en.statusNotes(1), QStringLiteral("1 note"));
    EXPECT_EQ(en.statusNotes(0), QStringLiteral("0 notes"));
    EXPECT_EQ(fr.statusNotes(1), QStringLiteral("1 note"));
    EXPECT_EQ(fr.statusNotes(3), QStringLiteral("3 notes"));
}

TEST(AppStrings, MessagesWithArgumentsInEveryLanguage)
{
    struct Case
    {
        QString actual;
        const char *expected;
    };
    const Case cases[] = {
        {ru.menuMoreReminders(3), "Ещё 3… — показать все"},
        {en.menuMoreReminders(3), "3 more… — show all"},
        {fr.menuMoreReminders(3), "3 de plus… — tout afficher"},
        {ru.createInMinutes(15), "Через 15 мин"},
        {fr.createInMinutes(15), "Dans 15 min"},
        {en.noTimeHint(15), "No time detected — press Enter/Create to remind in 15 min or pick Custom time"},
        {ru.noTimeHint(5),
         "Время не указано — нажми Enter/Создать для напоминания через 5 мин или выбери «Своё время»"},
        {fr.syncStatusError(QStringLiteral("HTTP 500")), "Erreur de synchro : HTTP 500"},
        {ru.syncStatusOk(QStringLiteral("09:05")), "Синхронизировано в 09:05"},
        {en.statusNext(QStringLiteral("10:00")), "next 10:00"},
        {fr.statusToday(2), "2 aujourd’hui"},
        {ru.statusOverdue(1), "1 просрочено"},
        {en.statusLater(12345), "12345 later"},
        {fr.repeatCount(4), "Répétitions : 4"},
        {en.toastRescheduled(QStringLiteral("Fri 9:00")), "Moved to Fri 9:00"},
        {ru.updateAvailableVersion(QStringLiteral("1.5.0")), "Доступна новая версия: v1.5.0"},
        {fr.updateVersionChange(QStringLiteral("1.4.3"), QStringLiteral("1.5.0")), "1.4.3 → 1.5.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

TEST(AppStrings, ReminderTitleFallsBackForBlankText)
{
    EXPECT_EQ(en.reminderTitle(QStringLiteral("  call mom "), std::nullopt), QStringLiteral("  call mom "));
    EXPECT_EQ(fr.reminderTitle(QStringLiteral(" \t"), std::nullopt), QStringLiteral("Message"));
    EXPECT_EQ(ru.reminderTitle(QString(), QStringLiteral("Анна")), QStringLiteral("Сообщение"));
    EXPECT_EQ(ru.reminderTitle(QString(), QStringLiteral("Анна"), true), QStringLiteral("Сообщение от Анна"));
    EXPECT_EQ(fr.reminderTitle(QString(), QStringLiteral("Bot"), true), QStringLiteral("Message de Bot"));
    EXPECT_EQ(en.reminderTitle(QString(), QStringLiteral("  "), true), QStringLiteral("Message"));
}

TEST(AppStrings, UpdateStageLabelWithRoundedProgress)
{
    EXPECT_EQ(en.updateStageLabel(UpdateStage::downloading, 0.5), QStringLiteral("Downloading 50%"));
    EXPECT_EQ(en.updateStageLabel(UpdateStage::downloading), QStringLiteral("Downloading"));
    EXPECT_EQ(ru.updateStageLabel(UpdateStage::downloading, 0.125), QStringLiteral("Загрузка 13%"));
    EXPECT_EQ(fr.updateStageLabel(UpdateStage::restarting), QStringLiteral("Redémarrage…"));
    EXPECT_EQ(ru.updateStageLabel(UpdateStage::verifying), QStringLiteral("Проверка подписи и файла…"));
    EXPECT_EQ(en.updateStageLabel(UpdateStage::preparing, 1.0), QStringLiteral("Preparing update… 100%"));
}

TEST(AppStrings, UpdateInstallErrorMatchesCodesExactly)
{
    const QString fallback = QStringLiteral("Could not update the app. The current version was kept.");
    struct Case
    {
        const char *code;
        QString expected;
    };
    const Case cases[] = {
        {"signature", QStringLiteral("Update verification failed. No files were replaced.")},
        {"integrity", QStringLiteral("Update verification failed. No files were replaced.")},
        {"package", QStringLiteral("The update package is damaged or incompatible.")},
        {"busy", QStringLiteral("An update is already in progress.")},
        {"rollback", QStringLiteral("The update failed to start. The previous version was restored.")},
        {"manifest", QStringLiteral("A signed release is not available yet.")},
        {"download", QStringLiteral("Could not download the update. Check your connection.")},
        {"version", QStringLiteral("This release is already installed or older.")},
        {"helper", fallback},
        {"", fallback},
        {"Signature", fallback},
    };
    for (const Case &c : cases)
        EXPECT_EQ(en.updateInstallError(QString::fromUtf8(c.code)), c.expected) << c.code;
    EXPECT_EQ(ru.updateInstallError(QStringLiteral("cancelled")), QStringLiteral("Обновление отменено."));
    EXPECT_EQ(fr.updateInstallError(QStringLiteral("nope")),
              QStringLiteral("Mise à jour impossible. La version actuelle est conservée."));
}

// --- recurring reminders -------------------------------------------------------------

namespace {

Recurrence series(const char *rule, QDate start = QDate(2027, 3, 15), QTime at = QTime(9, 0))
{
    const std::optional<RecurrenceRule> parsed = RecurrenceRule::fromText(QString::fromLatin1(rule));
    EXPECT_TRUE(parsed) << rule;
    const std::optional<Recurrence> made = Recurrence::make({start, at}, parsed.value_or(RecurrenceRule{}));
    EXPECT_TRUE(made) << rule;
    return made.value_or(Recurrence{});
}

qint64 utcMs(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

TEST(RecurrenceWords, EveryRuleOfTheSubsetReadsNaturallyInEachLanguage)
{
    struct Case
    {
        const char *rule;
        const char *ru, *en, *fr;
    };
    const Case cases[] = {
        {"FREQ=DAILY", "Каждый день, 09:00", "Every day, 09:00", "Tous les jours, 09:00"},
        {"FREQ=DAILY;INTERVAL=2", "Каждые 2 дня, 09:00", "Every 2 days, 09:00", "Tous les 2 jours, 09:00"},
        {"FREQ=DAILY;INTERVAL=5", "Каждые 5 дней, 09:00", "Every 5 days, 09:00", "Tous les 5 jours, 09:00"},
        {"FREQ=WEEKLY", "Каждую неделю, 09:00", "Every week, 09:00", "Toutes les semaines, 09:00"},
        {"FREQ=WEEKLY;BYDAY=MO", "Каждый понедельник, 09:00", "Every Monday, 09:00", "Tous les lundis, 09:00"},
        {"FREQ=WEEKLY;BYDAY=WE", "Каждую среду, 09:00", "Every Wednesday, 09:00", "Tous les mercredis, 09:00"},
        {"FREQ=WEEKLY;BYDAY=MO,TH", "По понедельникам и четвергам, 09:00", "Every Monday and Thursday, 09:00",
         "Les lundis et jeudis, 09:00"},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR", "По понедельникам, средам и пятницам, 09:00",
         "Every Monday, Wednesday and Friday, 09:00", "Les lundis, mercredis et vendredis, 09:00"},
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "По будням, 09:00", "Weekdays, 09:00", "En semaine, 09:00"},
        {"FREQ=WEEKLY;BYDAY=SA,SU", "По выходным, 09:00", "Weekends, 09:00", "Le week-end, 09:00"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=FR", "Каждые 2 недели по пятницам, 09:00", "Every 2 weeks on Friday, 09:00",
         "Toutes les 2 semaines les vendredis, 09:00"},
        {"FREQ=MONTHLY", "Каждый месяц, 09:00", "Every month, 09:00", "Tous les mois, 09:00"},
        {"FREQ=MONTHLY;BYMONTHDAY=15", "Каждый месяц 15-го, 09:00", "Every month on the 15th, 09:00",
         "Tous les mois le 15, 09:00"},
        {"FREQ=MONTHLY;BYMONTHDAY=1", "Каждый месяц 1-го, 09:00", "Every month on the 1st, 09:00",
         "Tous les mois le 1er, 09:00"},
        {"FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15", "Каждые 2 месяца 15-го, 09:00", "Every 2 months on the 15th, 09:00",
         "Tous les 2 mois le 15, 09:00"},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", "В последний день месяца, 09:00", "Every last day of the month, 09:00",
         "Le dernier jour du mois, 09:00"},
        {"FREQ=MONTHLY;BYDAY=1MO", "Каждый первый понедельник, 09:00", "Every first Monday, 09:00",
         "Chaque premier lundi du mois, 09:00"},
        {"FREQ=MONTHLY;BYDAY=3FR", "Каждую третью пятницу, 09:00", "Every third Friday, 09:00",
         "Chaque troisième vendredi du mois, 09:00"},
        {"FREQ=MONTHLY;BYDAY=-1FR", "Каждую последнюю пятницу, 09:00", "Every last Friday, 09:00",
         "Chaque dernier vendredi du mois, 09:00"},
        {"FREQ=MONTHLY;INTERVAL=6", "Каждые 6 месяцев, 09:00", "Every 6 months, 09:00", "Tous les 6 mois, 09:00"},
        {"FREQ=YEARLY", "Каждый год, 09:00", "Every year, 09:00", "Tous les ans, 09:00"},
        {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "Каждый год 8 марта, 09:00", "Every year on 8 March, 09:00",
         "Tous les ans le 8 mars, 09:00"},
        {"FREQ=YEARLY;INTERVAL=2;BYMONTH=3;BYMONTHDAY=8", "Каждые 2 года 8 марта, 09:00",
         "Every 2 years on 8 March, 09:00", "Tous les 2 ans le 8 mars, 09:00"},
        {"FREQ=HOURLY", "Каждый час", "Every hour", "Toutes les heures"},
        {"FREQ=HOURLY;INTERVAL=2", "Каждые 2 часа", "Every 2 hours", "Toutes les 2 heures"},
        {"FREQ=MINUTELY;INTERVAL=30", "Каждые 30 минут", "Every 30 minutes", "Toutes les 30 minutes"},
        {"FREQ=MINUTELY;INTERVAL=21", "Каждую 21 минуту", "Every 21 minutes", "Toutes les 21 minutes"},
        {"FREQ=DAILY;UNTIL=20270601T235959", "Каждый день, 09:00, до 1 июня 2027",
         "Every day, 09:00, until 1 June 2027", "Tous les jours, 09:00, jusqu’au 1er juin 2027"},
    };
    for (const Case &c : cases) {
        const Recurrence s = series(c.rule);
        EXPECT_EQ(ru.recurrenceText(s), QString::fromUtf8(c.ru)) << c.rule;
        EXPECT_EQ(en.recurrenceText(s), QString::fromUtf8(c.en)) << c.rule;
        EXPECT_EQ(fr.recurrenceText(s), QString::fromUtf8(c.fr)) << c.rule;
    }
}

TEST(RecurrenceWords, ACountEndSaysHowManyAreLeftFromTheCurrentOccurrence)
{
    const Recurrence s = series("FREQ=DAILY;COUNT=5");
    struct Case
    {
        qint64 current;
        const char *ru, *en, *fr;
    };
    const Case cases[] = {
        {utcMs(2027, 3, 15, 9), "Каждый день, 09:00, ещё 5 раз", "Every day, 09:00, 5 times left",
         "Tous les jours, 09:00, encore 5 fois"},
        {utcMs(2027, 3, 17, 9), "Каждый день, 09:00, ещё 3 раза", "Every day, 09:00, 3 times left",
         "Tous les jours, 09:00, encore 3 fois"},
        {utcMs(2027, 3, 19, 9), "Каждый день, 09:00, последний раз", "Every day, 09:00, last time",
         "Tous les jours, 09:00, dernière fois"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ru.recurrenceText(s, c.current), QString::fromUtf8(c.ru));
        EXPECT_EQ(en.recurrenceText(s, c.current), QString::fromUtf8(c.en));
        EXPECT_EQ(fr.recurrenceText(s, c.current), QString::fromUtf8(c.fr));
    }
    // Without the current occurrence, the end as the rule states it.
    EXPECT_EQ(en.recurrenceText(s), QStringLiteral("Every day, 09:00, 5 times"));
    // A card's short form leaves the time to its due line.
    EXPECT_EQ(en.recurrenceShortText(s, utcMs(2027, 3, 16, 9)), QStringLiteral("Every day, 4 times left"));
    EXPECT_EQ(ru.recurrenceShortText(series("FREQ=WEEKLY;BYDAY=MO")), QStringLiteral("Каждый понедельник"));
}

TEST(RecurrenceWords, PreviewToastAndRescheduleTexts)
{
    // Monday 15 March 2027 is the first; now is the Wednesday before.
    const QDateTime now(QDate(2027, 3, 10), QTime(10, 15), QTimeZone::utc());
    const Recurrence monday = series("FREQ=WEEKLY;BYDAY=MO");
    const qint64 first = utcMs(2027, 3, 15, 9);
    EXPECT_EQ(en.recurrencePreview(monday, first, now), QStringLiteral("Every Monday, 09:00 — first: Mon, 15 March"));
    EXPECT_EQ(ru.recurrencePreview(monday, first, now),
              QStringLiteral("Каждый понедельник, 09:00 — первое: пн, 15 марта"));
    EXPECT_EQ(fr.recurrencePreview(monday, first, now),
              QStringLiteral("Tous les lundis, 09:00 — premier : lun., 15 mars"));
    // An hourly series' first occurrence needs its time.
    const Recurrence hourly = series("FREQ=HOURLY;INTERVAL=2", QDate(2027, 3, 10), QTime(12, 15));
    EXPECT_EQ(en.recurrencePreview(hourly, utcMs(2027, 3, 10, 12, 15), now),
              QStringLiteral("Every 2 hours — first: Wed, 10 March, 12:15"));

    const qint64 next = utcMs(2027, 3, 22, 9);
    EXPECT_EQ(en.toastNextOccurrence(next, now), QStringLiteral("Next: Mon, 22 March, 09:00"));
    EXPECT_EQ(ru.toastNextOccurrence(next, now), QStringLiteral("Далее: пн, 22 марта, 09:00"));
    EXPECT_EQ(fr.toastNextOccurrence(next, now), QStringLiteral("Prochain : lun., 22 mars, 09:00"));

    EXPECT_EQ(en.rescheduleNewRule(QStringLiteral("Every Friday, 09:00")),
              QStringLiteral("New repeat: Every Friday, 09:00"));
    EXPECT_EQ(fr.rescheduleThisTimeOnly(QStringLiteral("demain à 10:00")),
              QStringLiteral("demain à 10:00 (cette fois seulement)"));
    EXPECT_EQ(ru.stopRepeating(), QStringLiteral("Больше не повторять"));
    EXPECT_EQ(en.stopRepeating(), QStringLiteral("Stop repeating"));
    EXPECT_EQ(fr.stopRepeating(), QStringLiteral("Ne plus répéter"));
}
