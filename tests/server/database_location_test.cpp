// What `--db` means: a file, or each part of a libpq URI including the
// socket-directory form, the password never shown in a description; and a
// database a newer server wrote is refused.
#include "server/database_location.h"
#include "server/schema.h"
#include "server_harness.h"

#include <gtest/gtest.h>

using namespace korvanta::server;

namespace {

// A table of URIs is parsed into DatabaseLocation and compared part by part, with an empty string
// or a port of -1 for what a URI leaves out. Texts that are no PostgreSQL URI become SQLite paths,
// while incomplete URIs and an empty text throw. The last test leaves parsing aside and runs the
// admin command twice on one database, raising the stored schema version in between.
struct UriCase
{
    const char *text;
    const char *host;
    int port;
    const char *user;
    const char *password;
    const char *database;
    const char *options;
};

class PostgresUri : public ::testing::TestWithParam<UriCase>
{};

TEST_P(PostgresUri, NamesEachPart)
{
    const UriCase &c = GetParam();
    const DatabaseLocation location = DatabaseLocation::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(location.kind, DatabaseLocation::Kind::postgresql);
    EXPECT_EQ(location.host, QString::fromUtf8(c.host));
    EXPECT_EQ(location.port, c.port);
    EXPECT_EQ(location.user, QString::fromUtf8(c.user));
    EXPECT_EQ(location.password, QString::fromUtf8(c.password));
    EXPECT_EQ(location.databaseName, QString::fromUtf8(c.database));
    EXPECT_EQ(location.connectOptions, QString::fromUtf8(c.options));
    // Every string contains the empty string, so without this condition the cases that have no
    // password would fail.
    if (*c.password) {
        EXPECT_FALSE(location.describe().contains(QString::fromUtf8(c.password)));
    }
}

// The second case has no host before the slash, so the host parameter supplies it and does not
// stay among the options. In the third, %40 is decoded to "@", and the "&" between options becomes
// the ";" that Qt's SQL connect options use.
INSTANTIATE_TEST_SUITE_P(Forms, PostgresUri,
                         ::testing::Values(UriCase{"postgresql://korvanta@db.internal:5433/sync", "db.internal", 5433,
                                                   "korvanta", "", "sync", ""},
                                           UriCase{"postgresql://postgres@/korvanta?host=/run/postgresql",
                                                   "/run/postgresql", -1, "postgres", "", "korvanta", ""},
                                           UriCase{"postgres://u:p%40ss@h/db?sslmode=require&connect_timeout=5", "h",
                                                   -1, "u", "p@ss", "db", "sslmode=require;connect_timeout=5"}));

TEST(DatabaseLocation, AnythingElseIsASqliteFileAndBrokenUrisAreRefused)
{
    const DatabaseLocation file = DatabaseLocation::parse(QStringLiteral("/var/lib/korvanta/sync.db"));
    EXPECT_EQ(file.kind, DatabaseLocation::Kind::sqlite);
    EXPECT_EQ(file.path, QStringLiteral("/var/lib/korvanta/sync.db"));

    // Refused are an empty text, a missing database name with or without the slash, and port 0.
    for (const char *broken : {"", "postgresql://host/", "postgresql://host", "postgresql://host:0/db"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(DatabaseLocation::parse(QString::fromUtf8(broken)), DatabaseLocationError);
    }
}

} // namespace

namespace {

// A database written by a newer server is left alone, with the reason.
TEST(Schema, ADatabaseFromANewerServerIsRefused)
{
    korvanta::testing::TestDatabase database(korvanta::testing::Backend::sqlite);
    ASSERT_EQ(korvanta::testing::runAdmin(database.argument(), {QStringLiteral("accounts")}).exitCode, 0);
    korvanta::testing::execSql(database.argument(), QStringLiteral("INSERT INTO schema_version (version) VALUES (99)"));

    const korvanta::testing::CliResult r =
        korvanta::testing::runAdmin(database.argument(), {QStringLiteral("accounts")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("schema version 99, newer than this server's %1").arg(korvanta::server::latestSchemaVersion())))
        << r.err.toStdString();
}

} // namespace
