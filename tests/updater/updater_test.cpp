// The hand-off end to end: the real KorvantaUpdater replaces an installation
// whose program is a small stand-in (tests/updater/standin) that acknowledges
// the update, or never does.
#include "platform/platform_file_system.h"
#include "release_builder.h"
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "update/extract_release.h"
#include "update/sha256_stream.h"
#include "update/update_endpoint.h"
#include "update/update_exception.h"
#include "update/update_handoff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace korvanta {
namespace {

using namespace std::chrono_literals;

/// The build directory: from the test environment, else the parent of this
/// test program's folder (build/tests).
QString binDir()
{
    const QString fromEnvironment = qEnvironmentVariable("KORVANTA_TEST_BIN_DIR");
    return fromEnvironment.isEmpty() ? QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath()
                                     : fromEnvironment;
}

/// A program's file name on this platform ("korvanta", "korvanta.exe").
QString exe(const char *name)
{
#ifdef Q_OS_WIN
    return QString::fromLatin1(name) + QStringLiteral(".exe");
#else
    return QString::fromLatin1(name);
#endif
}

// A file that cannot be opened reads as "(missing)", which no test expects as content. Polling
// loops can therefore call this before the file exists, and a failed comparison shows an absent
// file apart from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Creates the parent folders first, so tests can write into a work directory that does not exist
// yet. It returns void because ASSERT_TRUE needs that; a failed open ends this function but not
// its caller.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

/// An installation of build 2010 in root/app and a release of build 2011
/// in root/release, both made of the stand-in and the real updater.
class UpdaterTest : public ::testing::Test
{
protected:
    UpdaterTest()
    {
        // The canonical path has symbolic links resolved, so paths built from it match those the
        // system reports for open files, which the strace test compares as text.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        install = root + "/app";
        makeInstallation(install, "2010 ack");
        qputenv("KORVANTA_STANDIN_LOG", QFile::encodeName(log()));
        // Generous for a busy machine; the rollback test shortens it.
        qputenv("KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS", "15000");
        qputenv("KORVANTA_UPDATER_PARENT_TIMEOUT_MS", "15000");
    }

    // Runs before the members are destroyed, so an old program left by an early ASSERT is gone
    // before its folder is deleted. The variables are unset because they belong to the whole test
    // process and would reach later tests.
    ~UpdaterTest() override
    {
        if (running.state() != QProcess::NotRunning) {
            running.kill();
            running.waitForFinished();
        }
        qunsetenv("KORVANTA_STANDIN_LOG");
        qunsetenv("KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS");
        qunsetenv("KORVANTA_UPDATER_PARENT_TIMEOUT_MS");
    }

    QString log() const { return root + "/standin.log"; }

    static void makeInstallation(const QString &dir, const QByteArray &behaviour)
    {
        QDir().mkpath(dir + "/data/assets");
        ASSERT_TRUE(
            QFile::copy(binDir() + "/tests/updater/standin/" + exe("korvanta-standin"), dir + "/" + exe("korvanta")));
        ASSERT_TRUE(
            QFile::copy(binDir() + "/src/updater/" + exe("KorvantaUpdater-test"), dir + "/" + exe("KorvantaUpdater")));
        writeFile(dir + "/" + exe("korvanta-cli"), "cli");
        // A release's programs are executable, or the installer refuses it.
        QFile::setPermissions(dir + "/" + exe("korvanta-cli"),
                              QFile::permissions(dir + "/" + exe("korvanta-cli")) | QFile::ExeOwner);
#ifdef Q_OS_WIN
        // Qt's own libraries, which a Windows program loads from beside itself first.
        const QString qtLibraries = QLibraryInfo::path(QLibraryInfo::BinariesPath);
        for (const char *library : {"Qt6Core.dll", "Qt6Quick.dll"})
            ASSERT_TRUE(QFile::copy(qtLibraries + "/" + library, dir + "/" + library)) << library;
        writeFile(dir + "/qt.conf", "");
#endif
        writeFile(dir + "/data/app.so", behaviour);
        writeFile(dir + "/data/assets/manifest.txt", "{}");
    }

