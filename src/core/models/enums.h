#pragma once

#include <QMetaEnum>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

// The enumerations stored in the database and exchanged with peers. Each is
// stored and sent by its value name ("scheduled", "cyberMono"); Q_ENUM_NS
// gives us the names and lets QML read the values directly.
namespace korvanta {
Q_NAMESPACE

/// Life-cycle state of a reminder.
enum class ReminderStatus { scheduled, sent, done, cancelled, note };
Q_ENUM_NS(ReminderStatus)

/// Follow the system's light/dark mode, or force one.
enum class AppBrightnessMode { system, light, dark };
Q_ENUM_NS(AppBrightnessMode)

/// The three visual styles of the interface.
enum class AppVisualStyle { classic, editorial, cyberMono };
Q_ENUM_NS(AppVisualStyle)

/// Status indicator choice; stored and carried, shown nowhere yet.
enum class MenuBarDisplay { bell, count, both };
Q_ENUM_NS(MenuBarDisplay)

/// Interface language. The declaration order is the index used by every
/// three-way text choice: ru = 0, en = 1, fr = 2.
enum class AppLang { ru, en, fr };
Q_ENUM_NS(AppLang)

/// The stored value name of an enumeration value ("cyberMono").
template <typename E> QString name(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

/// Diagnostic text form: the enumeration's name, a point and the value name
/// ("ReminderStatus.sent").
template <typename E> QString toDiagnosticString(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().enumName()) + u'.' + name(value);
}

/// The value whose name equals `text` exactly (case-sensitive), trying the
/// values in declaration order; nothing when no name matches.
template <typename E, typename Text> std::optional<E> enumFromName(Text text)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (text == QLatin1StringView(meta.key(i)))
            return static_cast<E>(meta.value(i));
    }
    return std::nullopt;
}

/// ReminderStatus.fromString: any name but the five exact ones (including
/// other letter cases and the empty text) yields `scheduled`.
template <typename E, typename Text>
requires std::is_same_v<E, ReminderStatus> ReminderStatus fromString(Text text)
{
    return enumFromName<ReminderStatus>(text).value_or(ReminderStatus::scheduled);
}

/// Index of a language in every three-way text choice.
constexpr int langIndex(AppLang lang)
{
    return static_cast<int>(lang);
}

/// The Russian, English or French text, by `lang`.
template <typename T> const T &pickByLang(AppLang lang, const T &ru, const T &en, const T &fr)
{
    switch (lang) {
    case AppLang::fr: return fr;
    case AppLang::en: return en;
    case AppLang::ru: break;
    }
    return ru;
}

} // namespace korvanta
