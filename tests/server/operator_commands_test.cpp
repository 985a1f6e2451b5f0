// What an operator types: the server's command line and configuration file,
// and the commands that rotate a key, back the database up and check it,
// against the real korvanta-sync-server and the real korvanta-cli over
// loopback, on both storage backends.
#include "server/schema.h"
#include "server_harness.h"
#include "update/installed_version.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

const QString annaKey = QStringLiteral("kvt_annaANNAannaANNA");
constexpr qint64 due = 1'800'000'000'000;

void writeFile(const QString &path, const QByteArray &text, QFileDevice::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    file.setPermissions(permissions);
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions everyoneReads = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

struct UsageCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    /// Expected in standard output (status 0) or standard error.
    QString says;
};

class CommandLine : public ::testing::TestWithParam<UsageCase>
{};

TEST_P(CommandLine, AnswersOrRefusesWithTheUsageLine)
{
    QTemporaryDir dir;
    QStringList arguments;
    for (const QString &argument : GetParam().arguments)
        arguments << QString(argument).replace(QStringLiteral("DIR"), dir.path());
    const CliResult r = runServerProgram(arguments);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.toStdString();
    EXPECT_TRUE((r.exitCode == 0 ? r.out : r.err).contains(GetParam().says)) << (r.out + r.err).toStdString();
    if (GetParam().exitCode == 2) {
        EXPECT_TRUE(r.err.contains(u"Usage: korvanta-sync-server")) << r.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        UsageCase{"Version",
                  {QStringLiteral("--version")},
                  0,
                  QStringLiteral("korvanta-sync-server %1\n").arg(builtVersionText())},
        UsageCase{"HelpListsTheCommands", {QStringLiteral("--help")}, 0, QStringLiteral("rotate-key KEY")},
        UsageCase{"UnknownOption",
                  {QStringLiteral("--lisen"), QStringLiteral("127.0.0.1:1")},
                  2,
                  QStringLiteral("Unknown option 'lisen'")},
        UsageCase{"OptionWithoutItsValue", {QStringLiteral("--listen")}, 2, QStringLiteral("Missing value")},
        UsageCase{"UnknownCommand",
                  {QStringLiteral("--db"), QStringLiteral("DIR/s.db"), QStringLiteral("frobnicate")},
                  2,
                  QStringLiteral("unknown command \"frobnicate\"")}),
    [](const auto &info) { return std::string(info.param.name); });

class OperatorCommands : public ::testing::TestWithParam<Backend>
{
protected:
    void link(const QString &key, const QString &account = QStringLiteral("default"))
    {
        const CliResult r =
            runAdmin(database.argument(),
                     {QStringLiteral("link"), QStringLiteral("-"), QStringLiteral("--account"), account}, key + u'\n');
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    TestDatabase database{GetParam()};
};

TEST_P(OperatorCommands, RotateKeyRefusesTheOldKeyAndTheNewOneReachesTheAccount)
{
    link(annaKey, QStringLiteral("anna"));
    ServerProcess server(database.argument());
    Device old(server.baseUrl(), annaKey);
    old.db().createReminder(due, QStringLiteral("call the bank"));
    ASSERT_EQ(old.sync().exitCode, 0);

    const CliResult rotated =
        runAdmin(database.argument(), {QStringLiteral("rotate-key"), QStringLiteral("-")}, annaKey + u'\n');
    ASSERT_EQ(rotated.exitCode, 0) << rotated.err.toStdString();
    EXPECT_TRUE(rotated.out.contains(u"of account anna")) << rotated.out.toStdString();
    EXPECT_FALSE(rotated.out.contains(annaKey));
    const QString newKey =
        QRegularExpression(QStringLiteral("New key [^:]*: (kvt_[A-Za-z0-9_-]{16})\n")).match(rotated.out).captured(1);
    ASSERT_FALSE(newKey.isEmpty()) << rotated.out.toStdString();

    EXPECT_TRUE(old.sync().err.endsWith(u"unlinked\n"));
    Device rotatedDevice(server.baseUrl(), newKey);
    ASSERT_EQ(rotatedDevice.sync().exitCode, 0);
    EXPECT_EQ(rotatedDevice.texts(), QStringList{QStringLiteral("call the bank")});
    EXPECT_TRUE(runAdmin(database.argument(), {QStringLiteral("accounts")}).out.contains(u"anna\tkeys 1\treminders 1"));

    // A key of one's own choosing; a key that is not linked changes nothing.
    const QString chosen = QStringLiteral("kvt_chosenCHOSENkey0");
    const CliResult own =
        runAdmin(database.argument(), {QStringLiteral("rotate-key"), QStringLiteral("-"), QStringLiteral("-")},
                 newKey + u'\n' + chosen + u'\n');
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_FALSE(own.out.contains(chosen) || own.out.contains(newKey));
    const CliResult unknown = runAdmin(database.argument(), {QStringLiteral("rotate-key"), annaKey});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(u"is not linked")) << unknown.err.toStdString();
    Device chosenDevice(server.baseUrl(), chosen);
    ASSERT_EQ(chosenDevice.sync().exitCode, 0);
    EXPECT_EQ(chosenDevice.texts(), QStringList{QStringLiteral("call the bank")});
}

