/*
 * Picks and prepares the folder that holds the store, trying the data location first and a folder
 * under the home directory second.
 */
#include "desktop/support_directory.h"

#include "store/owner_only_files.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace korvanta {

QString getSupportDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty()) {
        const QString dir = QDir(base).filePath(QStringLiteral("korvanta"));
        // A failure here is not reported: control drops to the home folder below, and the default
        // database path moves with it.
        if (makeOwnerOnlyDirectory(dir, true))
            return dir;
    }
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        home = QDir::currentPath();
    const QString dir = QDir(home).filePath(QStringLiteral(".korvanta"));
    if (!makeOwnerOnlyDirectory(dir, true))
        throw std::runtime_error(QStringLiteral("cannot create the support directory %1").arg(dir).toStdString());
    return dir;
}

QString defaultDatabasePath()
{
    return QDir(getSupportDirectory()).filePath(QStringLiteral("korvanta.db"));
}

} // namespace korvanta
