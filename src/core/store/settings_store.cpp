// The settings table: one text value per key, turned into AppSettings and back.
#include "store/reminder_database.h"

#include "store/internal/connection.h"
#include "store/settings_codec.h"

#include <QSet>

namespace korvanta {

using settings_codec::sttApiKeyName;
using settings_codec::syncKeyName;

AppSettings ReminderDatabase::getSettings(std::optional<AppLang> fallbackLang, Secrets secrets)
try {
    QMap<QString, QString> values;
    {
        SQLite::Statement select(*_db, "SELECT key, value FROM settings");
        while (select.executeStep())
            values.insert(QString::fromUtf8(select.getColumn(0).getText()),
                          QString::fromUtf8(select.getColumn(1).getText()));
    }
    // A secret lives in the credential store; a plain value left in the table
    // by an older release is the fallback until the next save moves it.
    const auto secret = [&](const QString &key) {
        if (secrets == Secrets::leftOut)
            return QString();
        if (std::optional<QString> stored = _credentials->read(_credentialScope, key))
            return *stored;
        return values.value(key);
    };
    return settings_codec::decode(values, fallbackLang, secret(syncKeyName), secret(sttApiKeyName));
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

bool ReminderDatabase::hasPlainSecrets()
try {
    SQLite::Statement select(*_db, "SELECT 1 FROM settings WHERE key IN (?, ?) AND value <> '' LIMIT 1");
    select.bind(1, syncKeyName.toStdString());
    select.bind(2, sttApiKeyName.toStdString());
    return select.executeStep();
} catch (const SQLite::Exception &error) {
    throw storeError(error);
}

void ReminderDatabase::saveSettings(const AppSettings &s)
{
    const AppSettings current = getSettings();

    // Secrets first, so that a credential store failure fails the save before
    // the table gives up a plain key an older release left there; a failed
    // table write puts the previous secrets back. A session without any
    // credential store only loses the secret it cannot keep: the rest of the
    // save goes through and the secret's own row stays as it was.
    const std::pair<QString, QString> secrets[] = {{syncKeyName, s.syncKey}, {sttApiKeyName, s.sttApiKey}};
    QList<std::pair<QString, std::optional<QString>>> previous;
    QSet<QString> notStored;
    std::optional<CredentialStoreUnavailable> unavailable;
    const auto storeSecret = [this](const QString &key, const std::optional<QString> &value) {
        if (!value || value->isEmpty())
            _credentials->remove(_credentialScope, key);
        else
            _credentials->write(_credentialScope, key, *value);
    };
    for (const auto &[key, value] : secrets) {
        previous.append({key, _credentials->read(_credentialScope, key)});
        try {
            storeSecret(key, value);
        } catch (const CredentialStoreUnavailable &error) {
            notStored.insert(key);
            // A secret left as it was (a plain key an older release kept in
            // the table) is not lost by staying there.
            const QString &kept = key == syncKeyName ? current.syncKey : current.sttApiKey;
            if (value != kept)
                unavailable.emplace(error);
        }
    }
    const QString savedKey = notStored.contains(syncKeyName) ? current.syncKey : s.syncKey;
    const bool endpointChanged =
        current.syncServerUrl.trimmed() != s.syncServerUrl.trimmed() || current.syncKey.trimmed() != savedKey.trimmed();

    try {
        _transaction([&] {
            for (const auto &[key, value] : settings_codec::encode(s)) {
                if (notStored.contains(key))
                    continue;
                _exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                      {key, value});
            }
            if (endpointChanged)
                _resetSyncCursorAndMarkDirty();
        });
    } catch (...) {
        for (const auto &[key, value] : previous) {
            try {
                if (!notStored.contains(key))
                    storeSecret(key, value);
            } catch (...) {
                // The table error is the one the caller must see.
            }
        }
        throw;
    }
    if (unavailable)
        throw *unavailable;
}

} // namespace korvanta