TEST_P(OperatorCommands, CheckSaysWhetherTheDatabaseAnswersWithTheCurrentSchemaAndChangesNothing)
{
    const CliResult before = runAdmin(database.argument(), {QStringLiteral("check")});
    EXPECT_EQ(before.exitCode, 1);
    if (GetParam() == Backend::sqlite) {
        EXPECT_FALSE(QFileInfo::exists(database.argument())) << "check made the database it checks";
    }

    {
        ServerProcess server(database.argument());
    }
    const CliResult current = runAdmin(database.argument(), {QStringLiteral("check")});
    EXPECT_EQ(current.exitCode, 0) << current.err.toStdString();
    EXPECT_TRUE(current.out.contains(QStringLiteral("schema version %1 (current)").arg(server::latestSchemaVersion())))
        << current.out.toStdString();

    // The bot's token file as the service would read it.
    QTemporaryDir dir;
    const QString token = dir.filePath(QStringLiteral("token"));
    writeFile(token, "123:abc\n", everyoneReads);
    const QStringList withToken = {QStringLiteral("--telegram-token-file"), token, QStringLiteral("check")};
    const CliResult loose = runAdmin(database.argument(), withToken);
    EXPECT_EQ(loose.exitCode, 1);
    EXPECT_TRUE(loose.err.contains(u"may be read by other users")) << loose.err.toStdString();
    EXPECT_FALSE(loose.err.contains(u"123:abc"));
    QFile::setPermissions(token, ownerOnly);
    EXPECT_EQ(runAdmin(database.argument(), withToken).exitCode, 0);

    // As after installing a newer server that has not started yet: check
    // says so, twice, as it migrates nothing.
    database.execute(
        QStringLiteral("DELETE FROM schema_version WHERE version = %1").arg(server::latestSchemaVersion()));
    for (int run = 0; run < 2; ++run) {
        const CliResult older = runAdmin(database.argument(), {QStringLiteral("check")});
        EXPECT_EQ(older.exitCode, 1);
        EXPECT_TRUE(older.err.contains(QStringLiteral("schema version %1, this server writes %2")
                                           .arg(server::latestSchemaVersion() - 1)
                                           .arg(server::latestSchemaVersion())))
            << older.err.toStdString();
    }
}

TEST(OperatorCommandsOnSqlite, ABackupTakenWhileServingRestoresToAServerThatSyncs)
{
    TestDatabase database(Backend::sqlite);
    ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("link"), annaKey}).exitCode, 0);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("sync-copy.db"));
    {
        ServerProcess server(database.argument());
        Device device(server.baseUrl(), annaKey);
        for (const char *text : {"dentist", "pay rent", "water the plants"})
            device.db().createReminder(due, QString::fromLatin1(text));
        ASSERT_EQ(device.sync().exitCode, 0);

        const CliResult made = runAdmin(database.argument(), {QStringLiteral("backup"), copy});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        EXPECT_EQ(QFile::permissions(copy) & ~ownerOnly & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::Permissions());
        const qint64 size = QFileInfo(copy).size();
        const CliResult again = runAdmin(database.argument(), {QStringLiteral("backup"), copy});
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(again.err.contains(u"never writes over a file")) << again.err.toStdString();
        EXPECT_EQ(QFileInfo(copy).size(), size);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("sync-copy.db")})
            << "a partial copy was left behind";
    }

    // The restored copy serves: a new device of the same key gets everything
    // and adds to it.
    ServerProcess restored(copy);
    Device fresh(restored.baseUrl(), annaKey);
    ASSERT_EQ(fresh.sync().exitCode, 0);
    QStringList texts = fresh.texts();
    texts.sort();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("dentist"), QStringLiteral("pay rent"), QStringLiteral("water the plants")}));
    fresh.db().createReminder(due, QStringLiteral("after the restore"));
    EXPECT_EQ(fresh.sync().exitCode, 0);
    EXPECT_EQ(fresh.dirtyCount(), 0);
}

