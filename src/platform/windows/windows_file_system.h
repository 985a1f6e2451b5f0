#pragma once

#include "update/file_system.h"

namespace korvanta {

/// The update path's file system on Windows: FlushFileBuffers for flushing,
/// MoveFileExW for replacing, the volume serial and file index for
/// identities, LockFileEx for locks that die with their process. Windows
/// cannot swap two folders in one step: `exchange` is three renames with
/// MoveFileExW (the first aside as "<first>.korvanta-swap", the second into
/// its place, the first into the second's), each refused step undoing the
/// ones before it; only a power cut between them can leave the first under
/// its aside name.
class WindowsFileSystem final : public FileSystem
{
public:
    void flushFile(const QString &path) const override;
    void flushDirectory(const QString &path) const override;
    /// Windows has no Unix permission bits; the call changes nothing.
    void setPermissions(const QString &path, quint32 unixPermissions) const override;
    /// Any regular file counts: Windows runs a program by its name, not by a bit.
    bool isExecutableFile(const QString &path) const override;
    void replace(const QString &from, const QString &to) const override;
    void exchange(const QString &first, const QString &second) const override;
    QString identity(const QString &path) const override;
    std::unique_ptr<Lock> tryLock(const QString &path) const override;
};

} // namespace korvanta
