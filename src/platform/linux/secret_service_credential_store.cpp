#include "platform/linux/secret_service_credential_store.h"

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSecrets, "korvanta.secrets")

namespace korvanta {

namespace {

const SecretSchema *korvantaSchema()
{
    static const SecretSchema schema = {
        "app.korvanta.Credential",
        SECRET_SCHEMA_NONE,
        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

} // namespace

std::optional<QString> SecretServiceCredentialStore::read(const QString &name)
{
    GError *error = nullptr;
    const QByteArray key = name.toUtf8();
    gchar *secret = secret_password_lookup_sync(korvantaSchema(), nullptr, &error, "name", key.constData(), nullptr);
    if (serviceMissing(error)) {
        logMissingOnce(error);
        g_error_free(error);
        return std::nullopt;
    }
    if (error)
        raise(error, "read", name);
    if (!secret)
        return std::nullopt;
    const QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

void SecretServiceCredentialStore::write(const QString &name, const QString &secret)
{
    GError *error = nullptr;
    const QByteArray key = name.toUtf8();
    const QByteArray label = QStringLiteral("Korvanta %1").arg(name).toUtf8();
    const QByteArray value = secret.toUtf8();
    const gboolean stored =
        secret_password_store_sync(korvantaSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(),
                                   nullptr, &error, "name", key.constData(), nullptr);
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

void SecretServiceCredentialStore::remove(const QString &name)
{
    GError *error = nullptr;
    const QByteArray key = name.toUtf8();
    secret_password_clear_sync(korvantaSchema(), nullptr, &error, "name", key.constData(), nullptr);
    if (serviceMissing(error)) {
        // Nothing can have been stored where there is no service.
        g_error_free(error);
        return;
    }
    if (error)
        raise(error, "remove", name);
}

} // namespace korvanta
