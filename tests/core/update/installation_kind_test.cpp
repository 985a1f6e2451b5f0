// Who keeps a copy of the program up to date, and whether it is a build
// folder rather than an installation, read from real folders.
#include "update/installation_kind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(InstallationKind, APackageMarksItsDataFolderAndABuildFolderHoldsCMakesInstallScript)
{
    QTemporaryDir portable;
    EXPECT_EQ(installationKindOf(portable.path()), InstallationKind::portable);
    EXPECT_FALSE(isBuildFolder(portable.path()));

    QTemporaryDir packaged;
    touch(packaged.filePath(QStringLiteral("data/packaged")));
    EXPECT_EQ(installationKindOf(packaged.path()), InstallationKind::packaged);
    EXPECT_FALSE(isBuildFolder(packaged.path()));

    // The program this build made, where scripts/run starts it.
    EXPECT_TRUE(
        isBuildFolder(QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath(QStringLiteral("src/host"))));
}

} // namespace
} // namespace korvanta
