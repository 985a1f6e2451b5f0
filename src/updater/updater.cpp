#include "updater/updater.h"

#include "update/sha256_stream.h"
#include "update/update_host.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace korvanta::updater {

namespace {

std::chrono::milliseconds fromEnvironment(const char *name, std::chrono::milliseconds fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? std::chrono::milliseconds(value) : fallback;
}

bool isAlive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool isWritableDirectory(const QString &path)
{
    return QFileInfo(path).isDir() && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

} // namespace

UpdaterLimits UpdaterLimits::fromEnvironment()
{
    UpdaterLimits limits;
    limits.parentExitTimeout = updater::fromEnvironment("KORVANTA_UPDATER_PARENT_TIMEOUT_MS", limits.parentExitTimeout);
    limits.healthyTimeout = updater::fromEnvironment("KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS", limits.healthyTimeout);
    return limits;
}

Updater::Updater(QString workDirectory, UpdaterLimits limits)
    : _work(QDir(workDirectory).absolutePath()), _limits(limits),
      _logFile(QDir(_work).filePath(QStringLiteral("updater.log")))
{
    _logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void Updater::_log(const QString &line)
{
    if (!_logFile.isOpen())
        return;
    _logFile.write((QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8());
    _logFile.flush();
}

bool Updater::_exists(const QString &name) const
{
    return QFileInfo::exists(QDir(_work).filePath(name));
}

void Updater::_mark(const QString &name)
{
    QFile file(QDir(_work).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.flush() || ::fsync(file.handle()) != 0)
        _log(QStringLiteral("cannot write %1").arg(name));
}

int Updater::run()
{
    WindowsUpdatePlan plan;
    try {
        plan = WindowsUpdatePlan::load(_work);
    } catch (const std::exception &error) {
        _log(QStringLiteral("refused: %1").arg(QString::fromUtf8(error.what())));
        _mark(QStringLiteral("error"));
        return 1;
    }
    const QString parentOfInstallation = QFileInfo(plan.applicationDirectory).path();
    if (!isWritableDirectory(plan.applicationDirectory) || !isWritableDirectory(parentOfInstallation)
        || !QFileInfo(QDir(_work).filePath(QStringLiteral("incoming"))).isDir()) {
        _log(QStringLiteral("refused: %1 cannot be replaced").arg(plan.applicationDirectory));
        _mark(QStringLiteral("error"));
        return 1;
    }
    _mark(QStringLiteral("ready"));
    _log(QStringLiteral("ready to install build %1 into %2").arg(plan.build).arg(plan.applicationDirectory));

    const Outcome outcome = _replace(plan);
    _cleanUp(outcome != Outcome::installed);
    return outcome == Outcome::installed ? 0 : 1;
}

Updater::Outcome Updater::_replace(const WindowsUpdatePlan &plan)
{
    if (!_waitForParent(plan.parentPid)) {
        _log(QStringLiteral("the program did not end; nothing was changed"));
        return Outcome::abandoned;
    }
    if (_exists(QStringLiteral("cancelled"))) {
        _log(QStringLiteral("the program cancelled the update; nothing was changed"));
        return Outcome::abandoned;
    }

    const QString executable = QDir(plan.applicationDirectory).filePath(executableFileName());
    QString hash;
    try {
        hash = Sha256Stream::fileHex(executable);
    } catch (const std::exception &) {
    }
    if (hash != plan.originalHash) {
        // Someone else changed the installation meanwhile: leave it alone and
        // bring back whatever is there.
        _log(QStringLiteral("the installed program changed since the update was prepared; nothing was replaced"));
        _start(plan, QStringLiteral("KORVANTA_UPDATE_ERROR"), QStringLiteral("cancelled"));
        return Outcome::abandoned;
    }

    const QString backup = QDir(_work).filePath(QStringLiteral("backup"));
    const QString incoming = QDir(_work).filePath(QStringLiteral("incoming"));
    if (!QDir().rename(plan.applicationDirectory, backup)) {
        _log(QStringLiteral("cannot move the installation aside; nothing was replaced"));
        _start(plan, QStringLiteral("KORVANTA_UPDATE_ERROR"), QStringLiteral("permission"));
        return Outcome::abandoned;
    }
    if (!QDir().rename(incoming, plan.applicationDirectory)) {
        _log(QStringLiteral("cannot move the new release in"));
        _restorePrevious(plan, QStringLiteral("permission"));
        return Outcome::rolledBack;
    }
    _log(QStringLiteral("installation replaced; starting the new version"));

    const qint64 newPid = _start(plan, QStringLiteral("KORVANTA_UPDATE_WORK"), QDir(_work).dirName(),
                                 QStringLiteral("KORVANTA_UPDATE_BUILD"), QString::number(plan.build));
    if (newPid > 0 && _waitForHealthy(plan, newPid)) {
        _log(QStringLiteral("the new version reported healthy"));
        return Outcome::installed;
    }
    if (isAlive(newPid))
        ::kill(static_cast<pid_t>(newPid), SIGKILL);
    _log(QStringLiteral("the new version did not come up; restoring the previous one"));
    QDir().rename(plan.applicationDirectory, QDir(_work).filePath(QStringLiteral("failed")));
    _restorePrevious(plan, QStringLiteral("rollback"));
    return Outcome::rolledBack;
}

bool Updater::_waitForParent(qint64 pid)
{
    const QDeadlineTimer deadline(_limits.parentExitTimeout);
    while (isAlive(pid)) {
        if (deadline.hasExpired() || _exists(QStringLiteral("cancelled")))
            return !isAlive(pid);
        QThread::msleep(static_cast<unsigned long>(_limits.pollPeriod.count()));
    }
    return true;
}

bool Updater::_waitForHealthy(const WindowsUpdatePlan &plan, qint64 newPid)
{
    const QDeadlineTimer deadline(_limits.healthyTimeout);
    const QByteArray expectedBuild = QByteArray::number(plan.build) + ':';
    for (;;) {
        const bool alive = isAlive(newPid);
        QFile healthy(QDir(_work).filePath(QStringLiteral("healthy")));
        if (healthy.open(QIODevice::ReadOnly) && healthy.readAll().trimmed().startsWith(expectedBuild))
            return true;
        if (!alive || deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(_limits.pollPeriod.count()));
    }
}

qint64 Updater::_start(const WindowsUpdatePlan &plan, const QString &variable, const QString &value,
                       const QString &secondVariable, const QString &secondValue)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"KORVANTA_UPDATE_WORK", "KORVANTA_UPDATE_BUILD", "KORVANTA_UPDATE_ERROR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(variable, value);
    if (!secondVariable.isEmpty())
        environment.insert(secondVariable, secondValue);

    QProcess program;
    program.setProgram(QDir(plan.applicationDirectory).filePath(executableFileName()));
    program.setWorkingDirectory(plan.applicationDirectory);
    program.setProcessEnvironment(environment);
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

void Updater::_restorePrevious(const WindowsUpdatePlan &plan, const QString &errorCode)
{
    if (!QDir().rename(QDir(_work).filePath(QStringLiteral("backup")), plan.applicationDirectory)) {
        _log(QStringLiteral("cannot restore the previous version; it stays in %1").arg(_work));
        return;
    }
    _log(QStringLiteral("previous version restored"));
    _start(plan, QStringLiteral("KORVANTA_UPDATE_ERROR"), errorCode);
}

void Updater::_cleanUp(bool keepLog)
{
    // After a failure the log stays behind so the failure can be looked
    // into; a backup that could not be put back is never deleted.
    QDir work(_work);
    if (!keepLog) {
        _logFile.close();
        work.removeRecursively();
        return;
    }
    for (const QFileInfo &entry : work.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == u"updater.log" || entry.fileName() == u"backup")
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace korvanta::updater
