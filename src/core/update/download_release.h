#pragma once

#include "update/release_package.h"
#include "update/update_progress.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace korvanta {

/// Limits of one package download; tests shorten the waits.
struct DownloadLimits
{
    /// Longest wait for the response to begin, and between two pieces.
    std::chrono::milliseconds stallTimeout{30'000};
    /// The most body bytes held in memory at once (one piece).
    qint64 pieceSize = 1024 * 1024;
};

/// Fetches `package` into `directory` as "package.part", hashing and writing
/// each piece as it arrives, and renames it to "update.zip" only when its
/// size and SHA-256 match the signed manifest. Returns the path of
/// "update.zip". Fails with UpdateException "download", "integrity" or
/// "permission"; on failure no "package.part" is left behind.
QCoro::Task<QString> downloadRelease(const ReleasePackage &package, const QString &directory, UpdateProgress onProgress,
                                     DownloadLimits limits = {});

} // namespace korvanta
