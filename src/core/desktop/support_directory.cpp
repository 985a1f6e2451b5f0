#include "desktop/support_directory.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace korvanta {

QString getSupportDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty()) {
        const QString dir = QDir(base).filePath(QStringLiteral("korvanta"));
        if (QDir().mkpath(dir))
            return dir;
    }
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        home = QDir::currentPath();
    const QString dir = QDir(home).filePath(QStringLiteral(".korvanta"));
    if (!QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("cannot create the support directory %1").arg(dir).toStdString());
    return dir;
}

QString defaultDatabasePath()
{
    return QDir(getSupportDirectory()).filePath(QStringLiteral("korvanta.db"));
}

} // namespace korvanta
