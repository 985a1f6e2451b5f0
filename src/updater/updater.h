#pragma once

#include "update/file_system.h"
#include "update/update_plan.h"
#include "update/update_work_directory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <chrono>
#include <memory>

namespace korvanta::updater {

/// How long the updater lets the old program take to end before it notes a
/// slow end, how long the new one has to report itself healthy, and how
/// often it looks.
struct UpdaterLimits
{
    /// Past this the updater logs that the program is slow to end and keeps
    /// waiting: it never replaces a running program, and never gives up on
    /// one that is still ending (nothing would start again after it).
    std::chrono::milliseconds parentExitTimeout{60'000};
    std::chrono::milliseconds healthyTimeout{60'000};
    /// The program waits 15 s for "ready"; checks that run longer than this
    /// end in "error" instead, so that a "ready" the program no longer
    /// waits for is never written.
    std::chrono::milliseconds confirmWindow{12'000};
    std::chrono::milliseconds pollPeriod{100};
    /// Tests only: the step at which the updater logs "holding at STEP" and
    /// waits to be killed ("ready", "journal", "exchanged", "started",
    /// "healthy", "rollback", "restored"); empty in use.
    QString holdAt;

    /// The defaults. Only the test build of the updater (KorvantaUpdater-test)
    /// lets KORVANTA_UPDATER_PARENT_TIMEOUT_MS, KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS
    /// and KORVANTA_UPDATER_HOLD_AT change them: in the shipped program an
    /// inherited environment must not be able to stall or hurry an update.
    static UpdaterLimits fromEnvironment();
};

/// The updater's side of the hand-off, run once per update from the copy in
/// the work directory (and again on the same directory, should an earlier
/// run have ended early).
///
/// Before "ready" it checks everything it can while the program still runs:
/// the plan, that the installation can be replaced, that "incoming" is a
/// complete release whose programs are executable, that the file system can
/// swap two folders in one step, and that the unpacked release is on disk. A
/// "ready" that cannot be written ends it there, with "error", before
/// anything is touched.
///
/// After "ready" it waits for the program to end, however long that takes,
/// then swaps "incoming" and the installation in one step (so the
/// installation path always holds a complete release), flushes the swap to
/// disk, starts the new program and keeps the previous release (now in
/// "incoming") until the new one has written "healthy". Otherwise it swaps
/// back and starts the previous one with KORVANTA_UPDATE_ERROR.
///
/// Every step past "ready" can be resumed: a swap journal on disk, the
/// installation's identity and a lock that ends with the process let a new
/// run on the same directory finish the update or undo it.
class Updater
{
public:
    /// `fileSystem` outlives the updater.
    Updater(QString workDirectory, UpdaterLimits limits, const FileSystem &fileSystem);

    /// 0 when the new version runs, 1 when the update was refused, rolled
    /// back or abandoned.
    int run();

private:
    enum class Outcome { installed, abandoned, rolledBack, leftInPlace };

    QString _refusal(const WindowsUpdatePlan &plan);
    bool _canExchange();
    Outcome _handOver(const WindowsUpdatePlan &plan);
    Outcome _swap(const WindowsUpdatePlan &plan);
    Outcome _confirm(const WindowsUpdatePlan &plan, qint64 runningPid);
    Outcome _finish(const WindowsUpdatePlan &plan);
    Outcome _rollBack(const WindowsUpdatePlan &plan, const SwapJournal &journal, const QString &errorCode);
    Outcome _resume(const WindowsUpdatePlan &plan, const SwapJournal &journal);
    bool _flushSwap(const WindowsUpdatePlan &plan);
    bool _waitForParent(qint64 pid);
    bool _isHealthy(const WindowsUpdatePlan &plan) const;
    bool _waitForHealthy(const WindowsUpdatePlan &plan, qint64 newPid);
    qint64 _start(const WindowsUpdatePlan &plan, const QString &variable, const QString &value,
                  const QString &secondVariable = {}, const QString &secondValue = {});
    void _cleanUp(Outcome outcome);
    QString _path(const QString &name) const;
    bool _exists(const QString &name) const;
    void _mark(const QString &name);
    void _hold(const char *step);
    void _log(const QString &line);

    QString _work;
    UpdaterLimits _limits;
    const FileSystem &_files;
    QElapsedTimer _sinceStart;
    QFile _logFile;
    std::unique_ptr<FileSystem::Lock> _lock;
    /// The code the installed version is started with once the work
    /// directory is cleared, after an update that did not go through.
    QString _restartWith;
};

} // namespace korvanta::updater
