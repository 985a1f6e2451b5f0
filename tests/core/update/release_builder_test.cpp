// The maintainer's packaging: every entry carries a Unix mode, and a folder
// the installer would refuse is refused before it is published.
#include "platform/platform_file_system.h"
#include "release_builder.h"
#include "update/extract_release.h"
#include "update/update_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

namespace korvanta {
namespace {

constexpr QFile::Permissions programBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions dataBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

class ReleaseBuilderTest : public ::testing::Test
{
protected:
    ReleaseBuilderTest()
    {
        const QStringList programs = requiredReleasePrograms();
        for (const QString &file : requiredReleaseFiles())
            writeFile(folder() + "/" + file, programs.contains(file) ? "#!/bin/sh\n" : "data",
                      programs.contains(file) ? programBits : dataBits);
    }

    /// korvanta-release as built beside this test.
    static QString tool()
    {
        QString path = qEnvironmentVariable("KORVANTA_TEST_BIN_DIR") + "/tools/release/korvanta-release";
#ifdef Q_OS_WIN
        path += ".exe";
#endif
        return path;
    }

    QString folder() const
    {
        return tmp.filePath("release");
    }
    QString archive() const
    {
        return tmp.filePath("package.zip");
    }

    /// Each entry's name with its ZIP "made by" system and Unix mode.
    QMap<QString, QPair<int, quint32>> entries() const
    {
        QMap<QString, QPair<int, quint32>> result;
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(archive()).constData(), ZIP_RDONLY, &error);
        if (!zip)
            return result;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &opsys, &attributes);
            result.insert(QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0)), {opsys, attributes >> 16});
        }
        zip_discard(zip);
        return result;
    }

    QTemporaryDir tmp;
};

TEST_F(ReleaseBuilderTest, EveryEntryCarriesItsUnixMode)
{
    release::zipDirectory(folder(), archive());
    const auto stored = entries();
    QMap<QString, quint32> expected = {{"data/", 0040000}, {"data/assets/", 0040000}};
    for (const QString &file : requiredReleaseFiles())
        expected.insert(file, requiredReleasePrograms().contains(file) ? 0100755 : 0100644);
    EXPECT_EQ(expected.value("data/app.so"), 0100644u);
    ASSERT_EQ(stored.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(stored[it.key()].first, ZIP_OPSYS_UNIX) << it.key().toStdString();
        const quint32 mode = stored[it.key()].second;
        if (it.key().endsWith(u'/'))
            EXPECT_EQ(mode & 0170000, it.value()) << it.key().toStdString() << ": a folder";
        else
            EXPECT_EQ(mode, it.value()) << it.key().toStdString();
    }

    // What the maintainer packs, the installer unpacks with runnable programs.
    const QString unpacked = tmp.filePath("unpacked");
    QDir().mkpath(unpacked);
    extractReleaseNow(archive(), unpacked, platformFileSystem());
    for (const QString &program : requiredReleasePrograms())
        EXPECT_TRUE(QFileInfo(unpacked + "/" + program).isExecutable()) << program.toStdString();
}

// Windows has no permission bits for the folder to carry.
#ifndef Q_OS_WIN
TEST_F(ReleaseBuilderTest, StoresOnly0755Or0644WhateverBitsTheFolderHas)
{
    struct Case
    {
        const char *name;
        QFile::Permissions onDisk;
        quint32 stored;
    };
    constexpr QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                       | QFile::ExeOther;
    const Case cases[] = {
        {"rwxrwxrwx", all, 0100755},
        {"rwx------", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, 0100755},
        {"rw-rw-rw-", all & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), 0100644},
        {"rw-rw----", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup, 0100644},
        {"r--------", QFile::ReadOwner, 0100644},
    };
    for (const Case &c : cases)
        writeFile(folder() + "/data/" + c.name, "x", c.onDisk);
    QDir().mkpath(folder() + "/data/open");
    QFile::setPermissions(folder() + "/data/open", all);

    release::zipDirectory(folder(), archive());
    const auto stored = entries();
    for (const Case &c : cases)
        EXPECT_EQ(stored.value(QStringLiteral("data/") + c.name).second, c.stored) << c.name;
    EXPECT_EQ(stored.value(QStringLiteral("data/open/")).second, 0040755u) << "a world-writable folder";
}
#endif

