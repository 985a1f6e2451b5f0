#include "update/installation_kind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace korvanta {

InstallationKind installationKindOf(const QString &programDirectory)
{
    const QFileInfo marker(
        QDir(programDirectory).filePath(QStringLiteral("data/") + QLatin1String(packagedMarkerFileName)));
    return marker.exists() ? InstallationKind::packaged : InstallationKind::portable;
}

bool isBuildFolder(const QString &programDirectory)
{
    return QFileInfo::exists(QDir(programDirectory).filePath(QStringLiteral("cmake_install.cmake")));
}

InstallationKind runningInstallationKind()
{
    return installationKindOf(QCoreApplication::applicationDirPath());
}

} // namespace korvanta
