#include "server/server_config.h"

#include "server/database_location.h"

#include <QFile>
#include <QSet>

#include <optional>

namespace korvanta::server {

namespace {

[[noreturn]] void fail(const QString &path, int line, const QString &reason)
{
    const QString where = line > 0 ? QStringLiteral("%1:%2").arg(path).arg(line) : path;
    throw ServerConfigError(QStringLiteral("%1: %2").arg(where, reason).toStdString());
}

const QCommandLineOption *findOption(const QList<QCommandLineOption> &options, const QString &key)
{
    for (const QCommandLineOption &option : options) {
        if (option.names().contains(key) && key.size() > 1)
            return &option;
    }
    return nullptr;
}

std::optional<bool> readSwitch(const QString &value)
{
    const QString lower = value.toLower();
    if (lower == u"yes" || lower == u"true" || lower == u"on" || lower == u"1")
        return true;
    if (lower == u"no" || lower == u"false" || lower == u"off" || lower == u"0")
        return false;
    return std::nullopt;
}

} // namespace

QStringList ServerConfig::readArguments(const QString &path, const QList<QCommandLineOption> &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    // The service's group may read it (root:korvanta-sync, 640); every user
    // of the machine may not.
    const bool everyoneMayRead = file.permissions() & QFileDevice::ReadOther;

    QStringList arguments;
    QSet<QString> seen;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            fail(path, number, QStringLiteral("not a \"key = value\" line"));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        const QCommandLineOption *option = findOption(options, key);
        if (!option)
            fail(path, number, QStringLiteral("unknown key \"%1\"").arg(key));
        if (seen.contains(key))
            fail(path, number, QStringLiteral("\"%1\" is set twice").arg(key));
        seen.insert(key);
        if (value.isEmpty())
            fail(path, number, QStringLiteral("\"%1\" has no value").arg(key));

        if (option->valueName().isEmpty()) {
            const std::optional<bool> on = readSwitch(value);
            if (!on)
                fail(path, number, QStringLiteral("\"%1\" takes yes or no").arg(key));
            if (*on)
                arguments << QStringLiteral("--") + key;
            continue;
        }
        // A password in a file every user of the machine may read is no
        // longer a secret.
        if (key == u"db" && everyoneMayRead) {
            try {
                if (!DatabaseLocation::parse(value).password.isEmpty())
                    fail(path, number,
                         QStringLiteral("the db URI holds a password and every user may read this file; keep the "
                                        "password in the service user's ~/.pgpass, or make the file "
                                        "root:korvanta-sync 640"));
            } catch (const DatabaseLocationError &) {
                // The command line reports an unusable value as it would its own.
            }
        }
        arguments << QStringLiteral("--%1=%2").arg(key, value);
    }
    return arguments;
}

} // namespace korvanta::server
