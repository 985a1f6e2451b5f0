/*
 * Carries an update from a release package to a separate updater process that replaces the
 * installation. AppUpdater::install() checks the version, lets prepareWindowsUpdate() fill a work
 * directory beside the installation, starts the updater copied there, and quits only after it
 * reports ready. The two processes talk through files in that directory: the plan, and the marks
 * ready, error, cancelled and healthy. After the restart, acknowledgeWindowsUpdate() finds the
 * same directory through environment variables and marks it healthy.
 */
#include "update/update_handoff.h"

#include "desktop/platform_error.h"
#include "update/extract_release.h"
#include "update/sha256_stream.h"
#include "update/update_exception.h"
#include "update/update_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

namespace korvanta {

namespace {

QString resolved(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist, so such a path is only made
    // absolute and cleaned, with its symbolic links left in place.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool isSameOrInside(const QString &path, const QString &directory)
{
    // The added slash keeps siblings apart: /opt/app2 starts with /opt/app but not with /opt/app/.
    // Both paths must already be resolved, since this compares text only.
    return path == directory || path.startsWith(directory.endsWith(u'/') ? directory : directory + u'/');
}

/// Removes the work directory unless it was handed over.
class WorkDirectoryGuard
{
public:
    explicit WorkDirectoryGuard(QString path) : _path(std::move(path)) {}
    ~WorkDirectoryGuard()
    {
        if (!_released)
            QDir(_path).removeRecursively();
    }
    void release() { _released = true; }

private:
    QString _path;
    bool _released = false;
};

} // namespace

UpdateHost UpdateHost::running(const FileSystem &fileSystem)
{
    UpdateHost host{QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid(), runningVersionText,
                    UpdateEndpoint::builtInPlatform()};
    host.fileSystem = &fileSystem;
    return host;
}

QString executableFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("korvanta.exe");
#else
    return QStringLiteral("korvanta");
#endif
}

QString updaterFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("KorvantaUpdater.exe");
#else
    return QStringLiteral("KorvantaUpdater");
#endif
}

namespace {

/// Puts the unpacked release on disk, files and folders, before anyone may
/// swap it in: otherwise a power cut soon after the swap could leave empty or
/// cut-off programs in the installation. On a worker thread (a release is
/// hundreds of files); file-system failures come back as UpdateFileError.
QCoro::Task<void> flushRelease(const QString &work, const QString &incoming, const FileSystem &fileSystem)
{
    // The worker gets copies of both paths but only a pointer to the file system, which must
    // therefore outlive the task.
    const FileSystem *files = &fileSystem;
    const auto flush = [work, incoming, files]() -> QString {
        try {
            files->flushTree(incoming);
            files->flushDirectory(work);
            return {};
        } catch (const std::exception &error) {
            // A failure crosses the thread boundary as text; an empty string means success.
            return QString::fromUtf8(error.what());
        }
    };
    QFuture<QString> running = QtConcurrent::run(flush);
    const QString failure = co_await running;
    if (!failure.isEmpty())
        throw UpdateFileError(failure.toStdString());
}

QCoro::Task<WindowsUpdatePlan> prepare(const ReleasePackage &package, const QString &supportDirectoryPath,
                                       const UpdateProgress &onProgress, const UpdateHost &host)
{
    const QString executable = resolved(host.executablePath);
    const QString installation = QFileInfo(executable).path();
    const QString support = resolved(supportDirectoryPath);
    // Data stored inside the installation would be caught up in the swap, so this is refused
    // before anything is created. A package for another platform gets the same code.
    if (package.platform != host.platform || isSameOrInside(support, installation))
        throw UpdateException(QStringLiteral("data_location"));
    const QString installedUpdater = QDir(installation).filePath(updaterFileName());
    if (!QFileInfo(installedUpdater).isFile())
        throw UpdateException(QStringLiteral("helper"));

    // The directory is a sibling of the installation, and acknowledgeWindowsUpdate() relies on
    // that to rebuild its path from the name alone.
    QTemporaryDir created(QDir(QFileInfo(installation).path()).filePath(workDirectoryPrefix.toString() + "XXXXXX"));
    if (!created.isValid())
        throw UpdateFileError("cannot create the work directory");
    // QTemporaryDir would delete the directory at the end of this function even on success, when
    // the updater still needs it. The guard takes over and deletes only on failure.
    created.setAutoRemove(false);
    const QString work = created.path();
    WorkDirectoryGuard guard(work);

    const QString archive = co_await downloadRelease(package, work, onProgress, host.download);
    if (onProgress)
        onProgress(UpdateStage::preparing, std::nullopt);
    const QString incoming = QDir(work).filePath(workEntry::incoming);
    if (!QDir().mkdir(incoming))
        throw UpdateFileError("cannot create incoming");
    const FileSystem &fileSystem = *host.fileSystem;
    co_await extractWindowsRelease(archive, incoming, fileSystem);
    co_await flushRelease(work, incoming, fileSystem);

    const WindowsUpdatePlan plan{work, installation, host.processId, package.build, Sha256Stream::fileHex(executable)};
    // The updater runs from this copy, so its own program file is not among those being replaced.
    if (!QFile::copy(installedUpdater, QDir(work).filePath(updaterFileName())))
        throw UpdateFileError("cannot copy the updater");
    // The plan is written last, so its presence means the release and the updater copy are in
    // place. Until release() runs, a failed write still removes the directory.
    plan.save(fileSystem);
    guard.release();
    co_return plan;
}

} // namespace

