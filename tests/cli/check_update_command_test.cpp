#include "release_builder.h"
#include "support/cli_runner.h"
#include "support/loopback_http_server.h"
#include "update/installed_version.h"
#include "update/update_endpoint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

/// check-update against a loopback server; the CLI runs while this test's
/// event loop keeps the server answering.
class CheckUpdateCommandTest : public ::testing::Test
{
protected:
    void publish(const QString &version, qint64 build, const QByteArray &notes = {})
    {
        release::ManifestFields fields;
        fields.platform = UpdateEndpoint::builtInPlatform();
        fields.version = version;
        fields.build = build;
        fields.size = 1000;
        fields.sha256 = QString(64, u'e');
        fields.url = server.baseUrl() + "/download/updates/" + fields.platform + "/" + fields.sha256;
        if (!notes.isEmpty())
            fields.notes.insert(QStringLiteral("en"), QString::fromUtf8(notes));
        testing::HttpResponse response;
        response.body = release::signEnvelope(fields.toJson(), key.secretKey);
        server.setRoute("/api/updates/" + fields.platform.toLatin1(), response);
    }

    struct Result
    {
        int exitCode;
        QString out, err;
    };

    Result checkUpdate(
        const QString &publicKey,
        const QString &program = QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath("src/cli/korvanta-cli"),
        const QStringList &more = {})
    {
        QProcess cli;
        cli.start(program, QStringList{"--db", dir.filePath("korvanta.db"), "check-update", "--base-url",
                                       server.baseUrl(), "--public-key", publicKey}
                               + more);
        EXPECT_TRUE(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 30'000));
        return {cli.exitCode(), testing::cliText(cli.readAllStandardOutput()),
                testing::cliText(cli.readAllStandardError())};
    }

    QTemporaryDir dir;
    testing::LoopbackHttpServer server;
    release::KeyPair key = release::KeyPair::generate();
};

TEST_F(CheckUpdateCommandTest, ReportsTheOutcomeOfOneCheck)
{
    const AppVersion built = parseInstalledVersion(builtVersionText());

    publish(built.version, built.build);
    Result result = checkUpdate(key.publicKeyBase64());
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("Up to date (v%1, build %2)\n").arg(built.version).arg(built.build));

    publish(QStringLiteral("999.0.0"), 7, "Faster sync.");
    result = checkUpdate(key.publicKeyBase64());
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("Update available: v999.0.0 (build 7)\n\nFaster sync.\n"));

    // Signed with a key this build does not trust.
    result = checkUpdate(release::KeyPair::generate().publicKeyBase64());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.err.startsWith("Update check failed")) << result.err.toStdString();
}

TEST_F(CheckUpdateCommandTest, AnswersInJsonWhenAsked)
{
    const QString cli = QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath("src/cli/korvanta-cli");
    const AppVersion built = parseInstalledVersion(builtVersionText());
    publish(built.version, built.build);
    Result result = checkUpdate(key.publicKeyBase64(), cli, {"--json"});
    EXPECT_EQ(result.out, QStringLiteral("{\"status\":\"upToDate\",\"version\":\"%1\",\"build\":%2}\n")
                              .arg(built.version)
                              .arg(built.build));

    publish(QStringLiteral("999.0.0"), 7, "Faster \"sync\".");
    result = checkUpdate(key.publicKeyBase64(), cli, {"--json"});
    EXPECT_EQ(result.out, QStringLiteral("{\"status\":\"updateAvailable\",\"version\":\"999.0.0\",\"build\":7,"
                                         "\"notes\":\"Faster \\\"sync\\\".\"}\n"));
}

// Only the Debian package marks its installation as the package manager's.
#ifndef Q_OS_WIN
TEST_F(CheckUpdateCommandTest, APackagedInstallationLeavesUpdatesToThePackageManager)
{
    publish(QStringLiteral("999.0.0"), 7);
    const QString program = dir.filePath("usr-lib-korvanta/korvanta-cli");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("usr-lib-korvanta/data")));
    ASSERT_TRUE(
        QFile::copy(QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath("src/cli/korvanta-cli"), program));
    QFile marker(dir.filePath("usr-lib-korvanta/data/packaged"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    const Result result = checkUpdate(key.publicKeyBase64(), program);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(u"package manager (apt) updates it")) << result.out.toStdString();
    EXPECT_TRUE(server.requests().isEmpty()) << "a packaged copy asked the update server";
}
#endif

TEST_F(CheckUpdateCommandTest, RefusesAKeyThatIsNotOne)
{
    const Result result = checkUpdate(QStringLiteral("not-a-key"));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace korvanta
