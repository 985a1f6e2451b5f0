/*
 * Carries out the updater's file operations with direct system calls. Failures are thrown as
 * UpdateFileError with the path and the system's reason, except where a query answers false or
 * empty, or a lock is already held.
 */
#include "platform/linux/linux_file_system.h"
#include "platform/platform_file_system.h"

#include "update/update_exception.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvanta {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Takes the error as a value, since building the message could change errno.
[[noreturn]] void fail(const char *what, const QString &path, int error)
{
    throw UpdateFileError(std::string(what) + ' ' + path.toStdString() + ": " + std::strerror(error));
}

/// Opens `path` with `flags`, fsyncs it and closes it again.
void syncPath(const QString &path, int flags)
{
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open", path, errno);
    const int result = ::fsync(fd);
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (result != 0)
        fail("cannot flush", path, error);
}

// Owns the descriptor that holds the flock. Closing it releases the lock, while the lock file
// stays on disk.
class FlockLock final : public FileSystem::Lock
{
public:
    explicit FlockLock(int fd) : _fd(fd) {}
    ~FlockLock() override { ::close(_fd); }

private:
    int _fd;
};

} // namespace

void LinuxFileSystem::flushFile(const QString &path) const
{
    syncPath(path, O_RDONLY);
}

void LinuxFileSystem::flushDirectory(const QString &path) const
{
    // O_DIRECTORY makes the open fail if the path is not a directory.
    syncPath(path, O_RDONLY | O_DIRECTORY);
}

void LinuxFileSystem::setPermissions(const QString &path, quint32 unixPermissions) const
{
    // Only the nine permission bits pass: 04755 becomes 0755.
    if (::chmod(native(path).constData(), static_cast<mode_t>(unixPermissions & 0777)) != 0)
        fail("cannot set the permissions of", path, errno);
}

bool LinuxFileSystem::isExecutableFile(const QString &path) const
{
    struct stat st;
    // Follows symbolic links and tests the owner's execute bit; a missing path gives false.
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

void LinuxFileSystem::replace(const QString &from, const QString &to) const
{
    // An existing target is replaced in one step, but both paths must be on the same file system.
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        fail("cannot move", from, errno);
}

void LinuxFileSystem::exchange(const QString &first, const QString &second) const
{
    // Both paths must exist, since each takes the other's place.
    if (::renameat2(AT_FDCWD, native(first).constData(), AT_FDCWD, native(second).constData(), RENAME_EXCHANGE) != 0)
        fail("cannot swap", first, errno);
}

QString LinuxFileSystem::identity(const QString &path) const
{
    struct stat st;
    // lstat identifies a symbolic link itself, not its target.
    if (::lstat(native(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

std::unique_ptr<FileSystem::Lock> LinuxFileSystem::tryLock(const QString &path) const
{
    // Close-on-exec: a program the updater starts must not inherit the lock.
    const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot open", path, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // Held elsewhere is an expected outcome, told by null; other errors throw.
        if (error == EWOULDBLOCK)
            return nullptr;
        fail("cannot lock", path, error);
    }
    return std::make_unique<FlockLock>(fd);
}

const FileSystem &platformFileSystem()
{
    static const LinuxFileSystem fileSystem;
    return fileSystem;
}

} // namespace korvanta
