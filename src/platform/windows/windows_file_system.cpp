#include "platform/windows/windows_file_system.h"
#include "platform/platform_file_system.h"
#include "platform/windows/win32_error.h"

#include "update/update_exception.h"

#include <QDir>

#include <windows.h>

namespace korvanta {

namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

[[noreturn]] void fail(const char *what, const QString &path, DWORD error)
{
    throw UpdateFileError(std::string(what) + ' ' + path.toStdString() + ": " + win32ErrorText(error).toStdString());
}

/// A handle closed when it goes out of scope.
class Handle
{
public:
    explicit Handle(HANDLE handle) : _handle(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return _handle != INVALID_HANDLE_VALUE && _handle != nullptr; }
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle;
};

enum class Entry { file, directory };

void flush(const QString &path, Entry expected)
{
    // A directory opens only with backup semantics; flushing it asks for
    // write access to it, which the user has for their own folders.
    const DWORD flags = expected == Entry::directory ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
    Handle file(CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                            nullptr));
    if (!file.valid())
        fail("cannot open", path, GetLastError());
    // Backup semantics open a file as well: flushing it would leave the
    // folder's names, which the caller waits for, where they were.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file.get(), &information))
        fail("cannot read", path, GetLastError());
    if ((expected == Entry::directory) != bool(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        fail("cannot flush", path, expected == Entry::directory ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED);
    if (!FlushFileBuffers(file.get()))
        fail("cannot flush", path, GetLastError());
}

class FileLock final : public FileSystem::Lock
{
public:
    explicit FileLock(HANDLE handle) : _handle(handle) {}
    ~FileLock() override { CloseHandle(_handle); }

private:
    HANDLE _handle;
};

} // namespace

void WindowsFileSystem::flushFile(const QString &path) const
{
    flush(path, Entry::file);
}

void WindowsFileSystem::flushDirectory(const QString &path) const
{
    flush(path, Entry::directory);
}

void WindowsFileSystem::setPermissions(const QString &, quint32) const {}

bool WindowsFileSystem::isExecutableFile(const QString &path) const
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void WindowsFileSystem::replace(const QString &from, const QString &to) const
{
    if (!MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("cannot move", from, GetLastError());
}

void WindowsFileSystem::exchange(const QString &first, const QString &second) const
{
    // Three renames on one volume: first aside, second into its place, then
    // the first into the second's. A refused step undoes the ones before it.
    const QString aside = first + QStringLiteral(".korvanta-swap");
    const std::wstring a = native(first), b = native(second), c = native(aside);
    if (!MoveFileExW(a.c_str(), c.c_str(), MOVEFILE_WRITE_THROUGH))
        fail("cannot swap", first, GetLastError());
    if (!MoveFileExW(b.c_str(), a.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        MoveFileExW(c.c_str(), a.c_str(), MOVEFILE_WRITE_THROUGH);
        fail("cannot swap", second, error);
    }
    if (!MoveFileExW(c.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH);
        MoveFileExW(c.c_str(), a.c_str(), MOVEFILE_WRITE_THROUGH);
        fail("cannot swap", first, error);
    }
}

QString WindowsFileSystem::identity(const QString &path) const
{
    Handle file(CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info))
        return {};
    const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return QStringLiteral("%1:%2").arg(info.dwVolumeSerialNumber).arg(index);
}

std::unique_ptr<FileSystem::Lock> WindowsFileSystem::tryLock(const QString &path) const
{
    // Not inheritable: a program the updater starts must not keep the lock.
    const HANDLE handle = CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        fail("cannot open", path, GetLastError());
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return nullptr;
        fail("cannot lock", path, error);
    }
    return std::make_unique<FileLock>(handle);
}

const FileSystem &platformFileSystem()
{
    static const WindowsFileSystem fileSystem;
    return fileSystem;
}

} // namespace korvanta
