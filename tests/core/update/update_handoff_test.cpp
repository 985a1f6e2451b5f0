#include "desktop/platform_error.h"
#include "lock_holder.h"
#include "platform/platform_file_system.h"
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "update/sha256_stream.h"
#include "update/update_exception.h"
#include "update/update_handoff.h"
#include "zip_builder.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using testing::HttpResponse;
using testing::LoopbackHttpServer;
using testing::programFile;

void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

/// The platform's file system, with every call recorded ("flushFile PATH")
/// and, on request, a failure for one path.
class RecordingFileSystem final : public FileSystem
{
public:
    void flushFile(const QString &path) const override
    {
        record("flushFile", path);
        real.flushFile(path);
    }
    void flushDirectory(const QString &path) const override
    {
        record("flushDirectory", path);
        real.flushDirectory(path);
    }
    void setPermissions(const QString &path, quint32 permissions) const override
    {
        real.setPermissions(path, permissions);
    }
    bool isExecutableFile(const QString &path) const override { return real.isExecutableFile(path); }
    void replace(const QString &from, const QString &to) const override
    {
        record("replace", from);
        real.replace(from, to);
    }
    void exchange(const QString &first, const QString &second) const override
    {
        record("exchange", first);
        real.exchange(first, second);
    }
    QString identity(const QString &path) const override { return real.identity(path); }
    std::unique_ptr<Lock> tryLock(const QString &path) const override { return real.tryLock(path); }

    QStringList calls() const
    {
        QMutexLocker locker(&mutex);
        return recorded;
    }

    /// Calls on a path ending so fail as a failing disk would.
    QString failOn;

private:
    void record(const char *operation, const QString &path) const
    {
        {
            QMutexLocker locker(&mutex);
            recorded.append(QString::fromLatin1(operation) + u' ' + path);
        }
        if (!failOn.isEmpty() && path.endsWith(failOn))
            throw UpdateFileError("input/output error");
    }

    const FileSystem &real = platformFileSystem();
    mutable QMutex mutex;
    mutable QStringList recorded;
};

/// An installation in a temporary folder (root/app) whose updater is a shell
/// script the test writes, and a release of it served over loopback HTTP.
class HandOffTest : public ::testing::Test
{
public:
    HandOffTest()
    {
        root = QFileInfo(tmp.path()).canonicalFilePath();
        install = root + "/app";
        support = root + "/support";
        QDir().mkpath(support);
        writeFile(install + "/" + program, "the running program", executable);
        writeFile(install + "/data/app.so", "module");
        setUpdater("touch ready");
        publish(testing::completeRelease());

        host.executablePath = install + "/" + program;
        host.processId = 4242;
        host.versionSource = [] { return QStringLiteral("1.4.3+2010"); };
        host.platform = QStringLiteral("linux");
        host.confirmTimeout = 10'000ms;
        host.confirmPollPeriod = 20ms;
        host.download = DownloadLimits{500ms, 64 * 1024};
        host.fileSystem = &platformFileSystem();
    }

    /// The installed updater, run in the work directory: it writes its
    /// argument to "argument", then runs `script` ("touch FILE", "sleep N").
    /// A shell script, or on Windows the stand-in program playing it.
    void setUpdater(const QByteArray &script)
    {
#ifdef Q_OS_WIN
        QFile::remove(install + "/" + updater);
        ASSERT_TRUE(
            QFile::copy(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR") + "/tests/updater/standin/korvanta-standin.exe",
                        install + "/" + updater));
        qputenv("KORVANTA_STANDIN_UPDATER_SCRIPT", script);
#else
        writeFile(install + "/" + updater, "#!/bin/sh\necho \"$1\" > argument\n" + script + "\n", executable);
#endif
    }

    void publish(const QList<testing::ZipEntry> &entries)
    {
        const QByteArray zip = testing::writeZip(tmp.filePath("served.zip"), entries);
        Sha256Stream digest;
        digest.add(zip);
        package.platform = QStringLiteral("linux");
        package.version = QStringLiteral("1.4.4");
        package.build = 2011;
        package.sha256 = digest.finishHex();
        package.size = zip.size();
        package.url = QUrl(server.baseUrl() + "/download/updates/linux/" + package.sha256);
        HttpResponse response;
        response.body = zip;
        server.setRoute(package.url.path().toLatin1(), response);
    }

