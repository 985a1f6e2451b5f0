#include "desktop/private_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace korvanta {

std::optional<QString> ensurePrivateDirectory(const QString &path)
{
    const QString folder = QFileInfo(path).absoluteFilePath();
    QDir().mkpath(QFileInfo(folder).path());
    // Made owner-only from the first moment; when it already exists this
    // fails and the checks below judge what is there.
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#ifdef Q_OS_UNIX
    // lstat, not stat: a symbolic link planted in the folder's place would
    // send every later write wherever it points.
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(folder);
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users (mode %2)")
            .arg(folder)
            .arg(info.st_mode & 07777, 4, 8, QChar(u'0'));
#else
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("cannot create %1").arg(folder);
#endif
    return std::nullopt;
}

} // namespace korvanta