    /// Serves the release of build 2011 whose program behaves as `behaviour`.
    void publish(const QByteArray &behaviour)
    {
        makeInstallation(root + "/release", behaviour);
        release::zipDirectory(root + "/release", root + "/served.zip");
        package.platform = UpdateEndpoint::builtInPlatform();
        package.version = QStringLiteral("1.4.4");
        package.build = 2011;
        package.sha256 = Sha256Stream::fileHex(root + "/served.zip");
        package.size = QFileInfo(root + "/served.zip").size();
        package.url = QUrl(server.baseUrl() + "/download/updates/" + package.platform + "/" + package.sha256);
        testing::HttpResponse response;
        response.body = readFile(root + "/served.zip");
        server.setRoute(package.url.path().toLatin1(), response);
    }

    /// Runs the old program, installs the release and quits it the way the
    /// application does once the updater has taken over.
    void installRelease()
    {
        running.start(install + "/" + exe("korvanta"), {"--idle"});
        ASSERT_TRUE(running.waitForStarted());
        UpdateHost host;
        host.executablePath = install + "/" + exe("korvanta");
        host.processId = running.processId();
        host.versionSource = [] { return QStringLiteral("1.4.3+2010"); };
        host.platform = UpdateEndpoint::builtInPlatform();
        host.confirmTimeout = 5000ms;
        host.fileSystem = &platformFileSystem();
        AppUpdater updater(host);
        const auto quit = [this] {
            running.kill();
            running.waitForFinished();
        };
        // A copy: QCoro moves from whatever co_return names.
        const auto supportDirectory = [this]() -> QCoro::Task<QString> { co_return QString(root); };
        testing::await(updater.install(package, {}, quit, supportDirectory));
    }

    QStringList workDirectories() const
    {
        // The names begin with a dot, so without QDir::Hidden the list would be empty and the
        // checks that the directory is gone would prove nothing.
        return QDir(root).entryList({".korvanta-update-*"}, QDir::Dirs | QDir::Hidden);
    }

    QStringList logLines() const
    {
        return QString::fromUtf8(readFile(log())).split(u'\n', Qt::SkipEmptyParts);
    }

    /// Waits until the work directories are as `settled` says. Windows keeps
    /// a running program's file, so there the updater's own copy stays until
    /// the installed program's next start clears it once the updater has
    /// ended: the program is started again (logging elsewhere) until then.
    bool workDirectoriesSettle(const std::function<bool()> &settled)
    {
#ifdef Q_OS_WIN
        return QTest::qWaitFor(
            [&] {
                if (settled())
                    return true;
                QProcess program;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("KORVANTA_STANDIN_LOG"), root + "/later-starts.log");
                program.setProcessEnvironment(environment);
                program.start(install + "/" + exe("korvanta"), {});
                program.waitForFinished(10'000);
                return settled();
            },
            30'000);
#else
        return QTest::qWaitFor(settled, 20'000);
#endif
    }

    // Declared first and so destroyed last: the server and the process object are gone before the
    // folder is removed.
    QTemporaryDir tmp;
    QString root, install;
    testing::LoopbackHttpServer server;
    ReleasePackage package;
    QProcess running;
};

TEST_F(UpdaterTest, ReplacesTheInstallationAndStartsTheNewVersion)
{
    publish("2011 ack");
    installRelease();

    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines().size() >= 2; }, 20'000));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2) << readFile(log()).constData();
    EXPECT_TRUE(lines[0].startsWith("started build=2011 work=.korvanta-update-")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" updateBuild=2011 error=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("healthy 2011:")) << lines[1].toStdString();
    EXPECT_TRUE(workDirectoriesSettle([&] { return workDirectories().isEmpty(); }))
        << "the work directory goes when the update is done";
    EXPECT_EQ(readFile(install + "/data/app.so"), "2011 ack");
}

TEST_F(UpdaterTest, RollsBackANewVersionThatNeverAcknowledges)
{
    publish("2011 hang");
    qputenv("KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS", "1500");
    installRelease();

    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).contains("error=rollback"); }, 20'000))
        << readFile(log()).constData();
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("started build=2011 work=.korvanta-update-"));
    EXPECT_EQ(lines[1], "started build=2010 work= updateBuild= error=rollback");
    EXPECT_EQ(readFile(install + "/data/app.so"), "2010 ack");
    EXPECT_EQ(readFile(install + "/" + exe("korvanta-cli")), "cli");
    const auto onlyTheLog = [&] {
        return workDirectories().size() == 1
               && QDir(root + "/" + workDirectories().first()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                      == QStringList{"updater.log"};
    };
    EXPECT_TRUE(workDirectoriesSettle(onlyTheLog)) << "only the log of the failed update stays";
}

/// Runs the updater directly on a work directory the test prepares.
class UpdaterContractTest : public UpdaterTest
{
protected:
    // A fixed name, so that a second updater run finds what a killed one left. It also matches the
    // pattern in workDirectories().
    QString work() const { return root + "/.korvanta-update-direct"; }

