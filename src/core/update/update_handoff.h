#pragma once

// The installation hand-off between the running program and KorvantaUpdater
// The public names keep their first platform's "Windows…": the
// same hand-off runs on every platform, each with its own file system
// backend (update/file_system.h).

#include "update/release_package.h"
#include "update/update_host.h"
#include "update/update_plan.h"
#include "update/update_progress.h"
#include "update/update_work_directory.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace korvanta {

/// Checks where the update may go, downloads and unpacks the release into a
/// new work directory beside the installation, flushes the unpacked release
/// to disk, and writes the plan. On a failure after the work directory
/// exists, it is removed again. File-system failures are "permission" (and
/// logged, "korvanta.update").
QCoro::Task<WindowsUpdatePlan> prepareWindowsUpdate(const ReleasePackage &package, const QString &supportDirectoryPath,
                                                    UpdateProgress onProgress, const UpdateHost &host);

/// Starts the updater copy in the work directory, detached, and waits until
/// it confirms with "ready". On "error", a time-out or a failed start, writes
/// "cancelled" into the work directory and fails with UpdateException
/// "helper".
QCoro::Task<void> startWindowsUpdater(const WindowsUpdatePlan &plan, const UpdateHost &host);

/// At start-up after an update: when the updater's variables name this
/// build and its work directory is waiting ("ready"), writes "healthy".
void acknowledgeWindowsUpdate(qint64 build, const UpdateHost &host);

/// At every start of the program, right after acknowledgeWindowsUpdate (and
/// after the one-instance check, so that only one program of the
/// installation runs it): finishes what an updater that ended early left
/// behind — see recoverInterruptedUpdates in update/update_work_directory.h.
/// The installation is that of `host.executablePath`. Never throws; returns
/// how many unfinished updates were cleared.
int recoverInterruptedUpdates(const UpdateHost &host);

/// Installs a release: everything that can fail runs while this program
/// still works; only when the updater has taken over does it quit.
class AppUpdater
{
public:
    using SupportDirectory = std::function<QCoro::Task<QString>()>;

    explicit AppUpdater(UpdateHost host);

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