    QStringList workDirectories() const
    {
        return QDir(root).entryList({".korvanta-update-*"}, QDir::Dirs | QDir::Hidden);
    }

    QString codeOf(const std::function<void()> &body)
    {
        try {
            body();
        } catch (const UpdateException &error) {
            return error.code();
        }
        return QStringLiteral("(ok)");
    }

    WindowsUpdatePlan prepare()
    {
        return testing::await(prepareWindowsUpdate(
            package, support, [this](UpdateStage stage, std::optional<double>) { stages.append(stage); }, host));
    }

    // This platform's names of the program and of its updater.
    const QString program = QString::fromUtf8(programFile("korvanta"));
    const QString updater = QString::fromUtf8(programFile("KorvantaUpdater"));
    QTemporaryDir tmp;
    QString root, install, support;
    LoopbackHttpServer server;
    ReleasePackage package;
    UpdateHost host;
    QList<UpdateStage> stages;
};

TEST_F(HandOffTest, PreparesTheWorkDirectoryBesideTheInstallation)
{
    const WindowsUpdatePlan plan = prepare();

    ASSERT_EQ(workDirectories().size(), 1);
    EXPECT_EQ(plan.workDirectory, root + "/" + workDirectories().first());
    EXPECT_TRUE(QRegularExpression("^\\.korvanta-update-[A-Za-z0-9_-]+$").match(workDirectories().first()).hasMatch());
    EXPECT_EQ(plan.applicationDirectory, install);
    EXPECT_EQ(plan.parentPid, 4242);
    EXPECT_EQ(plan.build, 2011);
    EXPECT_EQ(plan.originalHash, Sha256Stream::fileHex(install + "/" + program));

    const QDir work(plan.workDirectory);
    EXPECT_EQ(readFile(work.filePath("plan.json")), "{\"application\":\"" + install.toUtf8()
                                                        + "\",\"parentPid\":4242,\"build\":2011,\"originalHash\":\""
                                                        + plan.originalHash.toLatin1() + "\"}\n");
    EXPECT_EQ(WindowsUpdatePlan::load(plan.workDirectory), plan);
    EXPECT_TRUE(QFileInfo(work.filePath(updater)).isExecutable());
    EXPECT_EQ(readFile(work.filePath("incoming/data/app.so")), "module");
    EXPECT_TRUE(work.exists("update.zip"));
    EXPECT_EQ(stages.first(), UpdateStage::downloading);
    EXPECT_EQ(stages.mid(stages.size() - 2), (QList<UpdateStage>{UpdateStage::verifying, UpdateStage::preparing}));
    // The installation itself is untouched.
    EXPECT_EQ(readFile(install + "/" + program), "the running program");
}

TEST_F(HandOffTest, RefusesADataDirectoryInsideTheInstallation)
{
    QStringList inside = {install, install + "/data"};
#ifndef Q_OS_WIN
    // Windows' links are shortcut files, no folders.
    QFile::link(install + "/data", root + "/link-into-app");
    inside.append(root + "/link-into-app");
#endif
    for (const QString &data : inside) {
        EXPECT_EQ(codeOf([&] { testing::await(prepareWindowsUpdate(package, data, {}, host)); }), "data_location")
            << data.toStdString();
    }
    package.platform = QStringLiteral("windows");
    EXPECT_EQ(codeOf([&] { prepare(); }), "data_location");
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is downloaded";
    EXPECT_TRUE(workDirectories().isEmpty());

    // A sibling whose name merely starts like the installation is fine.
    QDir().mkpath(install + "-data");
    package.platform = QStringLiteral("linux");
    EXPECT_EQ(codeOf([&] { testing::await(prepareWindowsUpdate(package, install + "-data", {}, host)); }), "(ok)");
}

TEST_F(HandOffTest, NeedsTheUpdaterBesideTheProgram)
{
    QFile::remove(install + "/" + updater);
    EXPECT_EQ(codeOf([&] { prepare(); }), "helper");
    EXPECT_TRUE(workDirectories().isEmpty());
}

TEST_F(HandOffTest, RemovesTheWorkDirectoryWhenPreparationFails)
{
    QList<testing::ZipEntry> noUpdater = testing::completeRelease();
    noUpdater.removeIf([this](const testing::ZipEntry &e) { return e.name == updater; });
    publish(noUpdater);
    EXPECT_EQ(codeOf([&] { prepare(); }), "archive");
    EXPECT_TRUE(workDirectories().isEmpty());

    publish(testing::completeRelease());
    package.sha256 = QString(64, u'0');
    server.setRoute(("/download/updates/linux/" + package.sha256).toLatin1(), HttpResponse{});
    package.url = QUrl(server.baseUrl() + "/download/updates/linux/" + package.sha256);
    EXPECT_EQ(codeOf([&] { prepare(); }), "download");
    EXPECT_TRUE(workDirectories().isEmpty());
}