QCoro::Task<WindowsUpdatePlan> prepareWindowsUpdate(const ReleasePackage &package, const QString &supportDirectoryPath,
                                                    UpdateProgress onProgress, const UpdateHost &host)
{
    try {
        // Only file failures are translated; an UpdateException such as "data_location" passes
        // through with its own code. onProgress is held by value in this frame, while package and
        // host must outlive the awaited task.
        co_return co_await prepare(package, supportDirectoryPath, onProgress, host);
    } catch (const UpdateFileError &error) {
        qCWarning(updateLog) << "Preparing the update failed:" << error.what();
        throw UpdateException(QStringLiteral("permission"));
    }
}

QCoro::Task<void> startWindowsUpdater(const WindowsUpdatePlan &plan, const UpdateHost &host)
{
    const QDir work(plan.workDirectory);
    try {
        QProcess updater;
        updater.setProgram(work.filePath(updaterFileName()));
        updater.setArguments({work.absolutePath()});
        updater.setWorkingDirectory(work.absolutePath());
        updater.setStandardInputFile(QProcess::nullDevice());
        updater.setStandardOutputFile(QProcess::nullDevice());
        updater.setStandardErrorFile(QProcess::nullDevice());
        if (!updater.startDetached())
            throw UpdateException(QStringLiteral("helper"));

        const QDeadlineTimer deadline(host.confirmTimeout);
        for (;;) {
            // An error or an expired deadline wins over ready. With the defaults of 15 s and 100
            // ms the directory is looked at about 150 times.
            if (deadline.hasExpired() || work.exists(workEntry::error))
                throw UpdateException(QStringLiteral("helper"));
            if (work.exists(workEntry::ready))
                co_return;
            co_await QCoro::sleepFor(host.confirmPollPeriod);
        }
    } catch (...) {
        // Tell the updater, should it still come up, that this program keeps
        // running and nothing may be replaced.
        try {
            host.fileSystem->writeFlushed(work.filePath(workEntry::cancelled), QByteArrayLiteral("cancelled"));
        } catch (const UpdateFileError &error) {
            qCWarning(updateLog) << "Cannot mark the update cancelled:" << error.what();
        }
        // The inner handler has ended, so this rethrows the failure that led here, not the one
        // from writing the mark.
        throw;
    }
}

void acknowledgeWindowsUpdate(qint64 build, const UpdateHost &host)
{
    const QString name = qEnvironmentVariable("KORVANTA_UPDATE_WORK");
    bool ok = false;
    const qint64 updatedBuild = qEnvironmentVariable("KORVANTA_UPDATE_BUILD").toLongLong(&ok);
    // Without the updater's variables, as in an ordinary start, nothing is written. The name must
    // pass isWorkDirectoryName() before it is joined to a path.
    if (name.isEmpty() || !ok || updatedBuild != build || !isWorkDirectoryName(name))
        return;
    const QString installation = QFileInfo(resolved(host.executablePath)).path();
    const QDir work(QDir(QFileInfo(installation).path()).filePath(name));
    if (!work.exists(workEntry::ready))
        return;
    // Build 42 in process 1234 writes "42:1234".
    host.fileSystem->writeFlushed(work.filePath(workEntry::healthy),
                                  QByteArray::number(build) + ':' + QByteArray::number(host.processId));
}

int recoverInterruptedUpdates(const UpdateHost &host)
{
    return recoverInterruptedUpdates(QFileInfo(resolved(host.executablePath)).path(), *host.fileSystem);
}

AppUpdater::AppUpdater(UpdateHost host) : _host(std::move(host)) {}

QCoro::Task<void> AppUpdater::install(ReleasePackage package, UpdateProgress onProgress, std::function<void()> quitApp,
                                      SupportDirectory supportDirectory)
{
    if (_installing)
        throw UpdateException(QStringLiteral("busy"));
    // Set before the first co_await, so a second call made while this one is suspended gets
    // "busy". Success leaves it set, because the process is about to quit.
    _installing = true;
    try {
        const AppVersion installed = co_await readInstalledVersion(_host.versionSource);
        if (package.platform != _host.platform || !installed.isOlderThan(package.version, package.build))
            throw UpdateException(QStringLiteral("version"));
        const QString support = co_await supportDirectory();
        const WindowsUpdatePlan plan = co_await prepareWindowsUpdate(package, support, onProgress, _host);
        co_await startWindowsUpdater(plan, _host);
        if (onProgress)
            onProgress(UpdateStage::restarting, std::nullopt);
        quitApp();
    } catch (const PlatformError &error) {
        _installing = false;
        throw UpdateException(error.code());
    } catch (const UpdateFileError &) {
        _installing = false;
        throw UpdateException(QStringLiteral("permission"));
    } catch (...) {
        // Like the handlers above, this clears the flag so that install() can be called again
        // after a failure.
        _installing = false;
        throw;
    }
}

} // namespace korvanta
