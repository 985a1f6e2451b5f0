#include "log_capture.h"
#include "platform/platform_file_system.h"
#include "support/await_task.h"
#include "update/extract_release.h"
#include "update/update_exception.h"
#include "zip_builder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace korvanta {
namespace {

using testing::programFile;
using testing::ZipEntry;

class ExtractReleaseTest : public ::testing::Test
{
protected:
    QString archive() const { return dir.filePath("update.zip"); }
    QString target() const { return dir.filePath("incoming"); }

    /// Unpacks `entries` on the worker thread; the failure code or "(ok)".
    QString extract(const QList<ZipEntry> &entries)
    {
        testing::writeZip(archive(), entries);
        return extractArchive();
    }

    QString extractArchive()
    {
        QDir(target()).removeRecursively();
        QDir().mkpath(target());
        try {
            testing::await(extractWindowsRelease(archive(), target(), platformFileSystem()));
            return QStringLiteral("(ok)");
        } catch (const UpdateException &error) {
            return error.code();
        }
    }

    QByteArray unpacked(const QString &relative) const
    {
        QFile file(QDir(target()).filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir dir;
};

TEST_F(ExtractReleaseTest, UnpacksACompleteRelease)
{
    QList<ZipEntry> entries = testing::completeRelease();
    entries.prepend(ZipEntry::directory("data/"));
    entries.append(ZipEntry::file("data\\assets\\fonts\\icons.ttf", QByteArray(3 << 20, 'f')));

    ASSERT_EQ(extract(entries), "(ok)");

    EXPECT_EQ(unpacked(programFile("korvanta")), "host");
    EXPECT_EQ(unpacked("data/app.so"), "module");
    EXPECT_EQ(unpacked("data/assets/fonts/icons.ttf"), QByteArray(3 << 20, 'f'));
    EXPECT_TRUE(QFileInfo(QDir(target()).filePath(programFile("korvanta"))).isExecutable());
    EXPECT_FALSE(QFileInfo(QDir(target()).filePath("data/app.so")).isExecutable());
}

// Windows has no permission bits to write.
#ifndef Q_OS_WIN
TEST_F(ExtractReleaseTest, WritesProgramsAs0755AndOtherFilesAs0644WhateverTheArchiveSays)
{
    struct Case
    {
        const char *name;
        mode_t stored; // 0 for an entry without a Unix mode
        mode_t written;
    };
    const Case cases[] = {
        {"world-writable program", 0777, 0755}, {"group-writable program", 0775, 0755},
        {"owner-only program", 0700, 0755},     {"set-id program", 04755, 0755},
        {"sticky program", 01777, 0755},        {"executable by others only", 0641, 0755},
        {"world-writable file", 0666, 0644},    {"group-writable file", 0664, 0644},
        {"owner-only file", 0600, 0644},        {"read-only file", 0400, 0644},
        {"no bits at all", 0000, 0644},         {"no Unix mode", 0, 0644},
    };
    QList<ZipEntry> entries = testing::completeRelease();
    for (const Case &c : cases) {
        const QByteArray name = QByteArray("data/") + QByteArray(c.name).replace(' ', '-');
        entries.append(c.stored ? ZipEntry::file(name, "x", c.stored) : ZipEntry::fileWithoutMode(name));
    }
    ASSERT_EQ(extract(entries), "(ok)");

    for (const Case &c : cases) {
        const QString path =
            QDir(target()).filePath(QStringLiteral("data/") + QString::fromLatin1(c.name).replace(u' ', u'-'));
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.written) << c.name << std::oct << ": written " << (st.st_mode & 07777);
    }
}
#endif

TEST_F(ExtractReleaseTest, RefusesNamesThatCouldEscapeOrClash)
{
    const char *names[] = {
        "../escape",    "data/../../escape", "./korvanta2",   "data/./x",   "/etc/passwd", "\\etc\\passwd",
        "data/a:b",     "data/aux.txt",      "con",           "Com1.log",   "LPT9",        "data/name.",
        "data/name ",   "data//double",      "data/q?",       "data/star*", "data/pipe|",  "data/less<",
        "data/quote\"", "data/tab\tname",    "data/bell\x07",
    };
    for (const char *name : names) {
        QList<ZipEntry> entries = testing::completeRelease();
        entries.append(ZipEntry::file(name));
        EXPECT_EQ(extract(entries), "archive") << name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("escape"))) << name;
    }
    // Device-like names that are not devices stay allowed.
    QList<ZipEntry> fine = testing::completeRelease();
    fine.append(ZipEntry::file("data/console.txt"));
    fine.append(ZipEntry::file("data/com10"));
    fine.append(ZipEntry::file("data/.hidden"));
    EXPECT_EQ(extract(fine), "(ok)");
}

