// korvanta-cli sync against the loopback sync server running in this test
// process, with the key kept in the private Secret Service.
#include "core/sync/sync_server_fixture.h"
#include "support/cli_runner.h"
#include "support/temp_store.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

const QString cliKey = QStringLiteral("kvt_cliKEYcliKEY0123");

/// Runs korvanta-cli while this process keeps serving its event loop, so the
/// in-process server can answer.
CliResult runCliServing(const QStringList &arguments)
{
    QProcess process;
    process.start(QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath(QStringLiteral("src/cli/korvanta-cli")),
                  arguments);
    process.closeWriteChannel();
    for (int waited = 0; process.state() != QProcess::NotRunning && waited < 30'000; waited += 10)
        QTest::qWait(10);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            cliText(process.readAllStandardOutput()), cliText(process.readAllStandardError())};
}

/// A store file the CLI configures for sync through its own settings command.
struct CliSyncStore
{
    explicit CliSyncStore(const QString &url, const QString &key = cliKey)
    {
        remind = store.db->createReminder(1'800'000'000'000, QStringLiteral("from the CLI"));
        store.db.reset();
        set(QStringLiteral("sync_server_url"), url);
        set(QStringLiteral("sync_key"), QStringLiteral("-"), key);
        set(QStringLiteral("sync_enabled"), QStringLiteral("true"));
    }

    void set(const QString &key, const QString &value, const QString &input = {})
    {
        const CliResult r = runCli(
            {QStringLiteral("--db"), store.path(), QStringLiteral("settings"), QStringLiteral("set"), key, value},
            input);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    CliResult sync() { return runCliServing({QStringLiteral("--db"), store.path(), QStringLiteral("sync")}); }

    TempStore store;
    Reminder remind;
};

} // namespace

TEST(CliSync, RunsOneExchangeAndPrintsTheTime)
{
    SyncServerFixture server;
    server.linkKey(cliKey);
    CliSyncStore cli(server.baseUrl());

    const CliResult r = cli.sync();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    static const QRegularExpression line(QStringLiteral("^Synced at \\d\\d:\\d\\d\n$"));
    EXPECT_TRUE(line.match(r.out).hasMatch()) << r.out.toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer " + cliKey.toUtf8());
    EXPECT_EQ(server.itemCount(cliKey), 1);

    cli.store.reopen();
    EXPECT_FALSE(cli.store.db->getReminder(cli.remind.id)->dirty);
    cli.store.db.reset();

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const CliResult json =
        runCliServing({QStringLiteral("--db"), cli.store.path(), QStringLiteral("sync"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(answer.keys(), QStringList{QStringLiteral("synced_at")}) << json.out.toStdString();
    EXPECT_GE(answer.value(u"synced_at").toInteger(), before - 1000);
}

TEST(CliSync, FailurePrintsTheErrorTextWithoutTheKey)
{
    SyncServerFixture server; // the key is not linked there
    CliSyncStore cli(server.baseUrl());
    CliResult r = cli.sync();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), "unlinked\n");

    server.linkKey(cliKey);
    server.queueFault({ServerFault::Kind::answer, 503, "maintenance for " + cliKey.toUtf8()});
    r = cli.sync();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), "HTTP 503: maintenance for ***\n");
    EXPECT_TRUE(r.out.isEmpty());

    // The server's words reach the terminal as text, never as its commands.
    server.queueFault({ServerFault::Kind::answer, 500, "\x1b]0;owned\x07\x1b[2J\nforged"});
    r = cli.sync();
    EXPECT_EQ(r.err.toStdString(), "HTTP 500: \\x1b]0;owned\\x07\\x1b[2J\\nforged\n");

    cli.store.reopen();
    EXPECT_TRUE(cli.store.db->getReminder(cli.remind.id)->dirty);
}

TEST(CliSync, NotConfiguredSaysSoAndExitsWithOne)
{
    TempStore store;
    store.db.reset();
    const CliResult r = runCliServing({QStringLiteral("--db"), store.path(), QStringLiteral("sync")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(u"Sync is not configured")) << r.err.toStdString();
}
