#pragma once

#include "update/download_release.h"
#include "update/file_system.h"
#include "update/installed_version.h"

#include <QString>

#include <chrono>

namespace korvanta {

/// The program being updated and the limits of the hand-off. `running()`
/// describes this process; tests describe an installation of their own.
struct UpdateHost
{
    /// The running executable (symbolic links are resolved when used).
    QString executablePath;
    /// The process the updater waits for before touching the installation.
    qint64 processId = 0;
    VersionSource versionSource = runningVersionText;
    /// The platform this installation runs ("linux", "windows").
    QString platform;
    /// How long the updater has to confirm, and how often that is looked at.
    std::chrono::milliseconds confirmTimeout{15'000};
    std::chrono::milliseconds confirmPollPeriod{100};
    DownloadLimits download;
    /// The file system the hand-off flushes, swaps and locks through;
    /// required. The program passes the platform's from where it is put
    /// together; tests may wrap it to watch or fail an operation.
    const FileSystem *fileSystem = nullptr;

    /// This process, updated through `fileSystem` (which must outlive the host).
    static UpdateHost running(const FileSystem &fileSystem);
};

/// The file names of the two programs of an installation.
QString executableFileName();
QString updaterFileName();

} // namespace korvanta
