#include "store/settings_codec.h"

#include <QRegularExpression>
#include <QUrl>

namespace korvanta::settings_codec {

namespace {

enum class Kind { text, url, integer, flag, hintFlag, lang, brightness, style, menuBar };

struct KeyKind
{
    QString key;
    Kind kind;
};

const QList<KeyKind> &table()
{
    static const QList<KeyKind> rows = {
        {QStringLiteral("lang"), Kind::lang},
        {QStringLiteral("brightness_mode"), Kind::brightness},
        {QStringLiteral("visual_style"), Kind::style},
        {QStringLiteral("menu_bar_display"), Kind::menuBar},
        {QStringLiteral("composer_hint_seen"), Kind::hintFlag},
        {QStringLiteral("default_morning_hour"), Kind::integer},
        {QStringLiteral("evening_hour"), Kind::integer},
        {QStringLiteral("default_no_time_minutes"), Kind::integer},
        {QStringLiteral("persistent_nags"), Kind::flag},
        {QStringLiteral("sound_enabled"), Kind::flag},
        {QStringLiteral("ui_sounds_enabled"), Kind::flag},
        {QStringLiteral("stt_base_url"), Kind::url},
        {QStringLiteral("stt_model"), Kind::text},
        {sttApiKeyName, Kind::text},
        {QStringLiteral("sync_enabled"), Kind::flag},
        {QStringLiteral("sync_server_url"), Kind::url},
        {syncKeyName, Kind::text},
        {QStringLiteral("auto_check_updates"), Kind::flag},
        {QStringLiteral("login_start_offered"), Kind::flag},
    };
    return rows;
}

std::optional<int> parseInt(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

int readInt(const QMap<QString, QString> &values, const QString &key, int fallback)
{
    const auto it = values.find(key);
    return it == values.end() ? fallback : parseInt(*it).value_or(fallback);
}

/// Flags are written "1"/"0"; "true" is read too, as older releases wrote it.
bool readFlag(const QMap<QString, QString> &values, const QString &key, bool fallback)
{
    const auto it = values.find(key);
    if (it == values.end())
        return fallback;
    return *it == u"1" || *it == u"true";
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

const QStringList &keys()
{
    static const QStringList names = [] {
        QStringList list;
        for (const KeyKind &row : table())
            list << row.key;
        return list;
    }();
    return names;
}

QList<std::pair<QString, QString>> encode(const AppSettings &s)
{
    const QString values[] = {
        name(s.lang),
        name(s.brightnessMode),
        name(s.visualStyle),
        name(s.menuBarDisplay),
        s.composerHintSeen ? QStringLiteral("true") : QStringLiteral("false"),
        QString::number(s.defaultMorningHour),
        QString::number(s.eveningHour),
        QString::number(s.defaultNoTimeMinutes),
        flag(s.persistentNags),
        flag(s.soundEnabled),
        flag(s.uiSoundsEnabled),
        s.sttBaseUrl,
        s.sttModel,
        QString(),
        flag(s.syncEnabled),
        s.syncServerUrl,
        QString(),
        flag(s.autoCheckUpdates),
        flag(s.loginStartOffered),
    };
    QList<std::pair<QString, QString>> pairs;
    for (qsizetype i = 0; i < keys().size(); ++i)
        pairs.append({keys().at(i), values[i]});
    return pairs;
}

AppSettings decode(const QMap<QString, QString> &values, std::optional<AppLang> fallbackLang, const QString &syncKey,
                   const QString &sttApiKey)
{
    AppSettings s;
    s.lang = enumFromName<AppLang>(values.value(QStringLiteral("lang"))).value_or(fallbackLang.value_or(AppLang::ru));
    const QString brightness = values.value(QStringLiteral("brightness_mode"));
    s.brightnessMode = brightness == u"light"  ? AppBrightnessMode::light
                       : brightness == u"dark" ? AppBrightnessMode::dark
                                               : AppBrightnessMode::system;
    const QString style = values.value(QStringLiteral("visual_style"));
    s.visualStyle = style == u"editorial"   ? AppVisualStyle::editorial
                    : style == u"cyberMono" ? AppVisualStyle::cyberMono
                                            : AppVisualStyle::classic;
    s.menuBarDisplay =
        enumFromName<MenuBarDisplay>(values.value(QStringLiteral("menu_bar_display"))).value_or(MenuBarDisplay::both);
    s.composerHintSeen = values.value(QStringLiteral("composer_hint_seen")) == u"true";
    s.defaultMorningHour = readInt(values, QStringLiteral("default_morning_hour"), 9);
    s.eveningHour = readInt(values, QStringLiteral("evening_hour"), 19);
    s.defaultNoTimeMinutes = readInt(values, QStringLiteral("default_no_time_minutes"), 15);
    s.persistentNags = readFlag(values, QStringLiteral("persistent_nags"), true);
    s.soundEnabled = readFlag(values, QStringLiteral("sound_enabled"), true);
    s.uiSoundsEnabled = readFlag(values, QStringLiteral("ui_sounds_enabled"), true);
    s.sttBaseUrl = values.value(QStringLiteral("stt_base_url"), AppSettings::defaultSttBaseUrl());
    s.sttModel = values.value(QStringLiteral("stt_model"), QStringLiteral("whisper-1"));
    s.sttApiKey = sttApiKey;
    s.syncEnabled = readFlag(values, QStringLiteral("sync_enabled"), false);
    s.syncServerUrl = values.value(QStringLiteral("sync_server_url"), AppSettings::defaultSyncServerUrl());
    // Users of the old local server who never turned sync on see the new default.
    if (!s.syncEnabled && s.syncServerUrl == legacySyncUrlNumeric)
        s.syncServerUrl = AppSettings::defaultSyncServerUrl();
    s.syncKey = syncKey;
    s.autoCheckUpdates = readFlag(values, QStringLiteral("auto_check_updates"), true);
    s.loginStartOffered = readFlag(values, QStringLiteral("login_start_offered"), false);
    return s;
}

namespace {

const KeyKind *rowOf(const QString &key)
{
    const auto row = std::find_if(table().begin(), table().end(), [&key](const KeyKind &r) { return r.key == key; });
    return row == table().end() ? nullptr : &*row;
}

/// The values a person may give an integer setting: what the dialog offers.
const QList<int> &choicesOf(const QString &key)
{
    if (key == u"default_morning_hour")
        return AppSettings::morningHourChoices();
    if (key == u"evening_hour")
        return AppSettings::eveningHourChoices();
    return AppSettings::noTimeMinuteChoices();
}

/// `choices` as a person reads them: a run of whole numbers as "6 to 11".
QString describeChoices(const QList<int> &choices)
{
    if (choices.last() - choices.first() == choices.size() - 1)
        return QStringLiteral("%1 to %2").arg(choices.first()).arg(choices.last());
    QStringList texts;
    for (const int choice : choices)
        texts << QString::number(choice);
    const QString last = texts.takeLast();
    return texts.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace

bool isHttpUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"http" || url.scheme() == u"https");
}

QString allowedInput(const QString &key)
{
    const KeyKind *row = rowOf(key);
    if (!row)
        return {};
    switch (row->kind) {
    case Kind::text: return QStringLiteral("any text");
    case Kind::url: return QStringLiteral("an http:// or https:// address");
    case Kind::integer: return describeChoices(choicesOf(key));
    case Kind::flag:
    case Kind::hintFlag: return QStringLiteral("1, 0, true or false");
    case Kind::lang: return QStringLiteral("ru, en or fr");
    case Kind::brightness: return QStringLiteral("system, light or dark");
    case Kind::style: return QStringLiteral("classic, editorial or cyberMono");
    case Kind::menuBar: return QStringLiteral("bell, count or both");
    }
    return {};
}

std::optional<QString> normalizeInput(const QString &key, const QString &value)
{
    const KeyKind *row = rowOf(key);
    if (!row)
        return std::nullopt;
    const auto accepted = [&value](bool ok) { return ok ? std::optional(value) : std::nullopt; };
    switch (row->kind) {
    case Kind::text: return value;
    case Kind::url: return accepted(isHttpUrl(value));
    case Kind::integer:
        if (const std::optional<int> number = parseInt(value); number && choicesOf(key).contains(*number))
            return QString::number(*number);
        return std::nullopt;
    case Kind::flag:
    case Kind::hintFlag: {
        std::optional<bool> on;
        if (value == u"1" || value == u"true")
            on = true;
        else if (value == u"0" || value == u"false")
            on = false;
        if (!on)
            return std::nullopt;
        if (row->kind == Kind::hintFlag)
            return *on ? QStringLiteral("true") : QStringLiteral("false");
        return flag(*on);
    }
    case Kind::lang: return accepted(enumFromName<AppLang>(value).has_value());
    case Kind::brightness: return accepted(enumFromName<AppBrightnessMode>(value).has_value());
    case Kind::style: return accepted(enumFromName<AppVisualStyle>(value).has_value());
    case Kind::menuBar: return accepted(enumFromName<MenuBarDisplay>(value).has_value());
    }
    return std::nullopt;
}

} // namespace korvanta::settings_codec
