#include "platform/linux/secret_service_credential_store.h"

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSecrets, "korvanta.secrets")

namespace korvanta {

namespace {

const SecretSchema *korvantaSchema()
{
    static const SecretSchema schema = {"app.korvanta.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"store", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

/// Turns a GError into CredentialStoreError; the message names the entry and
/// the service's reason, never the secret.
[[noreturn]] void raise(GError *error, const char *operation, const QString &name)
{
    const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    throw CredentialStoreError(QStringLiteral("credential store %1 of %2 failed: %3")
                                   .arg(QLatin1String(operation), name, reason)
                                   .toStdString());
}

/// The Secret Service (or the session bus it lives on) is not there at all,
/// as opposed to refusing or failing a request.
bool serviceMissing(const GError *error)
{
    return error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR);
}

void logMissingOnce(const GError *error)
{
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qCWarning(lcSecrets).noquote() << QStringLiteral("No Secret Service on this session; secrets read as empty: %1")
                                          .arg(QString::fromUtf8(error->message));
}

/// The file that leads to the same store whichever way it is named.
QString sameStore(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString legacyStore, bool logMissingService)
    : _legacyStore(std::move(legacyStore)), _logMissingService(logMissingService)
{}

std::optional<QString> SecretServiceCredentialStore::read(const QString &store, const QString &name)
{
    GError *error = nullptr;
    const QByteArray key = name.toUtf8();
    const QByteArray owner = store.toUtf8();
    gchar *secret = secret_password_lookup_sync(korvantaSchema(), nullptr, &error, "name", key.constData(), "store",
                                                owner.constData(), nullptr);
    if (serviceMissing(error)) {
        if (_logMissingService)
            logMissingOnce(error);
        g_error_free(error);
        return std::nullopt;
    }
    if (error)
        raise(error, "read", name);
    if (!secret) {
        if (!_legacyStore.isEmpty() && sameStore(store) == sameStore(_legacyStore))
            return _adoptLegacy(store, name);
        return std::nullopt;
    }
    const QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

std::optional<QString> SecretServiceCredentialStore::_adoptLegacy(const QString &store, const QString &name)
{
    GError *error = nullptr;
    const QByteArray key = name.toUtf8();
    GHashTable *attributes = secret_attributes_build(korvantaSchema(), "name", key.constData(), nullptr);
    GList *items = secret_service_search_sync(
        nullptr, korvantaSchema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    g_hash_table_unref(attributes);
    if (error)
        raise(error, "read", name);
    std::optional<QString> adopted;
    for (GList *entry = items; entry; entry = entry->next) {
        auto *item = static_cast<SecretItem *>(entry->data);
        GHashTable *found = secret_item_get_attributes(item);
        // Items of this version name their store; only the old ones do not.
        const bool scoped = g_hash_table_contains(found, "store");
        g_hash_table_unref(found);
        if (scoped || adopted)
            continue;
        SecretValue *value = secret_item_get_secret(item);
        if (!value)
            continue;
        adopted = QString::fromUtf8(secret_value_get_text(value));
        secret_value_unref(value);
        write(store, name, *adopted);
        GError *deleteError = nullptr;
        if (!secret_item_delete_sync(item, nullptr, &deleteError) && deleteError) {
            qCWarning(lcSecrets).noquote() << QStringLiteral("The old entry of %1 could not be deleted: %2")
                                                  .arg(name, QString::fromUtf8(deleteError->message));
            g_error_free(deleteError);
        }
    }
    g_list_free_full(items, g_object_unref);
    return adopted;
}

void SecretServiceCredentialStore::write(const QString &store, const QString &name, const QString &secret)
{
    GError *error = nullptr;
    const QByteArray key = name.toUtf8();
    const QByteArray owner = store.toUtf8();
    const QByteArray label = QStringLiteral("Korvanta %1 (%2)").arg(name, store).toUtf8();
    const QByteArray value = secret.toUtf8();
    const gboolean stored =
        secret_password_store_sync(korvantaSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(),
                                   nullptr, &error, "name", key.constData(), "store", owner.constData(), nullptr);
    if (serviceMissing(error)) {
        g_error_free(error);
        throw CredentialStoreUnavailable(
            QStringLiteral("cannot store %1: no Secret Service is running on this session (start GNOME Keyring or "
                           "another Secret Service provider)")
                .arg(name)
                .toStdString());
    }
    if (error || !stored)
        raise(error, "write", name);
}

void SecretServiceCredentialStore::remove(const QString &store, const QString &name)
{
    GError *error = nullptr;
    const QByteArray key = name.toUtf8();
    const QByteArray owner = store.toUtf8();
    secret_password_clear_sync(korvantaSchema(), nullptr, &error, "name", key.constData(), "store", owner.constData(),
                               nullptr);
    if (serviceMissing(error)) {
        // Nothing can have been stored where there is no service.
        g_error_free(error);
        return;
    }
    if (error)
        raise(error, "remove", name);
}

} // namespace korvanta