TEST_F(ExtractReleaseTest, RefusesNamesDifferingOnlyInCase)
{
    QList<ZipEntry> entries = testing::completeRelease();
    entries.prepend(ZipEntry::file("Data/App.so"));
    EXPECT_EQ(extract(entries), "archive");
}

TEST_F(ExtractReleaseTest, RefusesSymbolicLinks)
{
    QList<ZipEntry> entries = testing::completeRelease();
    entries.append(ZipEntry::symlink("data/link", "/etc/passwd"));
    EXPECT_EQ(extract(entries), "archive");
    EXPECT_FALSE(QFileInfo(QDir(target()).filePath("data/link")).exists());
}

// The required list names files of the layout the build installs; a name the
// build never writes would make every real release "archive".
TEST(RequiredReleaseFiles, DataFilesAreWhereTheBuildPutsThem)
{
    const QDir built(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR") + QStringLiteral("/src/host"));
    for (const QString &required : requiredReleaseFiles()) {
        if (required.startsWith(QStringLiteral("data/assets/"))) {
            EXPECT_TRUE(QFileInfo(built.filePath(required)).isFile()) << required.toStdString();
        }
    }
}

TEST_F(ExtractReleaseTest, NeedsEveryRequiredFileButUnpacksTheRestFirst)
{
    for (const QString &required : requiredReleaseFiles()) {
        QList<ZipEntry> entries = testing::completeRelease();
        entries.removeIf([&](const ZipEntry &e) { return e.name == required.toUtf8(); });
        EXPECT_EQ(extract(entries), "archive") << required.toStdString();
    }
    QList<ZipEntry> noUpdater = testing::completeRelease();
    noUpdater.removeIf([](const ZipEntry &e) { return e.name == programFile("KorvantaUpdater"); });
    extract(noUpdater);
    EXPECT_EQ(unpacked("data/app.so"), "module");

    // A folder under a required file's name does not count.
    QList<ZipEntry> folder = testing::completeRelease();
    folder.removeIf([](const ZipEntry &e) { return e.name == programFile("korvanta-cli"); });
    folder.append(ZipEntry::directory(programFile("korvanta-cli") + '/'));
    EXPECT_EQ(extract(folder), "archive");
}

TEST_F(ExtractReleaseTest, RefusesMoreThanTenThousandEntriesBeforeWritingAny)
{
    QList<ZipEntry> entries = testing::completeRelease();
    for (int i = entries.size(); i <= ExtractLimits::maxEntries; ++i)
        entries.append(ZipEntry::directory(QByteArray("d") + QByteArray::number(i) + '/'));
    EXPECT_EQ(extract(entries), "archive");
    EXPECT_TRUE(QDir(target()).isEmpty());
}

TEST_F(ExtractReleaseTest, RefusesDeclaredSizesBeyondTheTotalLimit)
{
    QList<ZipEntry> entries = testing::completeRelease();
    entries.append(ZipEntry::file("data/huge.bin", QByteArray(4096, 'h')));
    testing::writeZip(archive(), entries);
    testing::patchDeclaredSize(archive(), "data/huge.bin", quint32(ExtractLimits::maxTotalBytes - 10));
    EXPECT_EQ(extractArchive(), "archive");
    EXPECT_EQ(unpacked("data/huge.bin"), "(missing)") << "refused before anything is written";
}

TEST_F(ExtractReleaseTest, RefusesAnEntryWhoseDataOutgrowsItsDeclaredSize)
{
    QList<ZipEntry> entries = testing::completeRelease();
    entries.append(ZipEntry::file("data/bomb.bin", QByteArray(8 << 20, 'b')));
    testing::writeZip(archive(), entries);
    testing::patchDeclaredSize(archive(), "data/bomb.bin", 1000);

    EXPECT_EQ(extractArchive(), "archive");
    EXPECT_LE(QFileInfo(QDir(target()).filePath("data/bomb.bin")).size(), 1000);
}

TEST_F(ExtractReleaseTest, RefusesWhatIsNotAnArchive)
{
    QFile junk(archive());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("PK\x03\x04 this is not really a zip file");
    junk.close();
    EXPECT_EQ(extractArchive(), "archive");

    QFile::remove(archive());
    EXPECT_EQ(extractArchive(), "archive");

    // Damaged data: the stored content no longer matches its checksum.
    QByteArray bytes = testing::writeZip(archive(), {ZipEntry::file("korvanta", QByteArray(64, 'k'))});
    bytes.replace(QByteArray(64, 'k'), QByteArray(64, 'K'));
    QFile damaged(archive());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();
    EXPECT_EQ(extractArchive(), "archive");
}

#ifdef Q_OS_WIN
// Windows runs a program by its name: a release packed without Unix modes,
// as Windows archivers write them, installs.
TEST_F(ExtractReleaseTest, TakesAReleaseWithoutUnixModes)
{
    EXPECT_EQ(extract(testing::completeReleaseWithoutModes()), "(ok)");
    EXPECT_EQ(unpacked(programFile("korvanta")), "host");
}
#else
TEST_F(ExtractReleaseTest, RefusesAReleaseWhoseProgramsCannotRun)
{
    // Entries without Unix modes unpack as ordinary files (0644): nothing in
    // such a package could start, so it is refused before any hand-off.
    EXPECT_EQ(extract(testing::completeReleaseWithoutModes()), "archive");
    EXPECT_EQ(unpacked("data/app.so"), "module") << "the rest is unpacked first";
    EXPECT_FALSE(QFileInfo(QDir(target()).filePath("korvanta")).isExecutable());

    for (const QString &program : requiredReleasePrograms()) {
        QList<ZipEntry> entries = testing::completeRelease();
        for (ZipEntry &entry : entries) {
            if (entry.name == program.toUtf8())
                entry.mode = testing::unixRegularFile | 0644;
        }
        EXPECT_EQ(extract(entries), "archive") << program.toStdString();

        for (ZipEntry &entry : entries) {
            if (entry.name == program.toUtf8())
                entry = ZipEntry::fileWithoutMode(entry.name, entry.content);
        }
        EXPECT_EQ(extract(entries), "archive") << program.toStdString() << " without a mode";
    }

    // Only the programs must be executable; the other files may have no mode.
    QList<ZipEntry> mixed = testing::completeRelease();
    mixed.append(ZipEntry::fileWithoutMode("data/assets/readme.txt"));
    EXPECT_EQ(extract(mixed), "(ok)");
    EXPECT_FALSE(QFileInfo(QDir(target()).filePath("data/assets/readme.txt")).isExecutable());
}
#endif

TEST_F(ExtractReleaseTest, LogsWhyAPackageWasRefusedOnce)
{
    struct Case
    {
        const char *what;
        QList<ZipEntry> entries;
        const char *reason;
    };
    QList<ZipEntry> link = testing::completeRelease();
    link.append(ZipEntry::symlink("data/link", "/etc/passwd"));
    QList<ZipEntry> device = testing::completeRelease();
    device.append(ZipEntry::file("data/aux.txt"));
    QList<ZipEntry> twice = testing::completeRelease();
    twice.append(ZipEntry::file("DATA/app.so"));
    QList<ZipEntry> noCli = testing::completeRelease();
    noCli.removeIf([](const ZipEntry &e) { return e.name == programFile("korvanta-cli"); });
    const QByteArray missingCli = "a required file is missing: " + programFile("korvanta-cli");
    QList<Case> cases = {
        {"symbolic link", link, "a symbolic link: \"data/link\""},
        {"device name", device, "not allowed on every platform: \"data/aux.txt\""},
        {"same name twice", twice, "same name (letter case ignored): \"DATA/app.so\""},
        {"missing file", noCli, missingCli.constData()},
    };
#ifndef Q_OS_WIN
    cases.append(
        {"no modes", testing::completeReleaseWithoutModes(), "a required program is not executable: korvanta"});
#endif
    testing::LogCapture log("korvanta.update");
    for (const Case &c : cases) {
        log.clear();
        EXPECT_EQ(extract(c.entries), "archive") << c.what;
        const QStringList lines = log.warnings();
        ASSERT_EQ(lines.size(), 1) << c.what << ": " << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.first().startsWith("Update package refused: ")) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().contains(QString::fromUtf8(c.reason))) << lines.first().toStdString();
        EXPECT_FALSE(lines.first().contains(dir.path())) << "no path of the machine: " << lines.first().toStdString();
    }

    log.clear();
    QFile::remove(archive());
    EXPECT_EQ(extractArchive(), "archive");
    EXPECT_EQ(log.warnings(), QStringList{"Update package refused: not a readable ZIP archive"});
}

} // namespace
} // namespace korvanta
