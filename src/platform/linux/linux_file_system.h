#pragma once

#include "update/file_system.h"

namespace korvanta {

/// The update path's file system on Linux: fsync for flushing,
/// renameat2(RENAME_EXCHANGE) for the one-step swap, device and inode
/// numbers for identities, flock for locks that die with their process.
class LinuxFileSystem final : public FileSystem
{
public:
    void flushFile(const QString &path) const override;
    void flushDirectory(const QString &path) const override;
    void setPermissions(const QString &path, quint32 unixPermissions) const override;
    bool isExecutableFile(const QString &path) const override;
    void replace(const QString &from, const QString &to) const override;
    void exchange(const QString &first, const QString &second) const override;
    QString identity(const QString &path) const override;
    std::unique_ptr<Lock> tryLock(const QString &path) const override;
};

} // namespace korvanta
