/*
 * Installs an unpacked release by exchanging its directory with the installation's, and undoes the
 * exchange when the new program does not report itself healthy. run() goes through the checks and
 * _handOver(), or through _resume() when a swap journal exists; either way can lead to _swap(),
 * _confirm() and then _finish() or _rollBack(). Files in the work directory carry the state
 * between runs, so their order matters: the journal comes before the exchange, the rollback marker
 * before the exchange back. The outcome and _restartWith decide what is deleted and whether the
 * installed program is started again.
 */
#include "updater/updater.h"

#include "update/extract_release.h"
#include "update/sha256_stream.h"
#include "update/update_exception.h"
#include "update/update_host.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace korvanta::updater {

namespace {

#ifdef KORVANTA_UPDATER_TEST_HOOKS
// An unset variable, text that is not a whole number, zero and negative values all give the
// fallback: "250" gives 250 ms, "0" and "2s" do not count.
std::chrono::milliseconds fromEnvironment(const char *name, std::chrono::milliseconds fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? std::chrono::milliseconds(value) : fallback;
}
#endif

#ifdef Q_OS_WIN
// A process handle becomes signalled when the process ends, so a wait of 0 ms that times out means
// it is still running. A pid of 0 counts as ended.
bool isAlive(qint64 pid)
{
    const HANDLE process = pid > 0 ? OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid)) : nullptr;
    // Being denied access proves that the process exists, so it counts as running; other failures
    // to open it count as ended.
    if (!process)
        return pid > 0 && GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void killProcess(qint64 pid)
{
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}
#else
// Signal 0 delivers nothing and only tests whether the process can be signalled; EPERM means it
// exists but belongs to someone else. The check for a positive pid matters because kill() takes 0
// and negative numbers as process groups.
bool isAlive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Needs a positive pid, or a whole process group would be hit; _confirm() ensures this by asking
// isAlive() first.
void killProcess(qint64 pid)
{
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}
#endif

bool isWritableDirectory(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

} // namespace

UpdaterLimits UpdaterLimits::fromEnvironment()
{
    UpdaterLimits limits;
#ifdef KORVANTA_UPDATER_TEST_HOOKS
    // The qualified name reaches the free function above; a plain fromEnvironment would find this
    // member itself, which takes no arguments.
    limits.parentExitTimeout = updater::fromEnvironment("KORVANTA_UPDATER_PARENT_TIMEOUT_MS", limits.parentExitTimeout);
    limits.healthyTimeout = updater::fromEnvironment("KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS", limits.healthyTimeout);
    limits.holdAt = qEnvironmentVariable("KORVANTA_UPDATER_HOLD_AT");
#endif
    return limits;
}

