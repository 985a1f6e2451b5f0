#include "models/app_settings.h"

#include "korvanta/build_config.h"

namespace korvanta {

AppSettings AppSettings::copyWith(const AppSettingsChanges &c) const
{
    AppSettings s = *this;
    s.autoCheckUpdates = c.autoCheckUpdates.value_or(autoCheckUpdates);
    s.brightnessMode = c.brightnessMode.value_or(brightnessMode);
    s.composerHintSeen = c.composerHintSeen.value_or(composerHintSeen);
    s.defaultMorningHour = c.defaultMorningHour.value_or(defaultMorningHour);
    s.defaultNoTimeMinutes = c.defaultNoTimeMinutes.value_or(defaultNoTimeMinutes);
    s.eveningHour = c.eveningHour.value_or(eveningHour);
    s.lang = c.lang.value_or(lang);
    s.menuBarDisplay = c.menuBarDisplay.value_or(menuBarDisplay);
    s.persistentNags = c.persistentNags.value_or(persistentNags);
    s.soundEnabled = c.soundEnabled.value_or(soundEnabled);
    s.syncEnabled = c.syncEnabled.value_or(syncEnabled);
    s.syncKey = c.syncKey.value_or(syncKey);
    s.syncServerUrl = c.syncServerUrl.value_or(syncServerUrl);
    s.uiSoundsEnabled = c.uiSoundsEnabled.value_or(uiSoundsEnabled);
    s.visualStyle = c.visualStyle.value_or(visualStyle);
    s.loginStartOffered = c.loginStartOffered.value_or(loginStartOffered);
    return s;
}

bool AppSettings::syncConfigured() const
{
    return syncEnabled && !syncServerUrl.trimmed().isEmpty() && syncKey.trimmed().size() >= 20;
}

QString AppSettings::defaultSyncServerUrl()
{
    return QString::fromUtf8(build::defaultSyncServerUrl);
}

QString AppSettings::defaultSttBaseUrl()
{
    return QString::fromUtf8(build::sttBaseUrl);
}

const QList<int> &AppSettings::morningHourChoices()
{
    static const QList<int> values{6, 7, 8, 9, 10, 11};
    return values;
}

const QList<int> &AppSettings::eveningHourChoices()
{
    static const QList<int> values{17, 18, 19, 20, 21, 22};
    return values;
}

const QList<int> &AppSettings::noTimeMinuteChoices()
{
    static const QList<int> values{5, 10, 15, 30, 60};
    return values;
}

} // namespace korvanta
