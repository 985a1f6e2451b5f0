#include "server/database_location.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace korvanta::server {

DatabaseLocation DatabaseLocation::parse(const QString &text)
{
    if (text.trimmed().isEmpty())
        throw DatabaseLocationError("--db needs a file path or a postgresql:// URI");
    DatabaseLocation location;
    if (!text.startsWith(u"postgresql://") && !text.startsWith(u"postgres://")) {
        location.path = text;
        return location;
    }

    location.kind = Kind::postgresql;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw DatabaseLocationError("--db: the PostgreSQL URI cannot be read");
    location.host = url.host();
    location.port = url.port(-1);
    location.user = url.userName();
    location.password = url.password();
    location.databaseName = url.path().mid(1);
    QStringList options;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == u"host")
            location.host = value;
        else if (key == u"port")
            location.port = value.toInt();
        else if (key == u"user")
            location.user = value;
        else if (key == u"password")
            location.password = value;
        else if (key == u"dbname")
            location.databaseName = value;
        else
            options << key + u'=' + value;
    }
    location.connectOptions = options.join(u';');
    if (location.databaseName.isEmpty() || location.databaseName.contains(u'/'))
        throw DatabaseLocationError("--db: the PostgreSQL URI names no database (postgresql://user@host/dbname)");
    if (location.port == 0 || location.port > 65535)
        throw DatabaseLocationError("--db: the PostgreSQL port is not a number from 1 to 65535");
    return location;
}

QString DatabaseLocation::defaultSqlitePath()
{
    QString directory = qEnvironmentVariable("STATE_DIRECTORY");
    // systemd may list several state directories, separated by colons.
    directory = directory.section(u':', 0, 0);
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                    + QStringLiteral("/korvanta-sync-server");
    return QDir(directory).filePath(QStringLiteral("sync.db"));
}

QString DatabaseLocation::describe() const
{
    if (kind == Kind::sqlite)
        return QStringLiteral("sqlite:%1").arg(path);
    const QString where = host.isEmpty() ? QStringLiteral("default socket")
                          : port > 0     ? QStringLiteral("%1:%2").arg(host).arg(port)
                                         : host;
    return QStringLiteral("postgresql:%1 on %2").arg(databaseName, where);
}

} // namespace korvanta::server
