#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace korvanta {

/// The file-system primitives of the update path that Qt does not offer:
/// waiting until data is on disk, permission bits, swapping two directories
/// in one step, telling a directory by what it is rather than by its name,
/// and a lock that ends with its process. The core reaches the platform only
/// through this interface, handed in by whoever puts a program together;
/// each platform library implements it (src/platform/linux/ now).
///
/// Every operation throws UpdateFileError when the file system refuses it,
/// with the reason; the caller decides what that means for the update.
class FileSystem
{
public:
    /// Held while it lives; the operating system also lets it go when the
    /// process ends in any way (a crash or SIGKILL included).
    class Lock
    {
    public:
        virtual ~Lock() = default;
    };

    virtual ~FileSystem() = default;

    /// Waits until the content of the file `path` is on disk.
    virtual void flushFile(const QString &path) const = 0;
    /// Waits until the entries of the directory `path` (names created,
    /// renamed or removed in it) are on disk.
    virtual void flushDirectory(const QString &path) const = 0;

    /// Gives the file `path` these Unix permission bits (`0755`, …); set-id
    /// and sticky bits are never set. A platform without such bits ignores it.
    virtual void setPermissions(const QString &path, quint32 unixPermissions) const = 0;
    /// True when `path` is a regular file its owner may run as a program
    /// (false when it is missing, a folder, or lacks the owner's execute bit).
    virtual bool isExecutableFile(const QString &path) const = 0;

    /// Moves `from` to `to` in one step, replacing a file at `to`; a folder
    /// at `to` is not replaced (that fails).
    virtual void replace(const QString &from, const QString &to) const = 0;
    /// Swaps two existing entries of one volume in one step: afterwards each
    /// name holds what the other held, and there is no moment at which either
    /// name is missing. Fails, changing nothing, when the platform or the
    /// volume cannot do that.
    virtual void exchange(const QString &first, const QString &second) const = 0;
    /// A text naming the file or folder `path` itself: it follows the entry
    /// through renames and exchanges and differs between two entries of one
    /// volume. Empty when `path` does not exist.
    virtual QString identity(const QString &path) const = 0;

    /// Takes the exclusive lock of the file `path` (created when missing)
    /// without waiting: nothing when another process, or another lock of
    /// this one, holds it.
    virtual std::unique_ptr<Lock> tryLock(const QString &path) const = 0;

    // Built on the primitives above.

    /// Writes `bytes` into `path`, replacing its content, and waits until
    /// they are on disk.
    void writeFlushed(const QString &path, const QByteArray &bytes) const;
    /// Writes `bytes` into `path` so that the name appears only with the whole
    /// content on disk: a flushed `path.part`, then moved over `path`. On a
    /// failure neither name is left (an earlier `path` stays as it was). The
    /// caller flushes the directory when the name itself must survive a
    /// power cut.
    void writeMarker(const QString &path, const QByteArray &bytes) const;
    /// Flushes every file and folder under `root`, and `root` itself.
    void flushTree(const QString &root) const;
};

} // namespace korvanta
