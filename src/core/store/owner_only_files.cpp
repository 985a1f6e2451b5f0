#include "store/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(storeFilesLog, "korvanta.store")

namespace korvanta {

namespace {

constexpr QFile::Permissions ownerBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions groupAndOtherBits =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

} // namespace

bool makeOwnerOnlyDirectory(const QString &path, bool tightenExisting)
{
    const QString folder = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(folder).isDir()) {
        if (tightenExisting)
            restrictToOwner(folder);
        return true;
    }
    QDir().mkpath(QFileInfo(folder).path());
    // Private from the first moment rather than tightened after.
    if (QDir().mkdir(folder, ownerBits))
        return true;
    return QFileInfo(folder).isDir();
}

void restrictToOwner(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    if (!info.permissions().testAnyFlags(groupAndOtherBits))
        return;
    // Only the owner's bits are kept: the "user" flags Qt also reports
    // describe whoever runs the program, not the file.
    if (!QFile::setPermissions(path, info.permissions() & ownerBits))
        qCWarning(storeFilesLog).noquote() << QStringLiteral("Cannot keep %1 to its owner alone").arg(path);
}

} // namespace korvanta