    /// A work directory `dir` as the program leaves it for the updater: the
    /// release of build 2011 behaving as `behaviour` unpacked in "incoming",
    /// and a plan whose program is `parentPid` (by default one that ended).
    void prepareWorkAt(const QString &dir, const QString &originalHash, const QByteArray &behaviour = "2011 ack",
                       qint64 parentPid = 0)
    {
        makeInstallation(dir + "/incoming", behaviour);
        if (parentPid == 0) {
            // A program that ends at once: the stand-in, asked for the build
            // of an installation that is not there.
            QProcess gone;
            gone.start(binDir() + "/tests/updater/standin/" + exe("korvanta-standin"), {"--probe"});
            parentPid = gone.processId();
            gone.waitForFinished();
        }
        WindowsUpdatePlan{dir, install, parentPid, 2011, originalHash}.save(platformFileSystem());
    }

    void prepareWork(const QString &originalHash, const QByteArray &behaviour = "2011 ack", qint64 parentPid = 0)
    {
        prepareWorkAt(work(), originalHash, behaviour, parentPid);
    }

    /// The updater to start on the work directory `dir`. Windows keeps a
    /// running program's file and folder, so there it runs as the program
    /// starts it, from a copy in the work directory, which the next start of
    /// the program clears; elsewhere the built one runs.
    QString updaterFor(const QString &dir) const
    {
        const QString built = binDir() + "/src/updater/" + exe("KorvantaUpdater-test");
#ifdef Q_OS_WIN
        const QString copy = dir + "/" + exe("KorvantaUpdater");
        QFile::remove(copy);
        return QFile::copy(built, copy) ? copy : built;
#else
        Q_UNUSED(dir);
        return built;
#endif
    }

    QString installedHash() const
    {
        return Sha256Stream::fileHex(install + "/" + exe("korvanta"));
    }

