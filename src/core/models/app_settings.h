#pragma once

#include "models/enums.h"

#include <QString>

#include <optional>

namespace korvanta {

/// Fields that `AppSettings::copyWith` may change; an unset field keeps the
/// receiver's value. The speech-to-text fields are deliberately absent.
struct AppSettingsChanges
{
    std::optional<bool> autoCheckUpdates;
    std::optional<AppBrightnessMode> brightnessMode;
    std::optional<bool> composerHintSeen;
    std::optional<int> defaultMorningHour;
    std::optional<int> defaultNoTimeMinutes;
    std::optional<int> eveningHour;
    std::optional<AppLang> lang;
    std::optional<MenuBarDisplay> menuBarDisplay;
    std::optional<bool> persistentNags;
    std::optional<bool> soundEnabled;
    std::optional<bool> syncEnabled;
    std::optional<QString> syncKey;
    std::optional<QString> syncServerUrl;
    std::optional<bool> uiSoundsEnabled;
    std::optional<AppVisualStyle> visualStyle;
    std::optional<bool> loginStartOffered;
};

/// The complete set of user settings. Built by the settings store and by
/// copying; the defaults here are the values of a key that is not stored.
struct AppSettings
{
    AppLang lang = AppLang::ru;
    AppBrightnessMode brightnessMode = AppBrightnessMode::system;
    AppVisualStyle visualStyle = AppVisualStyle::classic;
    MenuBarDisplay menuBarDisplay = MenuBarDisplay::both;
    bool composerHintSeen = false;
    int defaultMorningHour = 9;
    int eveningHour = 19;
    int defaultNoTimeMinutes = 15;
    bool persistentNags = true;
    bool soundEnabled = true;
    bool uiSoundsEnabled = true;
    QString sttBaseUrl = defaultSttBaseUrl();
    QString sttModel = QStringLiteral("whisper-1");
    QString sttApiKey;
    bool syncEnabled = false;
    QString syncServerUrl = defaultSyncServerUrl();
    QString syncKey;
    bool autoCheckUpdates = true;
    /// The first start has turned the start at login on (or found it on).
    /// It happens once: a user who turns it off later is never overruled.
    bool loginStartOffered = false;

    /// A copy with the given fields replaced; nothing is validated or clamped.
    [[nodiscard]] AppSettings copyWith(const AppSettingsChanges &changes) const;

    /// Sync is on, a server URL is set and the key has at least 20 characters
    /// (both taken without surrounding white space).
    [[nodiscard]] bool syncConfigured() const;

    bool operator==(const AppSettings &) const = default;

    static QString defaultSyncServerUrl();
    static QString defaultSttBaseUrl();

    /// The values the settings dialog offers, the only ones a person may
    /// set elsewhere (a stored value outside them still reads as it is).
    static const QList<int> &morningHourChoices();  ///< 6 … 11
    static const QList<int> &eveningHourChoices();  ///< 17 … 22
    static const QList<int> &noTimeMinuteChoices(); ///< 5, 10, 15, 30, 60
};

} // namespace korvanta