TEST(OperatorCommandsOnPostgres, BackupNamesPgDumpWithoutThePassword)
{
    const CliResult r = runAdmin(QStringLiteral("postgresql://korvanta:s3cret@db.internal:5433/sync"),
                                 {QStringLiteral("backup"), QStringLiteral("/tmp/sync.dump")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"pg_dump --format=custom --file=/tmp/sync.dump --dbname=sync --host=db.internal "
                               u"--port=5433 --username=korvanta"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(u"s3cret"));
}

INSTANTIATE_TEST_SUITE_P(Backends, OperatorCommands, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

struct BadConfigCase
{
    const char *name;
    QByteArray text;
    QString says;
};

class BadConfigFile : public ::testing::TestWithParam<BadConfigCase>
{};

TEST_P(BadConfigFile, IsRefusedWithItsLineAndStatusTwo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.conf"));
    writeFile(path, GetParam().text, everyoneReads);
    const CliResult r = runServerProgram({QStringLiteral("--config"), path, QStringLiteral("accounts")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(path + GetParam().says)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(u"s3cret"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigFile,
    ::testing::Values(
        BadConfigCase{"UnknownKey", "# comment\n\nlisen = 127.0.0.1:3099\n",
                      QStringLiteral(":3: unknown key \"lisen\"")},
        BadConfigCase{"NotKeyValue", "listen 127.0.0.1:3099\n", QStringLiteral(":1: not a \"key = value\" line")},
        BadConfigCase{"SetTwice", "db = /a.db\ndb = /b.db\n", QStringLiteral(":2: \"db\" is set twice")},
        BadConfigCase{"SwitchNotYesOrNo", "link-on-first-use = sometimes\n",
                      QStringLiteral(":1: \"link-on-first-use\" takes yes or no")},
        BadConfigCase{"PasswordOthersMayRead", "db = postgresql://korvanta:s3cret@localhost/sync\n",
                      QStringLiteral(":1: the db URI holds a password")},
        BadConfigCase{"ACommandLineOnlyOption", "help = yes\n", QStringLiteral(":1: unknown key \"help\"")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConfigFile, ItsOptionsAreTheCommandLinesAndTheCommandLineWins)
{
    QTemporaryDir dir;
    TestDatabase configured(Backend::sqlite);
    TestDatabase other(Backend::sqlite);
    const QString path = dir.filePath(QStringLiteral("server.conf"));
    writeFile(path, "db = " + configured.argument().toUtf8() + "\nlink-on-first-use = yes\n", everyoneReads);

    // The server reads the switch: a key it never saw gets in.
    {
        ServerProcess server(configured.argument(), {QStringLiteral("--config"), path});
        EXPECT_TRUE(server.log().contains(u"link-on-first-use=on")) << server.log().toStdString();
        Device device(server.baseUrl(), annaKey);
        EXPECT_EQ(device.sync().exitCode, 0);
    }
    // The commands find the configured database without --db; --db wins.
    const CliResult fromFile = runServerProgram({QStringLiteral("--config"), path, QStringLiteral("accounts")});
    EXPECT_TRUE(fromFile.out.startsWith(u"default\tkeys 1")) << fromFile.out.toStdString();
    const CliResult overridden = runServerProgram(
        {QStringLiteral("--config"), path, QStringLiteral("--db"), other.argument(), QStringLiteral("accounts")});
    EXPECT_EQ(overridden.out, QStringLiteral("No accounts.\n"));

    // A password is fine in a file only its owner and group may read.
    const QString secret = dir.filePath(QStringLiteral("secret.conf"));
    writeFile(secret, "db = postgresql://korvanta:s3cret@127.0.0.1:1/sync\n", ownerOnly | QFileDevice::ReadGroup);
    const CliResult unreachable = runServerProgram({QStringLiteral("--config"), secret, QStringLiteral("check")});
    EXPECT_EQ(unreachable.exitCode, 1) << unreachable.err.toStdString();
    EXPECT_FALSE(unreachable.err.contains(u"s3cret")) << unreachable.err.toStdString();

    const CliResult missing = runServerProgram(
        {QStringLiteral("--config"), dir.filePath(QStringLiteral("none.conf")), QStringLiteral("check")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(u"none.conf: cannot be read")) << missing.err.toStdString();
}

} // namespace