TEST_F(HandOffTest, PutsTheUnpackedReleaseOnDiskBeforeWritingThePlan)
{
    RecordingFileSystem files;
    host.fileSystem = &files;
    const WindowsUpdatePlan plan = prepare();

    const QStringList calls = files.calls();
    const QString incoming = plan.workDirectory + "/incoming";
    const qsizetype planWritten = calls.indexOf("flushFile " + plan.workDirectory + "/plan.json");
    ASSERT_GE(planWritten, 0) << calls.join(u'\n').toStdString();
    QStringList expected = {"flushDirectory " + incoming, "flushDirectory " + plan.workDirectory};
    QDirIterator it(incoming, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        expected.append((entry.isDir() ? "flushDirectory " : "flushFile ") + entry.filePath());
    }
    EXPECT_EQ(expected.size(), testing::completeRelease().size() + 4)
        << "the release's files, two folders, incoming and the work directory";
    for (const QString &call : expected) {
        const qsizetype at = calls.indexOf(call);
        EXPECT_GE(at, 0) << call.toStdString() << " was never flushed";
        EXPECT_LT(at, planWritten) << call.toStdString() << " after the plan";
    }
}

TEST_F(HandOffTest, AReleaseThatCannotBePutOnDiskIsAPermissionFailure)
{
    RecordingFileSystem files;
    files.failOn = "/incoming/" + program;
    host.fileSystem = &files;
    EXPECT_EQ(codeOf([&] { prepare(); }), "permission");
    EXPECT_TRUE(workDirectories().isEmpty()) << "the work directory is removed";
}

// Windows runs a program by its name: a package without Unix modes installs.
#ifndef Q_OS_WIN
TEST_F(HandOffTest, RefusesAPackageWithoutUnixModesBeforeTheUpdaterStarts)
{
    setUpdater("touch ready; touch \"" + root.toUtf8() + "/updater-ran\"");
    publish(testing::completeReleaseWithoutModes());
    AppUpdater updater(host);
    int quits = 0;
    const auto supportDirectory = [this]() -> QCoro::Task<QString> { co_return QString(support); };
    EXPECT_EQ(codeOf([&] {
                  testing::await(updater.install(
                      package, {}, [&] { ++quits; }, supportDirectory));
              }),
              "archive");
    EXPECT_EQ(quits, 0) << "the program keeps running";
    EXPECT_FALSE(QFileInfo::exists(root + "/updater-ran")) << "no updater, so no ready";
    EXPECT_TRUE(workDirectories().isEmpty());
    EXPECT_EQ(readFile(install + "/" + program), "the running program");
}
#endif

TEST_F(HandOffTest, StartsTheUpdaterAndWaitsForItsAnswer)
{
    struct Case
    {
        const char *what;
        QByteArray script;
        const char *code;
    };
    const Case cases[] = {
        {"confirms", "touch ready", "(ok)"},
        {"refuses", "touch error", "helper"},
        {"never answers", "sleep 5", "helper"},
        {"cannot run", "", "helper"},
    };
    for (const Case &c : cases) {
        setUpdater(c.script);
        // Only the updater that never answers has to wait the limit out.
        host.confirmTimeout = c.script.startsWith("sleep") ? 500ms : 10'000ms;
        const WindowsUpdatePlan plan = prepare();
        if (c.script.isEmpty())
            QFile::remove(QDir(plan.workDirectory).filePath(updater));

        EXPECT_EQ(codeOf([&] { testing::await(startWindowsUpdater(plan, host)); }), QString::fromUtf8(c.code))
            << c.what;

        QDir work(plan.workDirectory);
        if (QByteArray(c.code) == "helper")
            EXPECT_EQ(readFile(work.filePath("cancelled")), "cancelled") << c.what;
        else
            EXPECT_FALSE(work.exists("cancelled")) << c.what;
        if (!c.script.isEmpty()) {
            EXPECT_EQ(readFile(work.filePath("argument")), plan.workDirectory.toUtf8() + '\n')
                << c.what << ": started in the work directory with its path";
        }
        work.removeRecursively();
    }
}

