#pragma once

#include "update/file_system.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvanta {

/// Limits of unpacking a release.
struct ExtractLimits
{
    static constexpr qint64 maxEntries = 10'000;
    /// The most bytes a release may unpack to (1 GiB).
    static constexpr qint64 maxTotalBytes = 1'073'741'824;
    /// Size of one read from the archive and one write to disk.
    static constexpr qint64 writeBufferBytes = 1'048'576;
};

/// The programs of a release for `platform` ("linux", "windows"; this
/// build's own when not given) — the host, the updater, the command-line
/// companion — relative to its top directory. They must be executable.
QStringList requiredReleasePrograms(const QString &platform = {});

/// The files a complete release for `platform` holds, relative to its top
/// directory: the programs first, then the module and the asset manifest,
/// and on Windows the interface toolkit's libraries beside the programs
/// (Qt6Core.dll, Qt6Quick.dll) and its qt.conf.
QStringList requiredReleaseFiles(const QString &platform = {});

/// Why the release folder `directory` is not a complete installation for
/// `platform` — a required file missing, or a required program that is not
/// executable — or nothing when it is one.
std::optional<QString> missingReleaseFile(const QString &directory, const FileSystem &fileSystem,
                                          const QString &platform = {});

/// True when `component` may name a file or folder on every platform we ship
/// to: not empty, not "." or "..", no trailing dot or space, no control or
/// reserved characters, not a device name such as "con" or "aux.txt".
bool isSafePathComponent(const QString &component);

/// Unpacks the ZIP release `archiveFile` into `targetDirectory` under strict
/// path rules, on the calling thread. A file whose Unix mode has an execute
/// bit is written 0755, every other file 0644, whatever else the archive
/// asks for (an entry without a mode is an ordinary file). Throws UpdateException "archive" for an unreadable
/// archive, a refused entry, a missing required file or a required program
/// that is not executable, after logging the reason once (category
/// "korvanta.update"); files already written stay (the caller removes the
/// whole work directory).
void extractReleaseNow(const QString &archiveFile, const QString &targetDirectory, const FileSystem &fileSystem);

/// The same, on a worker thread, awaited.
QCoro::Task<void> extractWindowsRelease(const QString &archiveFile, const QString &targetDirectory,
                                        const FileSystem &fileSystem);

} // namespace korvanta
