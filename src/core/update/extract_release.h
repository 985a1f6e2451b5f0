#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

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

/// The files a complete release holds, relative to its top directory.
QStringList requiredReleaseFiles();

/// True when `component` may name a file or folder on every platform we ship
/// to: not empty, not "." or "..", no trailing dot or space, no control or
/// reserved characters, not a device name such as "con" or "aux.txt".
bool isSafePathComponent(const QString &component);

/// Unpacks the ZIP release `archiveFile` into `targetDirectory` under strict
/// path rules, on the calling thread. Throws UpdateException "archive" for an
/// unreadable archive, a refused entry or a missing required file; files
/// already written stay (the caller removes the whole work directory).
void extractReleaseNow(const QString &archiveFile, const QString &targetDirectory);

/// The same, on a worker thread, awaited.
QCoro::Task<void> extractWindowsRelease(const QString &archiveFile, const QString &targetDirectory);

} // namespace korvanta
