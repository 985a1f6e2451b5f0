#include "update/file_system.h"

#include "update/update_exception.h"

#include <QDirIterator>
#include <QFile>

namespace korvanta {

void FileSystem::writeFlushed(const QString &path, const QByteArray &bytes) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw UpdateFileError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw UpdateFileError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    flushFile(path);
}

void FileSystem::writeMarker(const QString &path, const QByteArray &bytes) const
{
    const QString part = path + QStringLiteral(".part");
    try {
        writeFlushed(part, bytes);
        replace(part, path);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

void FileSystem::flushTree(const QString &root) const
{
    // Files first, then every folder, the deepest first and the root last, so
    // that each name is flushed after what it names.
    QStringList folders;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir())
            folders.append(info.filePath());
        else
            flushFile(info.filePath());
    }
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder)
        flushDirectory(*folder);
    flushDirectory(root);
}

} // namespace korvanta
