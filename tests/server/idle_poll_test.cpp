// Polls that change nothing, as every idle desktop sends them twice a
// minute: answered exactly as the store's exchange answers them, whichever
// thread of the server answers, with the key checked, a failing database
// reported and a busy storage thread no reason to wait.
#include "server_harness.h"

#include "server/database_location.h"
#include "server/key_digest.h"
#include "server/sync_request.h"
#include "server/sync_store.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

const QByteArray key = "kvt_idlePOLLidlePOLL";
const QByteArray unlinked = "unlinked: this sync key is not linked to an account\n";

class Polls : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("link"), QString::fromLatin1(key)}).exitCode, 0);
    }

    /// What the store's own exchange answers a poll from `cursor` with now.
    QByteArray storeAnswer(qint64 cursor)
    {
        if (!_store)
            _store = std::make_unique<server::SyncStore>(server::DatabaseLocation::parse(database.argument()));
        return server::encodeExchangeResult(_store->exchange(QStringLiteral("default"), cursor, {}));
    }

    TestDatabase database{GetParam()};

private:
    std::unique_ptr<server::SyncStore> _store;
};

TEST_P(Polls, APollGetsWhatTheStoresExchangeAnswersBeforeAndAfterAnotherDevicePushed)
{
    ServerProcess server(database.argument());
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    int requests = 0;
    const auto poll = [&](qint64 cursor) {
        ++requests;
        const HttpAnswer answer = post(url, key, body(cursor, {}));
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return answer.body;
    };
    const auto push = [&](const QList<QByteArray> &changes) {
        ++requests;
        ASSERT_EQ(post(url, key, body(0, changes)).status, 200);
    };

    EXPECT_EQ(poll(0), storeAnswer(0));
    EXPECT_EQ(poll(0), "{\"applied\":[],\"rejected\":[],\"items\":[],\"cursor\":0}");

    // Another device of the account pushes: a poll from before sees it, a
    // poll from the new cursor gets nothing and keeps its cursor.
    push({change(QStringLiteral("first"), 5), change(QStringLiteral("second"), 5)});
    EXPECT_EQ(poll(0), storeAnswer(0));
    EXPECT_TRUE(poll(0).contains("\"sync_id\":\"second\""));
    EXPECT_EQ(poll(2), storeAnswer(2));
    EXPECT_EQ(poll(2), "{\"applied\":[],\"rejected\":[],\"items\":[],\"cursor\":2}");

    push({change(QStringLiteral("first"), 6, QStringLiteral("edited"))});
    EXPECT_EQ(poll(2), storeAnswer(2));
    EXPECT_TRUE(poll(2).contains("\"text\":\"edited\""));
    EXPECT_EQ(poll(3), storeAnswer(3));
    // A cursor beyond the feed (the server's store was replaced) reads from
    // the start.
    EXPECT_EQ(poll(99), storeAnswer(99));
    EXPECT_TRUE(poll(99).contains("\"sync_id\":\"second\""));

    // The key is checked first, whatever the body holds.
    struct Refused
    {
        const char *name;
        QByteArray key;
        QByteArray body;
    };
    for (const Refused &refused : {Refused{"unknown key", "kvt_unknownUNKNOWN0", body(3, {})},
                                   Refused{"unknown key, broken body", "kvt_unknownUNKNOWN0", "{\"cursor\":"},
                                   Refused{"no key", {}, body(3, {})}}) {
        SCOPED_TRACE(refused.name);
        ++requests;
        const HttpAnswer answer = post(url, refused.key, refused.body);
        EXPECT_EQ(answer.status, 401);
        EXPECT_TRUE(answer.body.startsWith("unlinked: ")) << answer.body.toStdString();
    }
    EXPECT_EQ(post(url, "kvt_unknownUNKNOWN0", body(3, {})).body, unlinked);
    ++requests;

    // One log line for every request, the idle polls' as any other's.
    const QString prefix = server::KeyDigest::prefix(server::KeyDigest::of(QString::fromLatin1(key)));
    ASSERT_TRUE(server.waitForLog(
        QStringLiteral("route=sync status=401 key=%1")
            .arg(server::KeyDigest::prefix(server::KeyDigest::of(QStringLiteral("kvt_unknownUNKNOWN0"))))));
    const QString log = server.log();
    EXPECT_EQ(log.count(u"route=sync "), requests);
    EXPECT_TRUE(log.contains(
        QStringLiteral("route=sync status=200 key=%1 changes=0 applied=0 rejected=0 items=0 cursor=3 ").arg(prefix)));
}

TEST_P(Polls, APollOnAFailingDatabaseGets503AndTheNextGoodOneIsAnswered)
{
    ServerProcess server(database.argument());
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    ASSERT_EQ(post(url, key, body(0, {})).status, 200);

    // Keys cannot be read at all: neither a linked key nor an unknown one
    // can be told apart from the other.
    database.execute(QStringLiteral("ALTER TABLE sync_keys RENAME TO sync_keys_away"));
    for (const QByteArray &sent : {key, QByteArray("kvt_unknownUNKNOWN0")}) {
        const HttpAnswer answer = post(url, sent, body(0, {}));
        EXPECT_EQ(answer.status, 503);
        EXPECT_EQ(answer.body, "storage unavailable, try again later\n");
    }
    EXPECT_TRUE(server.waitForLog(QStringLiteral("event=storage-error")));

    database.execute(QStringLiteral("ALTER TABLE sync_keys_away RENAME TO sync_keys"));
    HttpAnswer after;
    for (int i = 0; i < 50 && after.status != 200; ++i)
        after = post(url, key, body(0, {}));
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body, storeAnswer(0));
    EXPECT_EQ(post(url, "kvt_unknownUNKNOWN0", body(0, {})).body, unlinked);
}

INSTANTIATE_TEST_SUITE_P(Backends, Polls, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

TEST(PollsOnSqlite, APollThatChangesNothingDoesNotWaitForABusyStorageThread)
{
    TestDatabase database(Backend::sqlite);
    ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("link"), QString::fromLatin1(key)}).exitCode, 0);
    ServerProcess server(database.argument(), {QStringLiteral("--store-threads"), QStringLiteral("1")});
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    ASSERT_EQ(post(url, key, body(0, {})).status, 200);

    // Another program holds the file's write lock: the one storage thread
    // waits in the push for it.
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock-holder"));
        holder.setDatabaseName(database.argument());
        ASSERT_TRUE(holder.open());
        QSqlQuery lock(holder);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + key);
        QNetworkReply *pushed = network.post(request, body(0, {change(QStringLiteral("waits"), 5)}));
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        ASSERT_FALSE(pushed->isFinished());

        // The poll is answered while the push still waits.
        const HttpAnswer polled = post(url, key, body(0, {}));
        EXPECT_EQ(polled.status, 200);
        EXPECT_EQ(polled.body, "{\"applied\":[],\"rejected\":[],\"items\":[],\"cursor\":0}");
        EXPECT_FALSE(pushed->isFinished());

        // Then the lock goes and the push is stored.
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        if (!pushed->isFinished()) {
            QEventLoop finished;
            QObject::connect(pushed, &QNetworkReply::finished, &finished, &QEventLoop::quit);
            finished.exec();
        }
        EXPECT_EQ(pushed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(pushed->readAll().contains("\"applied\":[\"waits\"]"));
        delete pushed;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
    EXPECT_TRUE(post(url, key, body(0, {})).body.contains("\"sync_id\":\"waits\""));
}

} // namespace
