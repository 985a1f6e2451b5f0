#pragma once

#include "update/file_system.h"

#include <QString>

namespace korvanta {

/// What the updater needs to replace an installation: written as plan.json
/// into the work directory, read back by the updater.
struct WindowsUpdatePlan
{
    QString workDirectory;
    /// The installation directory, symbolic links resolved.
    QString applicationDirectory;
    /// The process the updater lets end before it touches any file.
    qint64 parentPid = 0;
    /// Build number of the release in "incoming".
    qint64 build = 0;
    /// SHA-256 of the executable that was running, lower-case hexadecimal.
    QString originalHash;

    /// Writes plan.json (replacing any earlier one) and flushes it to disk.
    /// Throws UpdateFileError.
    void save(const FileSystem &fileSystem) const;

    /// Reads plan.json of `workDirectory`; throws std::runtime_error when it
    /// is missing, unreadable or any key is absent or malformed.
    static WindowsUpdatePlan load(const QString &workDirectory);

    bool operator==(const WindowsUpdatePlan &) const = default;
};

} // namespace korvanta