struct AcknowledgeCase
{
    const char *what;
    QByteArray work; // "@" stands for the real work directory's name
    QByteArray build;
    bool ready;
    bool healthy;
};

TEST_F(HandOffTest, AcknowledgesOnlyTheUpdateItWasStartedFor)
{
    const AcknowledgeCase cases[] = {
        {"matching", "@", "2011", true, true},
        {"no ready file", "@", "2011", false, false},
        {"other build", "@", "2012", true, false},
        {"build not a number", "@", "2011x", true, false},
        {"full path", "#", "2011", true, false},
        {"not a work directory", ".other-update-x", "2011", true, false},
        {"a path step", ".korvanta-update-../x", "2011", true, false},
        {"unset", "", "2011", true, false},
    };
    const QString name = QStringLiteral(".korvanta-update-Ab_9-z");
    QDir work(root + "/" + name);
    for (const AcknowledgeCase &c : cases) {
        QDir().mkpath(work.path());
        if (c.ready)
            writeFile(work.filePath("ready"), "");
        QByteArray value = c.work;
        value.replace("@", name.toUtf8()).replace("#", work.path().toUtf8());
        if (value.isEmpty())
            qunsetenv("KORVANTA_UPDATE_WORK");
        else
            qputenv("KORVANTA_UPDATE_WORK", value);
        qputenv("KORVANTA_UPDATE_BUILD", c.build);

        acknowledgeWindowsUpdate(2011, host);

        EXPECT_EQ(readFile(work.filePath("healthy")), c.healthy ? "2011:4242" : "(missing)") << c.what;
        work.removeRecursively();
    }
    qunsetenv("KORVANTA_UPDATE_WORK");
    qunsetenv("KORVANTA_UPDATE_BUILD");
}

struct RecoveryCase
{
    const char *what;
    /// How far the updater got: "prepared" (no plan yet), "ready",
    /// "journal" (about to swap) or "swapped".
    const char *reached;
    bool updaterAlive;
    bool otherInstallation;
    bool cleared;
    QByteArray installed;
};

TEST_F(HandOffTest, AtStartUpClearsWhatAnUpdaterThatEndedEarlyLeft)
{
    const RecoveryCase cases[] = {
        {"gone before the swap", "ready", false, false, true, "the running program"},
        {"gone with the swap journal written", "journal", false, false, true, "the running program"},
        {"gone after the swap", "swapped", false, false, true, "new program"},
        {"still at work", "swapped", true, false, false, "new program"},
        {"an update being prepared", "prepared", false, false, false, "the running program"},
        {"another installation's update", "swapped", false, true, false, "the running program"},
    };
    const FileSystem &files = platformFileSystem();
    const QString work = root + "/.korvanta-update-Left_1";
    for (const RecoveryCase &c : cases) {
        writeFile(install + "/" + program, "the running program", executable);
        const QString other = root + "/other";
        writeFile(other + "/" + program, "the other program", executable);
        const QString target = c.otherInstallation ? other : install;
        writeFile(work + "/incoming/" + program, "new program", executable);
        writeFile(work + "/incoming/data/app.so", "module");
        writeFile(work + "/updater.log", "what happened\n");
        const QByteArray reached(c.reached);
        if (reached != "prepared")
            WindowsUpdatePlan{work, target, 4242, 2011, Sha256Stream::fileHex(target + "/" + program)}.save(files);
        if (reached == "ready" || reached == "journal" || reached == "swapped")
            files.writeMarker(work + "/ready", {});
        if (reached == "journal" || reached == "swapped")
            SwapJournal{files.identity(target), files.identity(work + "/incoming")}.save(work, files);
        if (reached == "swapped")
            files.exchange(work + "/incoming", target);
        std::optional<testing::LockHolder> holder;
        if (c.updaterAlive) {
            holder.emplace(work + "/updater.lock");
            ASSERT_TRUE(holder->holding()) << c.what;
        }
        const QStringList before = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        EXPECT_EQ(recoverInterruptedUpdates(host), c.cleared ? 1 : 0) << c.what;

        if (c.cleared)
            EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{"updater.log"})
                << c.what << ": only the log stays";
        else
            EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
                << c.what << ": untouched";
        EXPECT_EQ(readFile(install + "/" + program), c.installed) << c.what;
        EXPECT_TRUE(QFileInfo(install + "/" + program).isExecutable()) << c.what;
        holder.reset();
        QDir(work).removeRecursively();
        QDir(other).removeRecursively();
        if (c.otherInstallation || reached == "swapped")
            QDir(install).removeRecursively();
    }
    EXPECT_EQ(recoverInterruptedUpdates(host), 0) << "nothing left to do";
}

