#pragma once

#include <QString>

namespace korvanta {

/// Who keeps this copy of the program up to date.
enum class InstallationKind {
    /// A folder in the release layout (the portable `.tar.gz`, or a build
    /// tree): the program checks for, downloads and installs its own updates.
    portable,
    /// Installed by the system's package manager, which also updates it: the
    /// program never checks for updates and never replaces its own files.
    packaged,
};

/// The file a package puts into the installation's data folder
/// ("data/packaged" beside the executable) to say that the package manager
/// owns the installation. A file rather than a build switch, so one build
/// makes both the portable folder and the package.
inline constexpr char packagedMarkerFileName[] = "packaged";

/// The kind of the installation whose executables live in
/// `programDirectory`: packaged when its data folder holds the marker.
InstallationKind installationKindOf(const QString &programDirectory);

/// The kind of the running program's installation (needs a QCoreApplication).
InstallationKind runningInstallationKind();

/// The executables in `programDirectory` are the ones CMake built there (a
/// build folder, as `scripts/run` starts), not an installed copy: the folder
/// holds CMake's own install script, which no installation carries.
bool isBuildFolder(const QString &programDirectory);

} // namespace korvanta
