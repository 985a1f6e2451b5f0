// The update path's file system primitives on this platform's backend,
// against real files, folders and processes.
#include "lock_holder.h"
#include "platform/platform_file_system.h"
#include "update/file_system.h"
#include "update/update_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace korvanta {
namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class FileSystemTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return QDir(tmp.path()).filePath(relative); }

    bool fails(const std::function<void()> &operation) const
    {
        try {
            operation();
        } catch (const UpdateFileError &) {
            return true;
        }
        return false;
    }

    const FileSystem &files = platformFileSystem();
    QTemporaryDir tmp;
};

TEST_F(FileSystemTest, ExchangesTwoFoldersInOneStep)
{
    writeFile(path("installed/korvanta"), "old");
    writeFile(path("work/incoming/korvanta"), "new");
    const QString installed = files.identity(path("installed"));
    const QString incoming = files.identity(path("work/incoming"));
    ASSERT_FALSE(installed.isEmpty());
    ASSERT_NE(installed, incoming);

    files.exchange(path("work/incoming"), path("installed"));
    EXPECT_EQ(readFile(path("installed/korvanta")), "new");
    EXPECT_EQ(readFile(path("work/incoming/korvanta")), "old");
    EXPECT_EQ(files.identity(path("installed")), incoming) << "an identity follows the folder";
    EXPECT_EQ(files.identity(path("work/incoming")), installed);

    files.exchange(path("work/incoming"), path("installed"));
    EXPECT_EQ(readFile(path("installed/korvanta")), "old") << "the same swap undoes itself";

    EXPECT_TRUE(fails([&] { files.exchange(path("work/none"), path("installed")); }));
    EXPECT_EQ(readFile(path("installed/korvanta")), "old") << "a failed swap changes nothing";
    EXPECT_TRUE(files.identity(path("work/none")).isEmpty());
}

TEST_F(FileSystemTest, ALockEndsWithItsProcess)
{
    const QString lockFile = path("updater.lock");
    {
        std::unique_ptr<FileSystem::Lock> first = files.tryLock(lockFile);
        ASSERT_TRUE(first);
        EXPECT_FALSE(files.tryLock(lockFile)) << "a second lock of this process is refused too";
    }
    EXPECT_TRUE(files.tryLock(lockFile)) << "free again once released";

    // Another process holds it until it is killed.
    testing::LockHolder holder(lockFile);
    ASSERT_TRUE(holder.holding());
    EXPECT_FALSE(files.tryLock(lockFile));
    holder.kill();
    // The system may take a moment to let a dead process's lock go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return files.tryLock(lockFile) != nullptr; }, 5000))
        << "a killed holder lets the lock go";

    EXPECT_TRUE(fails([&] { files.tryLock(path("no/such/folder/updater.lock")); }));
}

TEST_F(FileSystemTest, AMarkerAppearsWholeOrNotAtAll)
{
    files.writeMarker(path("ready"), "1");
    EXPECT_EQ(readFile(path("ready")), "1");
    files.writeMarker(path("ready"), "2");
    EXPECT_EQ(readFile(path("ready")), "2") << "replaces an earlier marker";

    // A folder in the marker's place: the write fails and leaves nothing.
    QDir().mkpath(path("blocked"));
    EXPECT_TRUE(fails([&] { files.writeMarker(path("blocked"), "x"); }));
    EXPECT_TRUE(QFileInfo(path("blocked")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("blocked.part")));
    EXPECT_TRUE(fails([&] { files.writeMarker(path("no/such/folder/ready"), "x"); }));
}

TEST_F(FileSystemTest, FlushesWhatExistsAndFailsOnWhatDoesNot)
{
    writeFile(path("tree/korvanta"), "host");
    writeFile(path("tree/data/assets/manifest.txt"), "{}");
    QDir().mkpath(path("tree/empty"));
    files.flushTree(path("tree"));
    files.flushFile(path("tree/korvanta"));
    files.flushDirectory(path("tree/data"));
    files.writeFlushed(path("tree/plan.json"), "{}");
    EXPECT_EQ(readFile(path("tree/plan.json")), "{}");

    EXPECT_TRUE(fails([&] { files.flushTree(path("none")); }));
    EXPECT_TRUE(fails([&] { files.flushFile(path("none")); }));
    EXPECT_TRUE(fails([&] { files.flushDirectory(path("tree/korvanta")); })) << "a file is not a folder";
    EXPECT_TRUE(fails([&] { files.writeFlushed(path("none/plan.json"), "{}"); }));
}

#ifdef Q_OS_WIN
// Windows runs a program by its name and has no permission bits to set.
TEST_F(FileSystemTest, AnyRegularFileIsAProgram)
{
    writeFile(path("program.exe"), "MZ");
    files.setPermissions(path("program.exe"), 0644);
    EXPECT_TRUE(files.isExecutableFile(path("program.exe")));
    writeFile(path("data"), "x");
    EXPECT_TRUE(files.isExecutableFile(path("data")));
    QDir().mkpath(path("folder"));
    EXPECT_FALSE(files.isExecutableFile(path("folder")));
    EXPECT_FALSE(files.isExecutableFile(path("none")));
}
#else
TEST_F(FileSystemTest, PermissionsAndExecutables)
{
    writeFile(path("program"), "#!/bin/sh\n");
    files.setPermissions(path("program"), 04755);
    EXPECT_TRUE(files.isExecutableFile(path("program")));
    EXPECT_EQ(QFile::permissions(path("program")) & QFile::ExeOwner, QFile::ExeOwner);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path("program")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "never a set-id bit";

    files.setPermissions(path("program"), 0644);
    EXPECT_FALSE(files.isExecutableFile(path("program")));
    files.setPermissions(path("program"), 0711);
    EXPECT_TRUE(files.isExecutableFile(path("program")));
    files.setPermissions(path("program"), 0655);
    EXPECT_FALSE(files.isExecutableFile(path("program"))) << "the owner's bit is the one that counts";

    QDir().mkpath(path("folder"));
    EXPECT_FALSE(files.isExecutableFile(path("folder")));
    EXPECT_FALSE(files.isExecutableFile(path("none")));
    EXPECT_TRUE(fails([&] { files.setPermissions(path("none"), 0644); }));
}
#endif

} // namespace
} // namespace korvanta
