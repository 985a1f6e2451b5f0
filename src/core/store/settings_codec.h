#pragma once

#include "models/app_settings.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace korvanta {

/// The `settings` table's rows ↔ AppSettings. Every value is text.
namespace settings_codec {

inline const QString syncKeyName = QStringLiteral("sync_key");
inline const QString sttApiKeyName = QStringLiteral("stt_api_key");

/// The old local sync server, as written with the numeric loopback address
/// and with the loopback host name.
inline const QString legacySyncUrlNumeric = QStringLiteral("http://127.0.0.1:3099");
inline const QString legacySyncUrlHostName = QStringLiteral("http://localhost:3099");

/// The 18 keys, in the order they are written.
const QStringList &keys();

/// The stored rows for `settings`, in key order. The two secrets are stored
/// as the empty text: their values belong in the credential store.
QList<std::pair<QString, QString>> encode(const AppSettings &settings);

/// The read rules: missing or unparsable values take their defaults, `lang`
/// the fallback (else ru). The secrets are taken as given.
AppSettings decode(const QMap<QString, QString> &values, std::optional<AppLang> fallbackLang, const QString &syncKey,
                   const QString &sttApiKey);

/// Checks a value typed by a person for `key` and gives its stored form
/// ("true" → "1" for flags); nothing when the key is unknown or the value is
/// not one the settings dialog would offer: an hour or a number of minutes
/// outside its choices, a server address that is not http(s) with a host.
/// Values already stored keep their read rules (see decode).
std::optional<QString> normalizeInput(const QString &key, const QString &value);

/// What normalizeInput accepts for `key`, as a person reads it ("6 to 11",
/// "5, 10, 15, 30 or 60"); empty for an unknown key.
QString allowedInput(const QString &key);

/// An absolute http:// or https:// address with a host.
bool isHttpUrl(const QString &text);

} // namespace settings_codec
} // namespace korvanta
