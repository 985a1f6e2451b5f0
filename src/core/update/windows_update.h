#pragma once

#include "update/release_package.h"
#include "update/update_host.h"
#include "update/update_progress.h"
#include "update/windows_update_plan.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace korvanta {

/// The prefix of every update's work directory, beside the installation.
inline constexpr QStringView workDirectoryPrefix = u".korvanta-update-";

/// Checks where the update may go, downloads and unpacks the release into a
/// new work directory beside the installation, and writes the plan. On a
/// failure after the work directory exists, it is removed again.
QCoro::Task<WindowsUpdatePlan> prepareWindowsUpdate(const ReleasePackage &package,
                                                    const QString &supportDirectoryPath, UpdateProgress onProgress,
                                                    const UpdateHost &host = UpdateHost::running());

/// Starts the updater copy in the work directory, detached, and waits until
/// it confirms with "ready". On "error", a time-out or a failed start, writes
/// "cancelled" into the work directory and fails with UpdateException
/// "helper".
QCoro::Task<void> startWindowsUpdater(const WindowsUpdatePlan &plan, const UpdateHost &host = UpdateHost::running());

/// At start-up after an update: when the updater's variables name this
/// build and its work directory is waiting ("ready"), writes "healthy".
void acknowledgeWindowsUpdate(qint64 build, const UpdateHost &host = UpdateHost::running());

/// Installs a release: everything that can fail runs while this program
/// still works; only when the updater has taken over does it quit.
class AppUpdater
{
public:
    using SupportDirectory = std::function<QCoro::Task<QString>()>;

    explicit AppUpdater(UpdateHost host = UpdateHost::running());

    /// Completes only on failure (on success `quitApp` ends the process).
    /// Fails with UpdateException, or with a failure of another kind as is.
    QCoro::Task<void> install(ReleasePackage package, UpdateProgress onProgress, std::function<void()> quitApp,
                              SupportDirectory supportDirectory);

    bool isInstalling() const { return _installing; }

private:
    UpdateHost _host;
    bool _installing = false;
};

} // namespace korvanta