    int runUpdater(const QString &dir = {})
    {
        QProcess updater;
        const QString target = dir.isEmpty() ? work() : dir;
        updater.setWorkingDirectory(target);
        updater.start(updaterFor(target), {target});
        updater.waitForFinished(20'000);
        return updater.exitCode();
    }

    QByteArray updaterLog(const QString &dir = {}) const
    {
        return readFile((dir.isEmpty() ? work() : dir) + "/updater.log");
    }

    /// Starts the updater on `dir` so that it stops at `step`, waits until
    /// it is there, and kills it with SIGKILL. With `afterNewVersion`, the
    /// kill waits until the new version it started has gone through its
    /// start-up (acknowledged and looked for unfinished updates while the
    /// updater still held its lock), so that what the test sees next does
    /// not depend on which of the two was faster.
    void killUpdaterAt(const QByteArray &step, const QString &dir = {}, bool afterNewVersion = false)
    {
        const QString target = dir.isEmpty() ? work() : dir;
        qputenv("KORVANTA_UPDATER_HOLD_AT", step);
        QProcess updater;
        updater.setWorkingDirectory(target);
        updater.start(updaterFor(target), {target});
        qunsetenv("KORVANTA_UPDATER_HOLD_AT");
        ASSERT_TRUE(updater.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return updaterLog(dir).contains("holding at " + step); }, 20'000))
            << updaterLog(dir).constData();
        if (afterNewVersion) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).contains("healthy 2011:"); }, 20'000));
        }
        EXPECT_GT(runnableBuild(), 0) << "while the updater stands at " << step.constData();
        updater.kill(); // SIGKILL, TerminateProcess
        ASSERT_TRUE(updater.waitForFinished());
    }

    /// The build of the installation when it is a complete release whose
    /// programs are executable and whose program starts; 0 otherwise.
    qint64 runnableBuild() const
    {
        for (const QString &required : requiredReleaseFiles()) {
            if (!QFileInfo(install + "/" + required).isFile())
                return 0;
        }
        for (const QString &program : requiredReleasePrograms()) {
            if (!QFileInfo(install + "/" + program).isExecutable())
                return 0;
        }
        QProcess probe;
        probe.start(install + "/" + exe("korvanta"), {"--probe"});
        if (!probe.waitForFinished(10'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return 0;
        return probe.readAllStandardOutput().trimmed().toLongLong();
    }

    QStringList workEntries(const QString &dir = {}) const
    {
        // Hidden entries are listed too, so a leftover dot file would fail the checks that only
        // updater.log stays.
        return QDir(dir.isEmpty() ? work() : dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(UpdaterContractTest, RefusesAnUnreadablePlanOrAnInstallationItCannotReplace)
{
    writeFile(work() + "/plan.json", "{not json");
    EXPECT_EQ(runUpdater(), 1);
    EXPECT_TRUE(QFile::exists(work() + "/error"));
    EXPECT_FALSE(QFile::exists(work() + "/ready"));

    QFile::remove(work() + "/error");
    prepareWork(installedHash());
    WindowsUpdatePlan{work(), root + "/no-such-installation", 1, 2011, QString(64, u'a')}.save(platformFileSystem());
    EXPECT_EQ(runUpdater(), 1);
    EXPECT_TRUE(QFile::exists(work() + "/error"));
    EXPECT_FALSE(QFile::exists(work() + "/ready"));
}

TEST_F(UpdaterContractTest, TouchesNothingWhenTheProgramCancelled)
{
    prepareWork(installedHash());
    writeFile(work() + "/cancelled", "cancelled");
    EXPECT_EQ(runUpdater(), 1);
    EXPECT_EQ(readFile(install + "/data/app.so"), "2010 ack");
    EXPECT_FALSE(QFile::exists(log())) << "no program was started";
}

TEST_F(UpdaterContractTest, LeavesAnInstallationThatChangedMeanwhile)
{
    // Not the hash of the installed program, as if that had been replaced after the plan was made.
    // The updater keeps the installation and starts it again with error=cancelled.
    prepareWork(QString(64, u'0'));
    EXPECT_EQ(runUpdater(), 1);
    EXPECT_EQ(readFile(install + "/data/app.so"), "2010 ack");
    // The restarted program writes its line a moment after creating the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).endsWith("\n"); }, 10'000));
    EXPECT_EQ(logLines(), QStringList{"started build=2010 work= updateBuild= error=cancelled"});
}

TEST_F(UpdaterContractTest, EndsBeforeTouchingAnythingWhenReadyCannotBeWritten)
{
    prepareWork(installedHash());
    // The tests run as root, whom a read-only folder does not stop: a folder
    // in the marker's place makes its write fail as a full disk would.
    QDir().mkpath(work() + "/ready");

    EXPECT_EQ(runUpdater(), 1);
    EXPECT_TRUE(QFileInfo(work() + "/error").isFile()) << "the program is told at once";
    EXPECT_TRUE(QFileInfo(work() + "/ready").isDir()) << "no marker appeared";
    EXPECT_FALSE(QFileInfo::exists(work() + "/ready.part"));
    EXPECT_FALSE(QFileInfo::exists(work() + "/swap.json")) << "no swap was begun";
    EXPECT_EQ(readFile(install + "/data/app.so"), "2010 ack");
    EXPECT_EQ(readFile(work() + "/incoming/data/app.so"), "2011 ack");
    EXPECT_FALSE(QFile::exists(log())) << "no program was started";
    EXPECT_TRUE(updaterLog().contains("refused: cannot write ready")) << updaterLog().constData();
}

// Windows runs a program by its name, whatever its bits.
#ifndef Q_OS_WIN
TEST_F(UpdaterContractTest, RefusesAnUnpackedReleaseWhoseProgramsCannotRun)
{
    prepareWork(installedHash());
    QFile::setPermissions(work() + "/incoming/korvanta-cli", QFile::ReadOwner | QFile::WriteOwner);

    EXPECT_EQ(runUpdater(), 1);
    EXPECT_TRUE(QFileInfo(work() + "/error").isFile());
    EXPECT_FALSE(QFileInfo::exists(work() + "/ready"));
    EXPECT_EQ(readFile(install + "/data/app.so"), "2010 ack");
    EXPECT_TRUE(updaterLog().contains("a required program is not executable: korvanta-cli"))
        << updaterLog().constData();
}
#endif

TEST_F(UpdaterContractTest, WaitsForASlowProgramToEndAndThenInstalls)
{
    // The old program is still ending long after the updater's wait.
    running.start(install + "/" + exe("korvanta"), {"--idle"});
    ASSERT_TRUE(running.waitForStarted());
    prepareWork(installedHash(), "2011 ack", running.processId());
    qputenv("KORVANTA_UPDATER_PARENT_TIMEOUT_MS", "300");
    QProcess updater;
    updater.setWorkingDirectory(work());
    updater.start(updaterFor(work()), {work()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return updaterLog().contains("still running after 300 ms"); }, 10'000))
        << updaterLog().constData();
    QTest::qWait(700);
    EXPECT_EQ(updater.state(), QProcess::Running) << "the updater does not give up on a program still ending";
    EXPECT_EQ(readFile(install + "/data/app.so"), "2010 ack") << "nothing is replaced while it runs";
    EXPECT_FALSE(QFile::exists(log())) << "and no second program is started beside it";

    running.kill();
    running.waitForFinished();
    ASSERT_TRUE(updater.waitForFinished(20'000));
    EXPECT_EQ(updater.exitCode(), 0);
    EXPECT_EQ(readFile(install + "/data/app.so"), "2011 ack");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).contains("healthy 2011:"); }, 10'000))
        << "the new version ran: " << readFile(log()).constData();
    EXPECT_TRUE(workDirectoriesSettle([&] { return workDirectories().isEmpty(); }))
        << workEntries().join(u' ').toStdString();
}

TEST_F(UpdaterContractTest, ClearsAnEarlierUpdateItsUpdaterLeftUnfinished)
{
    const QString earlier = root + "/.korvanta-update-earlier";
    prepareWorkAt(earlier, installedHash());
    killUpdaterAt("journal", earlier);
    prepareWork(installedHash());

    EXPECT_EQ(runUpdater(), 0);
    EXPECT_EQ(readFile(install + "/data/app.so"), "2011 ack");
    EXPECT_TRUE(workDirectoriesSettle([&] { return workEntries(earlier) == QStringList{"updater.log"}; }))
        << "only the earlier update's log stays: " << workEntries(earlier).join(u' ').toStdString();
    EXPECT_EQ(runnableBuild(), 2011);
}

// Watched with strace, Linux's; Windows' swap is a series of renames.
#ifndef Q_OS_WIN
TEST_F(UpdaterContractTest, PutsTheSwapOnDiskBeforeThePreviousVersionGoes)
{
    // Watched from outside: the system calls of the real updater (strace,
    // file descriptors shown with their paths).
    if (QProcess::execute("strace", {"-o", "/dev/null", "true"}) != 0)
        GTEST_SKIP() << "strace is not available";
    prepareWork(installedHash());
    const QString trace = root + "/updater.trace";
    QProcess updater;
    updater.setWorkingDirectory(work());
    updater.start("strace", {"-f", "-y", "-e", "trace=fsync,fdatasync,renameat2,rename,unlink,unlinkat,rmdir", "-o",
                             trace, binDir() + "/src/updater/KorvantaUpdater-test", work()});
    ASSERT_TRUE(updater.waitForFinished(30'000));
    ASSERT_EQ(updater.exitCode(), 0);
    EXPECT_EQ(readFile(install + "/data/app.so"), "2011 ack");

    // The updater's own calls: those of the first process in the trace.
    const QStringList all = QString::fromUtf8(readFile(trace)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(all.isEmpty());
    const QString pid = all.first().section(u' ', 0, 0);
    QStringList calls;
    for (const QString &line : all) {
        if (line.section(u' ', 0, 0) == pid)
            calls.append(line.section(u' ', 1).simplified());
    }
    const auto first = [&](const QString &needle) {
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (calls[i].contains(needle))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype swap = first("/incoming\", AT_FDCWD");
    ASSERT_GE(swap, 0) << calls.join(u'\n').toStdString();
    EXPECT_TRUE(calls[swap].contains("RENAME_EXCHANGE")) << calls[swap].toStdString();
    for (const QString &file :
         {QStringLiteral("korvanta"), QStringLiteral("KorvantaUpdater"), QStringLiteral("korvanta-cli"),
          QStringLiteral("data/app.so"), QStringLiteral("data/assets/manifest.txt")}) {
        const qsizetype at = first("<" + work() + "/incoming/" + file + ">)");
        EXPECT_GE(at, 0) << file.toStdString() << " was never flushed";
        EXPECT_LT(at, swap) << file.toStdString() << " flushed only after the swap";
    }
    qsizetype parentFlushed = -1;
    for (qsizetype i = swap + 1; i < calls.size() && parentFlushed < 0; ++i) {
        if (calls[i].startsWith("fsync(") && calls[i].contains("<" + root + ">)"))
            parentFlushed = i;
    }
    ASSERT_GE(parentFlushed, 0) << "the installation's folder is flushed after the swap";
    const qsizetype backupRemoved = first("\"" + work() + "/incoming/");
    ASSERT_GE(backupRemoved, 0) << "the previous version is removed in the end";
    EXPECT_GT(backupRemoved, parentFlushed) << "the previous version goes only once the swap is on disk";
}
#endif

/// The updater killed at one step of the hand-off, then started again on
/// the same work directory ("updater"), or the installed program started
/// instead ("program").
struct KillCase
{
    // Passed to the updater in KORVANTA_UPDATER_HOLD_AT and expected back in its log after
    // "holding at", so the spelling has to match the updater's.
    const char *step;
    /// How the new version behaves: "ack" or "hang" (never healthy).
    const char *newVersion;
    // Only "updater" is compared; another value takes the branch that starts the program.
    const char *restart;
    /// The build installed in the end.
    qint64 finalBuild;
};

// GoogleTest finds this through the argument's namespace and describes a failed case in words
// instead of raw bytes.
void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << "killed at " << c.step << ", new version " << c.newVersion << ", then the " << c.restart << " starts";
}

// WithParamInterface instead of TestWithParam, because the fixture already derives from
// ::testing::Test and must not do so twice.
class UpdaterKilledTest : public UpdaterContractTest, public ::testing::WithParamInterface<KillCase>
{};

TEST_P(UpdaterKilledTest, LeavesARunnableInstallationAndIsFinishedOrUndoneAfterwards)
{
    const KillCase &c = GetParam();
    const bool hang = QByteArray(c.newVersion) == "hang";
    if (hang)
        qputenv("KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS", "1500");
    prepareWork(installedHash(), QByteArray("2011 ") + c.newVersion);

    const bool newVersionStarted = QByteArray(c.step) == "started" || QByteArray(c.step) == "healthy";
    killUpdaterAt(c.step, {}, newVersionStarted && !hang);
    const qint64 afterKill = runnableBuild();
    EXPECT_TRUE(afterKill == 2010 || afterKill == 2011) << "a runnable installation right after the kill";
    if (afterKill == 2011) {
        EXPECT_EQ(readFile(work() + "/incoming/data/app.so"), "2010 ack") << "the previous version is kept meanwhile";
    }

    if (QByteArray(c.restart) == "updater") {
        const int exitCode = runUpdater();
        EXPECT_EQ(exitCode, c.finalBuild == 2011 ? 0 : 1) << updaterLog().constData();
    } else {
        // The program's start-up: acknowledge, then clear what the updater left.
        QProcess program;
        program.start(install + "/" + exe("korvanta"), {});
        ASSERT_TRUE(program.waitForFinished(20'000));
    }

    EXPECT_EQ(runnableBuild(), c.finalBuild) << updaterLog().constData();
    EXPECT_EQ(readFile(install + "/data/app.so"),
              QByteArray::number(c.finalBuild) + (c.finalBuild == 2011 ? " " + QByteArray(c.newVersion) : " ack"));
    if (c.finalBuild == 2011 && QByteArray(c.restart) == "updater") {
        EXPECT_TRUE(workDirectoriesSettle([&] { return workDirectories().isEmpty(); }))
            << "the previous version goes once the new one is confirmed: " << workEntries().join(u' ').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).contains("healthy 2011:"); }, 10'000));
        EXPECT_EQ(readFile(log()).count("healthy 2011:"), 1) << readFile(log()).constData();
    } else {
        EXPECT_TRUE(workDirectoriesSettle([&] { return workEntries() == QStringList{"updater.log"}; }))
            << "only the log stays: " << workEntries().join(u' ').toStdString();
    }
    if (hang && QByteArray(c.restart) == "updater") {
        ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).endsWith("error=rollback\n"); }, 10'000))
            << readFile(log()).constData();
    }
}

// A hanging version is paired with "program" only at "restored", when build 2010 is back in place.
// A started 2011 would sleep for 120 s, far beyond the 20 s the test waits.
INSTANTIATE_TEST_SUITE_P(
    Steps, UpdaterKilledTest,
    ::testing::Values(KillCase{"ready", "ack", "updater", 2011}, KillCase{"journal", "ack", "updater", 2011},
                      KillCase{"exchanged", "ack", "updater", 2011}, KillCase{"started", "ack", "updater", 2011},
                      KillCase{"healthy", "ack", "updater", 2011}, KillCase{"started", "hang", "updater", 2010},
                      KillCase{"rollback", "hang", "updater", 2010}, KillCase{"restored", "hang", "updater", 2010},
                      KillCase{"ready", "ack", "program", 2010}, KillCase{"journal", "ack", "program", 2010},
                      KillCase{"exchanged", "ack", "program", 2011}, KillCase{"started", "ack", "program", 2011},
                      KillCase{"healthy", "ack", "program", 2011}, KillCase{"restored", "hang", "program", 2010}));

} // namespace
} // namespace korvanta
