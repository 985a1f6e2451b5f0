// The built program's command line: help, the version and a wrong option
// answer without starting anything (no store, no start at login), and a
// session without a display gets one line, not Qt's abort.
#include "desktop/launch_options.h"
#include "update/installed_version.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

struct HostRun
{
    // Stays -1 for a run that did not exit normally, a value no case expects.
    int status = -1;
    QString out;
    QString err;
};

/// Runs build/src/host/korvanta in a home of its own, so that anything it
/// would create (a store, an autostart entry) lands in `home`.
HostRun runHost(const QTemporaryDir &home, const QStringList &arguments, const QString &platform)
{
    // The tester's own display settings must not leak in: with them, the case without a display
    // would find one and start the program for real.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Qt takes its runtime folder from here, and a Wayland client looks here for its default
    // socket, so pointing it at `home` also keeps the run away from the tester's session.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath(QStringLiteral("src/host/korvanta")),
                  arguments);
    process.waitForFinished(30'000);
    // An exit code means something only after a normal exit. An abort, which is how Qt ends when
    // it finds no platform plugin, becomes -1 and so fails the case that expects 1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

TEST(HostCommandLine, AnswersWithoutStartingTheProgram)
{
    const struct
    {
        QStringList arguments;
        // Empty leaves QT_QPA_PLATFORM unset, so the run has no display at all; "offscreen" gives
        // Qt a platform that needs none.
        QString platform;
        int status;
        // This and errStart are compared as prefixes, so an empty one accepts any output and
        // checks nothing.
        QString outStart;
        QString errStart;
    } cases[] = {
        {{"--help"}, {}, 0, "Usage: korvanta [--background | --quick-add]\n", {}},
        {{"-platform", "xcb", "-h"}, {}, 0, "Usage: korvanta", {}},
        {{"--version"}, {}, 0, "korvanta " + builtVersionText() + "\n", {}},
        {{"--background", "--bogus"}, "offscreen", 2, {}, "korvanta: unknown option \"--bogus\"\nUsage: korvanta"},
        {{"stray"}, "offscreen", 2, {}, "korvanta: unknown option \"stray\"\n"},
        {{}, {}, 1, {}, "korvanta: no graphical display"},
    };
    for (const auto &c : cases) {
        // A new home for each case, so a folder one run made cannot fail the next.
        const QTemporaryDir home;
        const HostRun run = runHost(home, c.arguments, c.platform);
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(c.outStart)) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.errStart)) << run.err.toStdString();
        if (c.status == 1) {
            EXPECT_EQ(run.err.count(u'\n'), 1) << "one line, not Qt's page on reinstalling";
        }
        EXPECT_FALSE(QDir(home.filePath(QStringLiteral("config/autostart"))).exists()) << "start at login turned on";
        EXPECT_FALSE(QDir(home.filePath(QStringLiteral("data/korvanta"))).exists()) << "a store was made";
    }
}

TEST(LaunchOptions, ReadsWhatAStartAsksFor)
{
    // Unlike the cases above, these arguments begin with the program's name, as argv does.
    const struct
    {
        QStringList arguments;
        // Quick add wins over background when both are given, as the third case shows.
        LaunchRequest request;
        bool help;
        bool version;
        // The first argument not recognised: "--frobnicate" is kept although "-x" follows it, and
        // reading goes on, so the later "--help" still counts.
        QString unknown;
    } cases[] = {
        {{"korvanta"}, LaunchRequest::show, false, false, {}},
        {{"korvanta", "--background"}, LaunchRequest::stayHidden, false, false, {}},
        {{"korvanta", "--background", "--quick-add"}, LaunchRequest::quickAdd, false, false, {}},
        {{"korvanta", "--frobnicate", "-x", "--help"}, LaunchRequest::show, true, false, "--frobnicate"},
        {{"korvanta", "-v"}, LaunchRequest::show, false, true, {}},
    };
    for (const auto &c : cases) {
        const LaunchOptions options = LaunchOptions::fromArguments(c.arguments);
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(options.request(), c.request);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.version, c.version);
        EXPECT_EQ(options.unknown, c.unknown);
    }
}

} // namespace
} // namespace korvanta
