// The start at login as an XDG autostart entry in a temporary configuration
// folder: the file is the state, written whole, removed on off, and read as
// desktops write it.
#include "platform/linux/xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// A file that cannot be opened reads as empty, so a missing entry fails a comparison with expected
// contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, as the autostart folder may not exist yet, and replaces what the
// file held. The file is closed on return, so the contents are on disk for the next reader.
void write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

} // namespace

TEST(XdgAutostart, TheEntryIsTheStateAndPassesTheValidator)
{
    QTemporaryDir dir;
    // Neither folder of this path exists, so turning autostart on has to create the whole chain.
    const QString configHome = dir.filePath(QStringLiteral("missing/config"));
    XdgAutostart autostart(configHome, {QStringLiteral("/opt/My Apps/korvanta"), QStringLiteral("--background")});
    EXPECT_FALSE(autostart.isEnabled());

    autostart.setEnabled(true);
    EXPECT_TRUE(autostart.isEnabled()) << "the missing folders were made";
    EXPECT_EQ(autostart.entryPath(), configHome + QStringLiteral("/autostart/korvanta.desktop"));
    const QByteArray entry = readAll(autostart.entryPath());
    // The path has a space and is quoted, while the plain option is not. The newlines on both
    // sides make the match cover the whole Exec line.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My Apps/korvanta\" --background\n")) << entry.toStdString();
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {autostart.entryPath()});
    // The validator has to be installed: waitForFinished also returns false when the program
    // cannot be started, which stops the test here.
    ASSERT_TRUE(validate.waitForFinished(30'000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    EXPECT_EQ(QDir(configHome + QStringLiteral("/autostart")).entryList(QDir::Files), QStringList{"korvanta.desktop"})
        << "no temporary file left beside it";

    autostart.setEnabled(false);
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    autostart.setEnabled(false); // already off: nothing to do, no error
}

TEST(XdgAutostart, AnEntryTheDesktopTurnedOffReadsAsOffAndIsReplacedWhenTurnedOn)
{
    QTemporaryDir dir;
    XdgAutostart autostart(dir.path(), {QStringLiteral("korvanta"), QStringLiteral("--background")});
    // An entry that exists can still be off, through either of two keys. In the third case
    // Hidden=true belongs to another group, so it does not count and the entry reads as on.
    const struct
    {
        const char *name;
        QByteArray contents;
        bool enabled;
    } cases[] = {
        {"hidden", "[Desktop Entry]\nType=Application\nExec=korvanta\nHidden=true\n", false},
        {"GNOME switch off", "[Desktop Entry]\nExec=korvanta\nX-GNOME-Autostart-enabled=false\n", false},
        {"other group's key", "[Desktop Entry]\nExec=korvanta\n[Desktop Action x]\nHidden=true\n", true},
    };
    for (const auto &c : cases) {
        write(autostart.entryPath(), c.contents);
        EXPECT_EQ(autostart.isEnabled(), c.enabled) << c.name;
        // Turning on rewrites the file even when it already reads as on, as in the third case, so
        // the result is always exactly entryContents and none of the old keys remain.
        autostart.setEnabled(true);
        EXPECT_TRUE(autostart.isEnabled()) << c.name;
        EXPECT_EQ(readAll(autostart.entryPath()), autostart.entryContents()) << c.name;
    }
}

TEST(XdgAutostart, AFolderThatCannotBeWrittenIsReportedAndChangesNothing)
{
    // Root may write anywhere, so a file where a folder must be stands for
    // a folder that cannot be written.
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("autostart")), "not a folder");
    XdgAutostart autostart(dir.path(), {QStringLiteral("korvanta")});
    // Caught by hand because the code and the message are checked too: the message has to name the
    // path that is in the way.
    try {
        autostart.setEnabled(true);
        FAIL() << "no error";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("loginStart"));
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(dir.filePath(QStringLiteral("autostart"))))
            << error.what();
    }
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("autostart"))), "not a folder");
}

// Two layers of escaping add up. Inside quotes a $, a " or a backslash gets a backslash before it,
// and then each backslash is doubled because the value is a desktop entry string. So $HOME is
// written with two backslashes before it, and a single backslash becomes four. A % is doubled
// without needing quotes, as it would otherwise start a field code. An empty argument becomes a
// pair of quotes, or it would vanish from the command line.
TEST(XdgAutostart, ExecArgumentsAreQuotedAsDesktopEntriesRead)
{
    const struct
    {
        const char *argument;
        const char *exec;
    } cases[] = {
        {"/usr/bin/korvanta", "/usr/bin/korvanta"},
        {"--background", "--background"},
        {"/home/a b/korvanta", "\"/home/a b/korvanta\""},
        {"/opt/$HOME/k", "\"/opt/\\\\$HOME/k\""},
        {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/k", "/opt/100%%/k"},
        {"", "\"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XdgAutostart::execArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.exec)) << c.argument;
}