TEST_F(ReleaseBuilderTest, RefusesAFolderTheInstallerWouldRefuse)
{
    EXPECT_NO_THROW(release::checkReleaseFolder(folder(), platformFileSystem()));
#ifndef Q_OS_WIN
    // Windows runs a program by its name, whatever its bits.
    for (const QString &program : requiredReleasePrograms()) {
        QFile::setPermissions(folder() + "/" + program, dataBits);
        EXPECT_THROW(release::checkReleaseFolder(folder(), platformFileSystem()), std::runtime_error)
            << program.toStdString();
        QFile::setPermissions(folder() + "/" + program, programBits);
    }
#endif
    QFile::remove(folder() + "/data/app.so");
    EXPECT_THROW(release::checkReleaseFolder(folder(), platformFileSystem()), std::runtime_error);
}

// The maintainer packs the Windows release on Linux: the folder is checked
// for the platform it is packed for, not for the one the tool runs on.
TEST_F(ReleaseBuilderTest, AFolderIsCheckedAsAReleaseOfThePlatformItIsPackedFor)
{
    const QString windows = tmp.filePath("windows");
    const QStringList programs = requiredReleasePrograms(QStringLiteral("windows"));
    EXPECT_TRUE(programs.contains(QStringLiteral("korvanta.exe")));
    for (const QString &file : requiredReleaseFiles(QStringLiteral("windows")))
        writeFile(windows + "/" + file, "x", programs.contains(file) ? programBits : dataBits);
    EXPECT_NO_THROW(release::checkReleaseFolder(windows, platformFileSystem(), QStringLiteral("windows")));
    EXPECT_THROW(release::checkReleaseFolder(windows, platformFileSystem(), QStringLiteral("linux")),
                 std::runtime_error);
#ifndef Q_OS_WIN
    // This build's own release folder is a Linux one.
    EXPECT_THROW(release::checkReleaseFolder(folder(), platformFileSystem(), QStringLiteral("windows")),
                 std::runtime_error);
#endif
    // Without Qt's engine library beside the program it would not start.
    QFile::remove(windows + "/Qt6Quick.dll");
    EXPECT_THROW(release::checkReleaseFolder(windows, platformFileSystem(), QStringLiteral("windows")),
                 std::runtime_error);
}

TEST_F(ReleaseBuilderTest, ThePackageCommandPublishesNoReleaseAClientWouldRefuse)
{
    ASSERT_TRUE(QFileInfo(tool()).isExecutable()) << tool().toStdString();
    ASSERT_EQ(QProcess::execute(tool(), {"keygen", "--out", tmp.filePath("release.key")}), 0);
#ifdef Q_OS_WIN
    // A program needs Qt's engine library beside it.
    const QString spoilt = folder() + "/Qt6Quick.dll";
    const QByteArray reason = "a required file is missing: Qt6Quick.dll";
    QFile::rename(spoilt, spoilt + ".away");
    const auto mend = [&] { QFile::rename(spoilt + ".away", spoilt); };
    const QString published = "published/api/updates/windows";
#else
    const QByteArray reason = "a required program is not executable: korvanta-cli";
    QFile::setPermissions(folder() + "/korvanta-cli", dataBits);
    const auto mend = [&] { QFile::setPermissions(folder() + "/korvanta-cli", programBits); };
    const QString published = "published/api/updates/linux";
#endif

    QProcess package;
    const QStringList arguments = {"package",    folder(),
                                   "--version",  "1.4.4",
                                   "--build",    "2011",
                                   "--base-url", "https://updates.example.org",
                                   "--key",      tmp.filePath("release.key"),
                                   "--out",      tmp.filePath("published")};
    package.start(tool(), arguments);
    ASSERT_TRUE(package.waitForFinished(20'000));
    EXPECT_EQ(package.exitCode(), 1);
    EXPECT_TRUE(package.readAllStandardError().contains(reason));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("published/api"))) << "nothing is published";

    mend();
    package.start(tool(), arguments);
    ASSERT_TRUE(package.waitForFinished(20'000));
    EXPECT_EQ(package.exitCode(), 0) << package.readAllStandardError().constData();
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(published)));
}

} // namespace
} // namespace korvanta
