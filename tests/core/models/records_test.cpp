/*
 * Checks the small value types that settings and reminders are built on: enumerations converted to
 * and from text, and AppSettings with its copy function and its test for a usable sync setup.
 * Unknown status text turns into a default instead of an error, and the sync check looks at
 * trimmed values.
 */
#include "models/app_settings.h"
#include "models/enums.h"

#include <gtest/gtest.h>

using namespace korvanta;

TEST(ReminderStatus, FromStringIsExactAndFallsBackToScheduled)
{
    // The last three rows differ from a valid name by a capital, by being null, or by a leading
    // space. They all become `scheduled`, so a misspelt status reads as an active one without any
    // error.
    const std::pair<QString, ReminderStatus> cases[] = {
        {QStringLiteral("scheduled"), ReminderStatus::scheduled},
        {QStringLiteral("sent"), ReminderStatus::sent},
        {QStringLiteral("done"), ReminderStatus::done},
        {QStringLiteral("cancelled"), ReminderStatus::cancelled},
        {QStringLiteral("note"), ReminderStatus::note},
        {QStringLiteral("Sent"), ReminderStatus::scheduled},
        {QString(), ReminderStatus::scheduled},
        {QStringLiteral(" done"), ReminderStatus::scheduled},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(fromString<ReminderStatus>(text), expected) << text.toStdString();
}

TEST(Enumerations, NamesAndDiagnosticText)
{
    // `name` gives the bare enumerator, while the diagnostic form puts the type and a dot before
    // it.
    EXPECT_EQ(name(AppVisualStyle::cyberMono), QStringLiteral("cyberMono"));
    EXPECT_EQ(toDiagnosticString(ReminderStatus::sent), QStringLiteral("ReminderStatus.sent"));
    EXPECT_EQ(toDiagnosticString(AppBrightnessMode::dark), QStringLiteral("AppBrightnessMode.dark"));
    EXPECT_EQ(toDiagnosticString(AppVisualStyle::editorial), QStringLiteral("AppVisualStyle.editorial"));
    EXPECT_EQ(toDiagnosticString(MenuBarDisplay::count), QStringLiteral("MenuBarDisplay.count"));
    EXPECT_EQ(toDiagnosticString(AppLang::fr), QStringLiteral("AppLang.fr"));
    // These positions are fixed: reordering the languages would shift whatever is looked up by
    // this index.
    EXPECT_EQ(langIndex(AppLang::ru), 0);
    EXPECT_EQ(langIndex(AppLang::en), 1);
    EXPECT_EQ(langIndex(AppLang::fr), 2);
}

TEST(AppSettings, CopyWithKeepsUnsetFieldsAndNeverTheSpeechFields)
{
    AppSettings base;
    // Given a value other than the default, so a copy that lost the speech key would show up in
    // both comparisons below.
    base.sttApiKey = QStringLiteral("speech-key");
    EXPECT_EQ(base.copyWith({}), base);

    // Designated initializers must follow the order in which the fields are declared, so a field
    // added to this list has to go in its declared place.
    const AppSettings changed = base.copyWith({.defaultMorningHour = 7, .lang = AppLang::fr, .syncKey = QString()});
    EXPECT_EQ(changed.defaultMorningHour, 7);
    EXPECT_EQ(changed.lang, AppLang::fr);
    EXPECT_EQ(changed.eveningHour, base.eveningHour);
    EXPECT_EQ(changed.sttApiKey, QStringLiteral("speech-key"));
}

TEST(AppSettings, SyncConfiguredNeedsSwitchUrlAndTwentyCharacterKey)
{
    // A setup that passes with a key of exactly the minimum length. Every other case changes one
    // field of it, so a failure points to a single condition.
    const AppSettings on = AppSettings().copyWith(
        {.syncEnabled = true, .syncKey = QString(20, u'k'), .syncServerUrl = QStringLiteral("https://s/sync")});
    struct Case
    {
        const char *what;
        AppSettings settings;
        bool expected;
    };
    // The length is counted after trimming: one space, 18 letters and one space make 20 characters
    // but only 18 that count. A URL of spaces is treated as missing in the same way.
    const Case cases[] = {
        {"all set, 20-character key", on, true},
        {"19-character key", on.copyWith({.syncKey = QString(19, u'k')}), false},
        {"key padded to 20 with spaces", on.copyWith({.syncKey = QStringLiteral(" ") + QString(18, u'k') + u' '}),
         false},
        {"20 spaces", on.copyWith({.syncKey = QString(20, u' ')}), false},
        {"blank URL", on.copyWith({.syncServerUrl = QStringLiteral("  ")}), false},
        {"switched off", on.copyWith({.syncEnabled = false}), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.settings.syncConfigured(), c.expected) << c.what;
}
