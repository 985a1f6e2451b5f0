// korvanta-cli sync key generate: a headless machine's way to the key the
// settings dialog makes, stored where the program keeps it.
#include "cli.h"

#include "sync/sync_service.h"

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#endif

namespace korvanta::cli {

namespace {

[[maybe_unused]] const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

/// What this session lacks for a secret to be stored, in words a user can
/// act on: no session bus at all, or a bus without a Secret Service.
QString missingSecretService()
{
#ifndef Q_OS_LINUX
    // The Windows Credential Manager is always there; a refusal says why itself.
    return QStringLiteral("the Windows Credential Manager did not keep it");
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        return QStringLiteral("this session has no D-Bus session bus (%1), and the Secret Service lives on one: run "
                              "the command inside the desktop session, or start one with dbus-run-session")
            .arg(address.isEmpty() ? QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set")
                                   : QStringLiteral("nothing answers at %1").arg(address));
    }
    return QStringLiteral("the session bus has no Secret Service (%1) running or able to start: install and "
                          "start one, such as GNOME Keyring (gnome-keyring-daemon --start --components=secrets) "
                          "or KeePassXC with its Secret Service integration")
        .arg(secretServiceName);
#endif
}

} // namespace

int runSyncKey(CliContext &context)
{
    QStringList arguments = context.arguments();
    arguments.removeFirst(); // "key"
    const bool replace = takeFlag(arguments, QStringLiteral("--replace"));
    if (arguments != QStringList{QStringLiteral("generate")})
        throw UsageError("sync key takes: generate [--replace]");

    context.readsSecrets();
    ReminderDatabase &db = context.database();
    const AppSettings current = context.settings();
    // The settings dialog asks before it replaces a key; here the flag is
    // the answer.
    if (!current.syncKey.trimmed().isEmpty() && !replace) {
        context.err() << "korvanta-cli: a sync key is already set. A new one stops sync on this device until you "
                         "send /sync <new key> to the bot (devices using the old key keep working); "
                         "sync key generate --replace makes it.\n";
        return exitFailed;
    }

    const QString key = generateSyncKey();
    // The key is stored on its own first: where it cannot be kept, nothing
    // else changes either (sync is not switched on without a key).
    try {
        db.saveSettings(current.copyWith({.syncKey = key}));
    } catch (const CredentialStoreUnavailable &) {
        context.err() << "korvanta-cli: no sync key was made: it could not be stored, since " << missingSecretService()
                      << ". Nothing was changed.\n";
        return exitFailed;
    }
    db.saveSettings(db.getSettings(current.lang).copyWith({.syncEnabled = true}));

    // Printed this once; `settings` shows only that a key is set.
    if (context.json()) {
        context.out() << "{\"sync_key\":" << jsonText(key) << ",\"sync_enabled\":true}\n";
    } else {
        context.out() << key << '\n';
        context.err() << "Sync is on with this new key, kept in the Secret Service. Send the bot /sync <key> in a "
                         "private chat to link it; the key is not shown again.\n";
    }
    return exitOk;
}

} // namespace korvanta::cli