class AppUpdaterTest : public HandOffTest
{
protected:
    QCoro::Task<void> install(AppUpdater &updater, std::chrono::milliseconds supportDelay = 0ms)
    {
        const QString path = support;
        const auto supportDirectory = [path, supportDelay]() -> QCoro::Task<QString> {
            co_await QCoro::sleepFor(supportDelay);
            co_return QString(path); // a copy: QCoro moves from what co_return names
        };
        const auto progress = [this](UpdateStage stage, std::optional<double>) { stages.append(stage); };
        const auto quit = [this] { ++quits; };
        return updater.install(package, progress, quit, supportDirectory);
    }

    int quits = 0;
};

TEST_F(AppUpdaterTest, HandsOverAndQuits)
{
    AppUpdater updater(host);
    EXPECT_EQ(codeOf([&] { testing::await(install(updater)); }), "(ok)");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(stages.last(), UpdateStage::restarting);
    EXPECT_TRUE(stages.contains(UpdateStage::preparing));
    EXPECT_TRUE(updater.isInstalling()) << "the process ends with the mark set";
    ASSERT_EQ(workDirectories().size(), 1);
    EXPECT_TRUE(QDir(root + "/" + workDirectories().first()).exists("ready"));
}

TEST_F(AppUpdaterTest, RefusesASecondInstallWhileOneRuns)
{
    AppUpdater updater(host);
    QString first = QStringLiteral("(running)");
    // A named lambda: its captures must outlive the coroutine it starts.
    const auto firstInstall = [&]() -> QCoro::Task<void> {
        try {
            co_await install(updater, 200ms);
            first = QStringLiteral("(ok)");
        } catch (const UpdateException &error) {
            first = error.code();
        }
    };
    auto running = firstInstall();
    EXPECT_EQ(codeOf([&] { testing::await(install(updater)); }), "busy");
    testing::await(std::move(running));
    EXPECT_EQ(first, "(ok)") << "the first install carries on undisturbed";
    EXPECT_EQ(quits, 1);
}

TEST_F(AppUpdaterTest, FailuresClearTheMarkAndKeepTheirCode)
{
    struct Case
    {
        const char *what;
        std::function<void(AppUpdaterTest &)> arrange;
        const char *code;
    };
    const Case cases[] = {
        {"same release", [](AppUpdaterTest &t) { t.host.versionSource = [] { return QStringLiteral("1.4.4+2011"); }; },
         "version"},
        {"older release", [](AppUpdaterTest &t) { t.host.versionSource = [] { return QStringLiteral("1.5.0+1"); }; },
         "version"},
        {"unreadable version", [](AppUpdaterTest &t) { t.host.versionSource = [] { return QStringLiteral("1.4"); }; },
         "version"},
        {"other platform", [](AppUpdaterTest &t) { t.package.platform = QStringLiteral("windows"); }, "version"},
        {"updater refuses", [](AppUpdaterTest &t) { t.setUpdater("touch error"); }, "helper"},
    };
    for (const Case &c : cases) {
        HandOffTest::host.versionSource = [] { return QStringLiteral("1.4.3+2010"); };
        package.platform = QStringLiteral("linux");
        c.arrange(*this);
        AppUpdater updater(host);
        EXPECT_EQ(codeOf([&] { testing::await(install(updater)); }), QString::fromUtf8(c.code)) << c.what;
        EXPECT_FALSE(updater.isInstalling()) << c.what;
        EXPECT_EQ(quits, 0) << c.what;
    }
}

TEST_F(AppUpdaterTest, APlatformFailureKeepsItsOwnCode)
{
    AppUpdater updater(host);
    const auto failing = []() -> QCoro::Task<QString> {
        throw PlatformError(QStringLiteral("support_unavailable"), QStringLiteral("no data directory"));
        co_return QString();
    };
    EXPECT_EQ(codeOf([&] {
                  testing::await(updater.install(
                      package, {}, [] {}, failing));
              }),
              "support_unavailable");
    EXPECT_FALSE(updater.isInstalling());
}

} // namespace
} // namespace korvanta
