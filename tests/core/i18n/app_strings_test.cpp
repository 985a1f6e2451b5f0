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
