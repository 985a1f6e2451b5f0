// The hand-off end to end: the real KorvantaUpdater replaces an installation
// whose program is a small stand-in (tests/updater/standin) that acknowledges
// the update, or never does.
#include "release_builder.h"
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "update/sha256_stream.h"
#include "update/update_exception.h"
#include "update/windows_update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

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
        root = QFileInfo(tmp.path()).canonicalFilePath();
        install = root + "/app";
        makeInstallation(install, "2010 ack");
        qputenv("KORVANTA_STANDIN_LOG", QFile::encodeName(log()));
        // Generous for a busy machine; the rollback test shortens it.
        qputenv("KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS", "15000");
        qputenv("KORVANTA_UPDATER_PARENT_TIMEOUT_MS", "15000");
    }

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
        ASSERT_TRUE(QFile::copy(binDir() + "/tests/updater/standin/korvanta-standin", dir + "/korvanta"));
        ASSERT_TRUE(QFile::copy(binDir() + "/src/updater/KorvantaUpdater", dir + "/KorvantaUpdater"));
        writeFile(dir + "/korvanta-cli", "cli");
        writeFile(dir + "/data/app.so", behaviour);
        writeFile(dir + "/data/assets/manifest.json", "{}");
    }

    /// Serves the release of build 2011 whose program behaves as `behaviour`.
    void publish(const QByteArray &behaviour)
    {
        makeInstallation(root + "/release", behaviour);
        release::zipDirectory(root + "/release", root + "/served.zip");
        package.platform = QStringLiteral("linux");
        package.version = QStringLiteral("1.4.4");
        package.build = 2011;
        package.sha256 = Sha256Stream::fileHex(root + "/served.zip");
        package.size = QFileInfo(root + "/served.zip").size();
        package.url = QUrl(server.baseUrl() + "/download/updates/linux/" + package.sha256);
        testing::HttpResponse response;
        response.body = readFile(root + "/served.zip");
        server.setRoute(package.url.path().toLatin1(), response);
    }

    /// Runs the old program, installs the release and quits it the way the
    /// application does once the updater has taken over.
    void installRelease()
    {
        running.start(install + "/korvanta", {"--idle"});
        ASSERT_TRUE(running.waitForStarted());
        UpdateHost host;
        host.executablePath = install + "/korvanta";
        host.processId = running.processId();
        host.versionSource = [] { return QStringLiteral("1.4.3+2010"); };
        host.platform = QStringLiteral("linux");
        host.confirmTimeout = 5000ms;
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
        return QDir(root).entryList({".korvanta-update-*"}, QDir::Dirs | QDir::Hidden);
    }

    QStringList logLines() const { return QString::fromUtf8(readFile(log())).split(u'\n', Qt::SkipEmptyParts); }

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

    EXPECT_TRUE(QTest::qWaitFor([&] { return workDirectories().isEmpty(); }, 20'000))
        << "the updater removes its work directory when done";
    EXPECT_EQ(readFile(install + "/data/app.so"), "2011 ack");
    QTest::qWaitFor([&] { return logLines().size() >= 2; }, 10'000);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2) << readFile(log()).constData();
    EXPECT_TRUE(lines[0].startsWith("started build=2011 work=.korvanta-update-")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" updateBuild=2011 error=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("healthy 2011:")) << lines[1].toStdString();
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
    EXPECT_EQ(readFile(install + "/korvanta-cli"), "cli");
    ASSERT_EQ(workDirectories().size(), 1);
    EXPECT_EQ(QDir(root + "/" + workDirectories().first()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"updater.log"})
        << "only the log of the failed update stays";
}

/// Runs the updater directly on a work directory the test prepares.
class UpdaterContractTest : public UpdaterTest
{
protected:
    QString work() const { return root + "/.korvanta-update-direct"; }

    void prepareWork(const QString &originalHash)
    {
        makeInstallation(work() + "/incoming", "2011 ack");
        QProcess gone;
        gone.start("true");
        const qint64 pid = gone.processId();
        gone.waitForFinished();
        WindowsUpdatePlan{work(), install, pid, 2011, originalHash}.save();
    }

    int runUpdater()
    {
        QProcess updater;
        updater.setWorkingDirectory(work());
        updater.start(binDir() + "/src/updater/KorvantaUpdater", {work()});
        updater.waitForFinished(10'000);
        return updater.exitCode();
    }
};

TEST_F(UpdaterContractTest, RefusesAnUnreadablePlanOrAnInstallationItCannotReplace)
{
    writeFile(work() + "/plan.json", "{not json");
    EXPECT_EQ(runUpdater(), 1);
    EXPECT_TRUE(QFile::exists(work() + "/error"));
    EXPECT_FALSE(QFile::exists(work() + "/ready"));

    QFile::remove(work() + "/error");
    prepareWork(Sha256Stream::fileHex(install + "/korvanta"));
    WindowsUpdatePlan{work(), root + "/no-such-installation", 1, 2011, QString(64, u'a')}.save();
    EXPECT_EQ(runUpdater(), 1);
    EXPECT_TRUE(QFile::exists(work() + "/error"));
    EXPECT_FALSE(QFile::exists(work() + "/ready"));
}

TEST_F(UpdaterContractTest, TouchesNothingWhenTheProgramCancelled)
{
    prepareWork(Sha256Stream::fileHex(install + "/korvanta"));
    writeFile(work() + "/cancelled", "cancelled");
    EXPECT_EQ(runUpdater(), 1);
    EXPECT_EQ(readFile(install + "/data/app.so"), "2010 ack");
    EXPECT_FALSE(QFile::exists(log())) << "no program was started";
}

TEST_F(UpdaterContractTest, LeavesAnInstallationThatChangedMeanwhile)
{
    prepareWork(QString(64, u'0'));
    EXPECT_EQ(runUpdater(), 1);
    EXPECT_EQ(readFile(install + "/data/app.so"), "2010 ack");
    // The restarted program writes its line a moment after creating the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).endsWith("\n"); }, 10'000));
    EXPECT_EQ(logLines(), QStringList{"started build=2010 work= updateBuild= error=cancelled"});
}

} // namespace
} // namespace korvanta