// _work is declared before _logFile and so is initialised first; the path of the log depends on
// that order.
Updater::Updater(QString workDirectory, UpdaterLimits limits, const FileSystem &fileSystem)
    : _work(QDir(workDirectory).absolutePath()), _limits(limits), _files(fileSystem),
      _logFile(QDir(_work).filePath(workEntry::log))
{
    // The confirm window is measured from here, so taking the lock and loading the plan count
    // towards it as well.
    _sinceStart.start();
    _logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

// Each line is flushed at once so that it survives the process being killed. Without an open log
// file lines are dropped: a missing log never stops an update.
void Updater::_log(const QString &line)
{
    if (!_logFile.isOpen())
        return;
    _logFile.write((QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8());
    _logFile.flush();
}

QString Updater::_path(const QString &name) const
{
    return QDir(_work).filePath(name);
}

bool Updater::_exists(const QString &name) const
{
    return QFileInfo::exists(_path(name));
}

// A failure is only logged, because the callers are already on their way out with exit code 1.
void Updater::_mark(const QString &name)
{
    try {
        _files.writeFlushed(_path(name), {});
    } catch (const UpdateFileError &error) {
        _log(QStringLiteral("cannot write %1: %2").arg(name, QString::fromUtf8(error.what())));
    }
}

// On a match this never returns, so the work directory and the installation stay just as that step
// left them until the process is killed.
void Updater::_hold(const char *step)
{
    if (_limits.holdAt != QLatin1String(step))
        return;
    _log(QStringLiteral("holding at %1").arg(QLatin1String(step)));
    for (;;)
        QThread::sleep(1);
}

int Updater::run()
{
    try {
        // Taken before any state is read or changed, and kept in a member so that it is still held
        // during the clean-up and the restart.
        _lock = _files.tryLock(_path(workEntry::lock));
    } catch (const UpdateFileError &error) {
        _log(QStringLiteral("refused: %1").arg(QString::fromUtf8(error.what())));
        _mark(workEntry::error);
        return 1;
    }
    if (!_lock) {
        // The other one answers the program; this one touches nothing.
        _log(QStringLiteral("another updater is working on this update; leaving it to that one"));
        return 1;
    }

    WindowsUpdatePlan plan;
    try {
        plan = WindowsUpdatePlan::load(_work);
    } catch (const std::exception &error) {
        _log(QStringLiteral("refused: %1").arg(QString::fromUtf8(error.what())));
        _mark(workEntry::error);
        return 1;
    }
    Outcome outcome;
    // The journal is looked at before the cancel marker: once it exists the directories may
    // already be exchanged, and the update has to be finished or undone whatever the program asked
    // for earlier.
    const SwapJournal journal = SwapJournal::load(_work);
    if (journal.exists()) {
        outcome = _resume(plan, journal);
    } else if (_exists(workEntry::cancelled)) {
        _log(QStringLiteral("the program cancelled the update; nothing was changed"));
        outcome = Outcome::abandoned;
    } else {
        QString refusal = _refusal(plan);
        // Tested after the checks, since they are what takes the time: with the default window of
        // 12 s, checks that end after 13 s lead to "error" and not to "ready".
        if (refusal.isEmpty() && _sinceStart.hasExpired(_limits.confirmWindow.count()))
            refusal = QStringLiteral("the checks took too long; the program no longer waits for ready");
        if (!refusal.isEmpty()) {
            _log(QStringLiteral("refused: %1").arg(refusal));
            _mark(workEntry::error);
            return 1;
        }
        try {
            _files.writeMarker(_path(workEntry::ready), {});
        } catch (const UpdateFileError &error) {
            // The program never sees "ready", keeps running and cancels; this
            // updater must not go on and replace it later.
            _log(QStringLiteral("refused: cannot write ready (%1); nothing was touched")
                     .arg(QString::fromUtf8(error.what())));
            _mark(workEntry::error);
            return 1;
        }
        _log(QStringLiteral("ready to install build %1 into %2").arg(plan.build).arg(plan.applicationDirectory));
        _hold("ready");
        // Updates of this installation an earlier updater left unfinished:
        // the program that started this one runs from the installation,
        // which therefore holds a runnable release.
        if (const int cleared = recoverInterruptedUpdates(plan.applicationDirectory, _files, _work))
            _log(QStringLiteral("cleared %1 unfinished earlier update(s)").arg(cleared));
        outcome = _handOver(plan);
    }
    // The work directory is final before the previous version starts again,
    // so that the program never sees it half cleared.
    _cleanUp(outcome);
    // Null after an update that was installed, cancelled by the program or left in place; nothing
    // is started here then. The other outcomes set a code, and the installed version is started
    // with it.
    if (!_restartWith.isNull())
        _start(plan, QStringLiteral("KORVANTA_UPDATE_ERROR"), _restartWith);
    return outcome == Outcome::installed ? 0 : 1;
}

// Returns the reason of the first check that fails, or an empty string when the update may go on.
QString Updater::_refusal(const WindowsUpdatePlan &plan)
{
    const QString parentOfInstallation = QFileInfo(plan.applicationDirectory).path();
    // The parent has to be writable too, because exchanging a directory changes its entry there.
    if (!isWritableDirectory(plan.applicationDirectory) || !isWritableDirectory(parentOfInstallation))
        return QStringLiteral("%1 cannot be replaced").arg(plan.applicationDirectory);
    const QString incoming = _path(workEntry::incoming);
    if (!QFileInfo(incoming).isDir())
        return QStringLiteral("there is no unpacked release");
    if (const std::optional<QString> missing = missingReleaseFile(incoming, _files))
        return QStringLiteral("the unpacked release is not complete: %1").arg(*missing);
    if (!_canExchange())
        return QStringLiteral("this file system cannot swap two folders in one step");
    try {
        // Done by the program already; cheap when nothing is left to write.
        _files.flushTree(incoming);
        _files.flushDirectory(_work);
    } catch (const UpdateFileError &error) {
        return QStringLiteral("the unpacked release cannot be put on disk: %1").arg(QString::fromUtf8(error.what()));
    }
    return {};
}

// Tries a real exchange and verifies it by identity instead of relying on the call alone: if the
// first folder was A and the second B, the second must be A afterwards.
bool Updater::_canExchange()
{
    // Two empty folders of the work directory, on the installation's volume.
    const QString first = _path(QStringLiteral(".exchange-a"));
    const QString second = _path(QStringLiteral(".exchange-b"));
    // A folder left by an earlier run makes mkdir fail but serves just as well, so the results are
    // not looked at.
    QDir().mkdir(first);
    QDir().mkdir(second);
    bool swapped = false;
    try {
        const QString before = _files.identity(first);
        _files.exchange(first, second);
        // An empty identity counts as failure, since two unknown ones would compare equal and
        // prove nothing.
        swapped = !before.isEmpty() && _files.identity(second) == before;
    } catch (const UpdateFileError &error) {
        _log(QString::fromUtf8(error.what()));
    }
    QDir().rmdir(first);
    QDir().rmdir(second);
    return swapped;
}

Updater::Outcome Updater::_handOver(const WindowsUpdatePlan &plan)
{
    // The marker is looked at once more after the wait: the program can write it and end between
    // two polls, and _waitForParent() then returns true.
    if (!_waitForParent(plan.parentPid) || _exists(workEntry::cancelled)) {
        _log(QStringLiteral("the program cancelled the update; nothing was changed"));
        return Outcome::abandoned;
    }

    const QString executable = QDir(plan.applicationDirectory).filePath(executableFileName());
    // Stays empty when the executable cannot be read, which then does not match a recorded hash
    // and ends the update like a changed program.
    QString hash;
    try {
        hash = Sha256Stream::fileHex(executable);
    } catch (const std::exception &) {
    }
    if (hash != plan.originalHash) {
        // Someone else changed the installation meanwhile: leave it alone and
        // bring back whatever is there.
        _log(QStringLiteral("the installed program changed since the update was prepared; nothing was replaced"));
        _restartWith = QStringLiteral("cancelled");
        return Outcome::abandoned;
    }
    return _swap(plan);
}

Updater::Outcome Updater::_swap(const WindowsUpdatePlan &plan)
{
    const QString incoming = _path(workEntry::incoming);
    // Taken before the exchange, as the paths change hands in it: with the installation A and the
    // release B, the journal holds A and B, and the installation path reports B once swapped.
    const SwapJournal journal{_files.identity(plan.applicationDirectory), _files.identity(incoming)};
    try {
        // Has to come before the exchange: a run that ended right after it would otherwise leave
        // the next one no way to tell which release is where.
        journal.save(_work, _files);
    } catch (const UpdateFileError &error) {
        _log(QStringLiteral("cannot write the swap journal (%1); nothing was replaced")
                 .arg(QString::fromUtf8(error.what())));
        // The program has already ended by now, so even an update that changed nothing must start
        // it again.
        _restartWith = QStringLiteral("permission");
        return Outcome::abandoned;
    }
    _hold("journal");

    try {
        _files.exchange(incoming, plan.applicationDirectory);
    } catch (const UpdateFileError &error) {
        _log(QStringLiteral("cannot swap the new release in (%1); nothing was replaced")
                 .arg(QString::fromUtf8(error.what())));
        _restartWith = QStringLiteral("permission");
        return Outcome::abandoned;
    }
    _log(QStringLiteral("installation swapped; the previous version is kept until the new one reports healthy"));
    _hold("exchanged");
    // There is no new process yet; 0 never counts as alive, so _confirm() starts one.
    return _confirm(plan, 0);
}

// The exchange changes one entry in the installation's parent and one in the work directory, so
// both directories are flushed.
bool Updater::_flushSwap(const WindowsUpdatePlan &plan)
{
    try {
        _files.flushDirectory(QFileInfo(plan.applicationDirectory).path());
        _files.flushDirectory(_work);
        return true;
    } catch (const UpdateFileError &error) {
        _log(QStringLiteral("cannot put the swap on disk: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
}

// `runningPid` is 0 after a fresh swap, or the process an earlier run noted in "started". If that
// one is still alive it is waited for instead of starting a second copy.
Updater::Outcome Updater::_confirm(const WindowsUpdatePlan &plan, qint64 runningPid)
{
    if (!_flushSwap(plan))
        return _rollBack(plan, SwapJournal::load(_work), QStringLiteral("permission"));

    qint64 pid = runningPid;
    if (!isAlive(pid)) {
        _log(QStringLiteral("starting the new version"));
        pid = _start(plan, QStringLiteral("KORVANTA_UPDATE_WORK"), QDir(_work).dirName(),
                     QStringLiteral("KORVANTA_UPDATE_BUILD"), QString::number(plan.build));
        try {
            // Lets a resumed run find this process. Failing to write it is only logged, as this
            // run has the pid at hand; a failed start writes 0, which a later run treats as
            // nothing running.
            _files.writeMarker(_path(workEntry::started), QByteArray::number(pid));
        } catch (const UpdateFileError &error) {
            _log(QString::fromUtf8(error.what()));
        }
    }
    _hold("started");
    if (pid > 0 && _waitForHealthy(plan, pid))
        return _finish(plan);
    // The new program runs from the directory about to be swapped out, so it is ended before the
    // rollback.
    if (isAlive(pid))
        killProcess(pid);
    _log(QStringLiteral("the new version did not come up; restoring the previous one"));
    return _rollBack(plan, SwapJournal::load(_work), QStringLiteral("rollback"));
}

Updater::Outcome Updater::_finish(const WindowsUpdatePlan &plan)
{
    _log(QStringLiteral("the new version reported healthy"));
    // The previous version goes only once the new one is on disk: its files
    // were flushed before the swap, and the swap itself is flushed here.
    if (!_flushSwap(plan)) {
        _log(QStringLiteral("the previous version stays in %1").arg(_path(workEntry::incoming)));
        return Outcome::leftInPlace;
    }
    _hold("healthy");
    // This outcome lets _cleanUp() remove the work directory, and with it the previous version in
    // "incoming".
    return Outcome::installed;
}

Updater::Outcome Updater::_rollBack(const WindowsUpdatePlan &plan, const SwapJournal &journal, const QString &errorCode)
{
    try {
        // Written before the exchange back, so that a run cut short here is resumed as a rollback
        // with the same code and does not try the new version again.
        _files.writeMarker(_path(workEntry::rollback), errorCode.toUtf8());
    } catch (const UpdateFileError &error) {
        _log(QString::fromUtf8(error.what()));
    }
    _hold("rollback");
    // Exchanging twice would bring the new release back. With A previous and B new, an
    // installation that is B is swapped; one that is already A, after an interrupted rollback, is
    // left alone.
    if (_files.identity(plan.applicationDirectory) == journal.incoming) {
        try {
            _files.exchange(_path(workEntry::incoming), plan.applicationDirectory);
        } catch (const UpdateFileError &error) {
            _log(QStringLiteral("cannot restore the previous version (%1); it stays in %2")
                     .arg(QString::fromUtf8(error.what()), _path(workEntry::incoming)));
            // _restartWith stays null here, so the release that failed is not started again.
            return Outcome::leftInPlace;
        }
        _flushSwap(plan);
    }
    _log(QStringLiteral("previous version restored"));
    _hold("restored");
    _restartWith = errorCode;
    return Outcome::rolledBack;
}

Updater::Outcome Updater::_resume(const WindowsUpdatePlan &plan, const SwapJournal &journal)
{
    // An earlier run on this directory ended past "ready" (the program had
    // ended before the journal was written): finish the update or undo it.
    const QString installed = _files.identity(plan.applicationDirectory);
    const bool swapped = installed == journal.incoming;
    _log(QStringLiteral("resuming an interrupted update; the installation holds the %1 version")
             .arg(swapped ? QStringLiteral("new") : QStringLiteral("previous")));
    // With a journal of A and B, an installation that reports C belongs to neither side, and an
    // exchange in either direction would displace it.
    if (!swapped && installed != journal.installed) {
        _log(QStringLiteral("the installation was replaced by someone else meanwhile; leaving everything in place"));
        return Outcome::leftInPlace;
    }
    // Comes before the health check: a rollback once begun is carried through, even if "healthy"
    // has been written as well.
    if (_exists(workEntry::rollback)) {
        QFile reason(_path(workEntry::rollback));
        reason.open(QIODevice::ReadOnly);
        const QString code = QString::fromUtf8(reason.readAll());
        return _rollBack(plan, journal, code.isEmpty() ? QStringLiteral("rollback") : code);
    }
    // The earlier run ended between journal and exchange; _swap() starts over and writes the
    // journal anew.
    if (!swapped)
        return _swap(plan);
    if (_isHealthy(plan))
        return _finish(plan);
    QFile started(_path(workEntry::started));
    // A missing or unreadable number gives 0, which makes _confirm() start the program.
    const qint64 pid = started.open(QIODevice::ReadOnly) ? started.readAll().toLongLong() : 0;
    return _confirm(plan, pid);
}

// Returns true once the process has ended and false when the program cancels. The timeout only
// triggers a single log line: with the defaults it looks every 100 ms and notes the delay once
// after 60 s.
bool Updater::_waitForParent(qint64 pid)
{
    const QDeadlineTimer slow(_limits.parentExitTimeout);
    bool noted = false;
    while (isAlive(pid)) {
        if (_exists(workEntry::cancelled))
            return false;
        if (!noted && slow.hasExpired()) {
            _log(QStringLiteral("the program is still running after %1 ms; waiting for it to end")
                     .arg(_limits.parentExitTimeout.count()));
            noted = true;
        }
        QThread::msleep(static_cast<unsigned long>(_limits.pollPeriod.count()));
    }
    if (noted)
        _log(QStringLiteral("the program has ended"));
    return true;
}

// The colon is part of the match, so that build 12 accepts "12:" but not "123:", and a marker of
// another build does not count.
bool Updater::_isHealthy(const WindowsUpdatePlan &plan) const
{
    QFile healthy(_path(workEntry::healthy));
    return healthy.open(QIODevice::ReadOnly)
           && healthy.readAll().trimmed().startsWith(QByteArray::number(plan.build) + ':');
}

bool Updater::_waitForHealthy(const WindowsUpdatePlan &plan, qint64 newPid)
{
    const QDeadlineTimer deadline(_limits.healthyTimeout);
    for (;;) {
        // Sampled before the marker is read: a program that writes "healthy" and ends in between
        // is still seen as healthy. The other way round, its marker could be missed.
        const bool alive = isAlive(newPid);
        if (_isHealthy(plan))
            return true;
        if (!alive || deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(_limits.pollPeriod.count()));
    }
}

// Starts whichever release is at the installation path, new or previous, and returns its pid, or 0
// when it cannot be started.
qint64 Updater::_start(const WindowsUpdatePlan &plan, const QString &variable, const QString &value,
                       const QString &secondVariable, const QString &secondValue)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The updater's own environment may hold values from the start that led to it; they are
    // removed so that a restart with an error code does not also carry a work directory or build.
    for (const char *name :
         {"KORVANTA_UPDATE_WORK", "KORVANTA_UPDATE_BUILD", "KORVANTA_UPDATE_ERROR", "KORVANTA_UPDATER_HOLD_AT"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(variable, value);
    if (!secondVariable.isEmpty())
        environment.insert(secondVariable, secondValue);

    QProcess program;
    program.setProgram(QDir(plan.applicationDirectory).filePath(executableFileName()));
    program.setWorkingDirectory(plan.applicationDirectory);
    program.setProcessEnvironment(environment);
    // The program outlives the updater, so it is not tied to the updater's standard streams.
    program.setStandardInputFile(QProcess::nullDevice());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!program.startDetached(&pid)) {
        _log(QStringLiteral("cannot start %1").arg(program.program()));
        return 0;
    }
    _log(QStringLiteral("started %1 (process %2, %3=%4)").arg(program.program()).arg(pid).arg(variable, value));
    return pid;
}

void Updater::_cleanUp(Outcome outcome)
{
    // After a failure the log stays behind so the failure can be looked into;
    // a previous version that could not be put back is never deleted.
    if (outcome == Outcome::leftInPlace) {
        _log(QStringLiteral("the work directory is left as it is"));
        return;
    }
    const bool keepLog = outcome != Outcome::installed;
    // The log lies inside the directory about to be removed, and Windows does not delete a file
    // that is held open this way.
    if (!keepLog)
        _logFile.close();
    if (!removeWorkDirectory(_work, keepLog))
        _log(QStringLiteral("the work directory could not be removed in full"));
}

} // namespace korvanta::updater
