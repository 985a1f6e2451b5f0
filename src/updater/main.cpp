// KorvantaUpdater WORK_DIRECTORY: started by the program from its copy in the
// work directory of an update; replaces the installation and restarts it.
#include "platform/platform_file_system.h"
#include "update/installed_version.h"
#include "updater/updater.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KorvantaUpdater"));
    QCoreApplication::setApplicationVersion(korvanta::builtVersionText());
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: KorvantaUpdater WORK_DIRECTORY\n", stderr);
        return 2;
    }
    korvanta::updater::Updater updater(arguments.at(1), korvanta::updater::UpdaterLimits::fromEnvironment(),
                                       korvanta::platformFileSystem());
    return updater.run();
}
