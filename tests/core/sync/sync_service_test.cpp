/*
 * Runs the sync service against an in-process HTTP server and a local reminder store, and checks
 * what each outcome leaves behind: dirty flags, the cursor, merged items and published snapshots.
 * A test creates local reminders, which start out dirty, or puts items on the server, then starts
 * an exchange and compares both sides. A fault has to be queued before the request that is to meet
 * it, since the server takes one from its queue as each request arrives. Around each test the
 * fixture links the key and records the log, so that a leaked key fails whichever test caused it.
 */
#include "core/sync/sync_test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvanta {
namespace {

using namespace korvanta::testing;

/// Every log line the program writes while a test runs.
QStringList &logLines()
{
    // Qt's message handler is a plain function pointer that cannot carry a fixture reference, so
    // the lines live in a static that outlasts each test.
    static QStringList lines;
    return lines;
}

// While installed, this replaces Qt's previous handler, so messages land in the list and are not
// passed on.
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logLines().append(message);
}

class SyncServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server answers 401 "unlinked" for a key it does not hold, so the key has to be known
        // before a client posts.
        server.linkKey(linkedKey);
        // The list is shared by the tests in this process; lines from an earlier one would
        // otherwise be checked again here.
        logLines().clear();
        _previousHandler = qInstallMessageHandler(recordLog);
    }
    // Clients are locals of the test body and are gone by now, so lines written during their
    // destruction are checked too.
    void TearDown() override
    {
        qInstallMessageHandler(_previousHandler);
        for (const QString &line : logLines())
            EXPECT_FALSE(line.contains(linkedKey)) << "the key leaked into a log line";
    }

    // As a fixture member the server outlives the clients that the test bodies create.
    SyncServerFixture server;

private:
    QtMessageHandler _previousHandler = nullptr;
};

TEST_F(SyncServiceTest, PostsTheChangesAndCursorAndSettlesThem)
{
    // URL and key are padded on purpose. The path and the authorization header compared below come
    // out exact only if the padding is removed.
    SyncClient client(QStringLiteral("  %1///  ").arg(server.baseUrl()), QStringLiteral("  %1 ").arg(linkedKey));
    // The quotes in the text show that it is escaped on the way out and arrives at the server
    // unchanged.
    const Reminder pushed = client.store.db->createReminder(1'800'000'000'000, QStringLiteral("buy \"milk\""));
    const Reminder withoutId = client.store.db->createReminder(1'800'000'000'000, QStringLiteral("local only"));
    // The id is cleared directly in the database file, which leaves a reminder that cannot be
    // matched with one on the server.
    execSql(client.store.path(), QStringLiteral("UPDATE reminders SET sync_id = NULL WHERE id = %1").arg(withoutId.id));
    // Sets the time the service reads, so that the lastSyncAt of the synced snapshot can be
    // compared exactly.
    client.store.time.now = 1'700'000'123'000;

    EXPECT_TRUE(client.sync());

    ASSERT_EQ(server.requests().size(), 1);
    const ReceivedRequest &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/sync") << "trailing slashes and white space are dropped";
    EXPECT_EQ(request.headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + linkedKey.toUtf8());
    // The raw bytes are compared, which pins the member order as well; the parsed object below
    // would not show it.
    EXPECT_TRUE(request.body.startsWith(R"({"cursor":0,"changes":[{"sync_id":")")) << request.body.constData();
    const QJsonArray changes = QJsonDocument::fromJson(request.body).object().value(u"changes").toArray();
    ASSERT_EQ(changes.size(), 1) << "a reminder without a sync id is never pushed";
    EXPECT_EQ(changes[0].toObject().value(u"sync_id").toString(), pushed.syncId);
    EXPECT_FALSE(changes[0].toObject().contains(u"seq"));

    EXPECT_EQ(server.item(linkedKey, pushed.syncId).value(u"text").toString(), u"buy \"milk\"");
    EXPECT_FALSE(client.store.db->getReminder(pushed.id)->dirty);
    // The server's sequence starts at 0 and the one accepted change raises it to 1, which comes
    // back as the new cursor. The server leaves a change out of the items of the request that
    // brought it, hence no merge.
    EXPECT_EQ(client.store.db->getSyncCursor(), 1);
    ASSERT_EQ(client.snapshots.size(), 2);
    EXPECT_EQ(client.snapshots[0].phase, SyncPhase::syncing);
    EXPECT_EQ(client.snapshots[1],
              (SyncSnapshot{SyncPhase::synced, QDateTime::fromMSecsSinceEpoch(1'700'000'123'000), std::nullopt}));
    EXPECT_TRUE(client.merges.isEmpty()) << "nothing came in";

    // The pushed reminder is clean now and the other still has no sync id, so the second request
    // carries no changes.
    EXPECT_TRUE(client.sync());
    EXPECT_TRUE(QJsonDocument::fromJson(server.requests().last().body).object().value(u"changes").toArray().isEmpty());
    EXPECT_EQ(client.snapshots[2].lastSyncAt, client.snapshots[1].lastSyncAt) << "syncing keeps the last time";
}

TEST_F(SyncServiceTest, ShortKeyKeepsSyncDisabled)
{
    SyncClient client(server.baseUrl(), QStringLiteral("kvt_123456789012345")); // 19 characters
    client.store.db->createReminder(1'800'000'000'000, QStringLiteral("x"));
    EXPECT_FALSE(client.sync());
    EXPECT_EQ(client.snapshots, QList<SyncSnapshot>{SyncSnapshot::disabled()});
    client.service->schedulePush();
    // A request that must not happen can only be shown by giving it time to arrive.
    QTest::qWait(400);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(client.snapshots.size(), 1) << "a push request publishes nothing while sync is off";
}

// One way for an exchange to fail: the fault the server plays and the message the error snapshot
// must then carry.
struct FailureCase
{
    const char *name;
    ServerFault fault; ///< "{local}" in the body stands for the local reminder's sync id
    QString message;   ///< the exact text, or with a trailing "*" its beginning
};

/// Every reminder the store holds, over the four lists.
qsizetype storedCount(ReminderDatabase &db)
{
    // Counting over the four lists makes a wrongly merged item show up whatever its status.
    return db.listActive().size() + db.listCompleted().size() + db.listTrash().size() + db.listNotes().size();
}

// Each case fails one exchange, checks that nothing moved, then lets the same client sync again
// without any repair in between.
TEST_F(SyncServiceTest, FailedExchangeKeepsChangesAndCursorAndTheNextOneRecovers)
{
    // Longer than the 120 characters of a body that an error message keeps.
    const QByteArray longBody(300, 'x');
    // Cases with a bare "*" leave the wording open and are held to a non-empty message instead.
    // The last case fixes an order: the key must be masked before the body is cut. With 110 dots
    // in front, cutting at 120 first would leave up to 10 characters of the key that no longer
    // match it; masking first gives 110 dots and "***".
    const FailureCase cases[] = {
        {"garbage",
         {ServerFault::Kind::answer, 200, "<html>oops</html>"},
         "Invalid sync response: the body is not JSON*"},
        {"array body", {ServerFault::Kind::answer, 200, "[]"}, "Invalid sync response: the body is not a JSON object"},
        {"applied not an array",
         {ServerFault::Kind::answer, 200, R"({"applied":"all"})"},
         R"(Invalid sync response: "applied" is not an array)"},
        {"rejected holds a number",
         {ServerFault::Kind::answer, 200, R"({"rejected":[1]})"},
         R"(Invalid sync response: "rejected" holds a value that is not text)"},
        {"items not an array",
         {ServerFault::Kind::answer, 200, R"({"items":{}})"},
         R"(Invalid sync response: "items" is not an array)"},
        {"item without sync_id",
         {ServerFault::Kind::answer, 200, R"({"items":[{"due_at":1,"created_at":1,"updated_at":1}]})"},
         R"(Invalid sync item: "sync_id" is missing)"},
        {"cursor as text",
         {ServerFault::Kind::answer, 200, R"({"cursor":"12"})"},
         R"(Invalid sync response: "cursor" is not a number)"},
        // The verdict and the items are sound: the broken cursor must still
        // fail the exchange before the change is settled or the item merged.
        {"cursor as text after a sound verdict and items",
         {ServerFault::Kind::answer, 200,
          R"({"applied":["{local}"],"items":[{"sync_id":"from-elsewhere","text":"merged too early",)"
          R"("due_at":1800000000000,"status":"scheduled","created_at":1,"updated_at":2}],"cursor":"12"})"},
         R"(Invalid sync response: "cursor" is not a number)"},
        {"not UTF-8",
         {ServerFault::Kind::answer, 200, "{\"items\":[],\"note\":\"\xC3\x28\"}"},
         "Invalid sync response: the body is not valid UTF-8"},
        {"stall", {ServerFault::Kind::stall}, "Sync timed out after 0.5 s"},
        {"closed connection", {ServerFault::Kind::close}, "*"},
        {"body cut short", {ServerFault::Kind::truncateBody}, "*"},
        {"unlinked in capitals", {ServerFault::Kind::answer, 401, R"({"error":"KEY UNLINKED"})"}, "unlinked"},
        {"unauthorized", {ServerFault::Kind::answer, 401, "unauthorized"}, "HTTP 401: unauthorized"},
        {"long body", {ServerFault::Kind::answer, 500, longBody}, "HTTP 500: " + QString(120, u'x')},
        {"redirect is not followed", {ServerFault::Kind::answer, 302, ""}, "HTTP 302: "},
        {"key echoed back", {ServerFault::Kind::answer, 400, "bad key " + linkedKey.toUtf8()}, "HTTP 400: bad key ***"},
        {"key echoed across the cut",
         {ServerFault::Kind::answer, 400, QByteArray(110, '.') + linkedKey.toUtf8()},
         "HTTP 400: " + QString(110, u'.') + "***"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new client per case brings a new store, but the server is shared and keeps the
        // reminders of earlier cases. A recovery that starts from cursor 0 receives those too,
        // which is why the stored count is checked before it.
        SyncClient client(server.baseUrl());
        const Reminder local = client.store.db->createReminder(1'800'000'000'000, QStringLiteral("keep me"));
        client.store.db->setSyncCursor(0);
        // The HTTP client retries a request whose connection dropped before
        // any answer, so a dropped connection has to stay dropped.
        ServerFault fault = c.fault;
        // The sync id exists only once the reminder is created, so the placeholder is filled in
        // here and not in the table.
        fault.body.replace("{local}", local.syncId.toUtf8());
        // Five drops are queued to outlast the retries; the other faults are met by a single
        // request.
        server.queueFault(fault, c.fault.kind == ServerFault::Kind::close ? 5 : 1);

        EXPECT_FALSE(client.sync());
        // Drops that the retries did not use up would otherwise hit the recovery below.
        server.clearFaults();
        const SyncSnapshot failed = client.last();
        EXPECT_EQ(failed.phase, SyncPhase::error);
        ASSERT_TRUE(failed.message.has_value());
        if (c.message.endsWith(u'*'))
            EXPECT_TRUE(failed.message->startsWith(c.message.chopped(1))) << failed.message->toStdString();
        else
            EXPECT_EQ(*failed.message, c.message);
        EXPECT_FALSE(failed.message->isEmpty());
        EXPECT_FALSE(failed.message->contains(linkedKey));
        // The flag and the cursor together make the next exchange send the same change from the
        // same position.
        EXPECT_TRUE(client.store.db->getReminder(local.id)->dirty);
        EXPECT_EQ(client.store.db->getSyncCursor(), 0);
        // In the case with a sound item and a broken cursor, an early merge would make this 2.
        EXPECT_EQ(storedCount(*client.store.db), 1) << "nothing merged";
        EXPECT_TRUE(client.merges.isEmpty());

        // With the faults gone the server accepts the change that is still dirty, and the new
        // snapshot carries no message.
        EXPECT_TRUE(client.sync());
        EXPECT_FALSE(client.store.db->getReminder(local.id)->dirty);
        EXPECT_EQ(client.last().phase, SyncPhase::synced);
        EXPECT_FALSE(client.last().message.has_value());
        EXPECT_FALSE(client.service->isRunning());
    }
}

TEST_F(SyncServiceTest, UnreadableItemsLeaveSettledChangesCleanAndTheCursorWhereItWas)
{
    SyncClient client(server.baseUrl());
    const Reminder local = client.store.db->createReminder(1'800'000'000'000, QStringLiteral("x"));
    // 7 differs both from the 0 of a first exchange and from the 99 in the answer, so a reset and
    // an early write would each show.
    client.store.db->setSyncCursor(7);
    server.queueFault(
        {ServerFault::Kind::answer, 200,
         QStringLiteral(R"({"applied":["%1"],"items":[{"sync_id":5}],"cursor":99})").arg(local.syncId).toUtf8()});
    // Unlike a broken cursor, broken items come to light after the verdict is settled: "applied"
    // has cleared the flag by the time the exchange fails.
    EXPECT_FALSE(client.sync());
    EXPECT_FALSE(client.store.db->getReminder(local.id)->dirty);
    EXPECT_EQ(client.store.db->getSyncCursor(), 7);
}

TEST_F(SyncServiceTest, AFailedCursorWriteMergesNothingAndTheNextExchangeBringsTheItemsAgain)
{
    SyncClient client(server.baseUrl());
    const Reminder pushed = client.store.db->createReminder(1'800'000'000'000, QStringLiteral("pushed"));
    // This item takes sequence 1 and the change pushed below takes 2, which is where the cursor of
    // 2 at the end comes from.
    server.putItem(linkedKey, QJsonObject{{"sync_id", "from-bot"},
                                          {"text", "call Anna"},
                                          {"due_at", qint64(1'800'000'000'000)},
                                          {"status", "scheduled"},
                                          {"created_at", 5},
                                          {"updated_at", 6}});
    // From here the store fails when the cursor is saved, after the server has already accepted
    // the push.
    refuseCursorWrites(client.store.path());

    EXPECT_FALSE(client.sync());
    EXPECT_EQ(client.last().phase, SyncPhase::error);
    EXPECT_FALSE(client.store.db->getReminder(pushed.id)->dirty) << "the server has the pushed change";
    EXPECT_EQ(storedCount(*client.store.db), 1) << "the remote item is not merged";
    EXPECT_EQ(client.store.db->getSyncCursor(), 0);
    EXPECT_TRUE(client.merges.isEmpty());

    allowCursorWrites(client.store.path());
    // With cursor 0 sent again, the server returns both items, since the pushed one now belongs to
    // an earlier request. It matches the local reminder by sync id, so two reminders are stored
    // and not three.
    EXPECT_TRUE(client.sync());
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object().value(u"cursor").toInteger(), 0);
    ASSERT_EQ(client.merges.size(), 1);
    const QList<Reminder> active = client.store.db->listActive();
    ASSERT_EQ(active.size(), 2);
    EXPECT_TRUE(std::any_of(active.cbegin(), active.cend(), [](const Reminder &r) { return r.text == u"call Anna"; }));
    EXPECT_EQ(client.store.db->getSyncCursor(), 2);
}

// A refusal settles a change just as acceptance does, since the server has decided on it. A change
// that the answer does not mention stays dirty for a later exchange.
TEST_F(SyncServiceTest, RejectedChangesAreSettledAndAMissingCursorKeepsTheOneSent)
{
    SyncClient client(server.baseUrl());
    const Reminder refused = client.store.db->createReminder(1'800'000'000'000, QStringLiteral("refused"));
    const Reminder unanswered = client.store.db->createReminder(1'800'000'000'000, QStringLiteral("unanswered"));
    client.store.db->setSyncCursor(7);
    // "not-pushed" names an id the client never sent, and it must not fail the exchange.
    server.queueFault({ServerFault::Kind::answer, 200,
                       QStringLiteral(R"({"rejected":["%1","not-pushed"],"applied":null,"items":null,"extra":1})")
                           .arg(refused.syncId)
                           .toUtf8()});
    EXPECT_TRUE(client.sync());
    EXPECT_FALSE(client.store.db->getReminder(refused.id)->dirty);
    EXPECT_TRUE(client.store.db->getReminder(unanswered.id)->dirty);
    EXPECT_EQ(client.store.db->getSyncCursor(), 7);
}

TEST_F(SyncServiceTest, InvalidServerUrlFailsTheExchange)
{
    // One URL has a scheme other than HTTP, the other is no URL; both must end in the same
    // message.
    for (const QString &url : {QStringLiteral("ftp://files.example"), QStringLiteral("not a url at all")}) {
        SyncClient client(url);
        EXPECT_FALSE(client.sync());
        EXPECT_EQ(client.last().message, QStringLiteral("Invalid sync server URL"));
    }
}

TEST_F(SyncServiceTest, RemoteItemsAreMergedAndReported)
{
    SyncClient client(server.baseUrl());
    server.putItem(linkedKey, QJsonObject{{"sync_id", "from-bot"},
                                          {"text", "call Anna"},
                                          {"due_at", qint64(1'800'000'000'000)},
                                          {"status", "scheduled"},
                                          {"created_at", 5},
                                          {"updated_at", 6}});
    // The item was stored under sequence 1, so a client starting from cursor 0 receives it and
    // ends at cursor 1.
    EXPECT_TRUE(client.sync());
    ASSERT_EQ(client.merges.size(), 1);
    EXPECT_EQ(client.merges[0].applied, 1);
    const QList<Reminder> active = client.store.db->listActive();
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].text, u"call Anna");
    // A merged item that was dirty would be pushed back to the server it came from.
    EXPECT_FALSE(active[0].dirty);
    EXPECT_EQ(client.store.db->getSyncCursor(), 1);
}

TEST_F(SyncServiceTest, BurstOfPushRequestsLeadsToOneExchangeAfterTheLastOne)
{
    SyncTiming timing = SyncClient::fastTiming();
    // Long against the 100 ms gaps below, so that the three requests fall within one wait.
    timing.pushDebounce = std::chrono::milliseconds(500);
    SyncClient client(server.baseUrl(), linkedKey, timing);
    QElapsedTimer sinceLast;
    // Stays at -1 if no request arrives, which fails the lower bound below.
    qint64 waitedMs = -1;
    // Runs as the request reaches the server, so it measures the time from the last push request
    // to the exchange itself.
    server.onRequest = [&](const ReceivedRequest &) { waitedMs = sinceLast.elapsed(); };

    client.service->schedulePush();
    QTest::qWait(100);
    client.service->schedulePush();
    QTest::qWait(100);
    client.service->schedulePush();
    sinceLast.start();
    ASSERT_TRUE(waitUntil([&] { return client.last().phase == SyncPhase::synced; }));
    // Without the restart the first request's wait would end 300 ms after the last.
    EXPECT_GE(waitedMs, 420) << "each request restarts the wait";
    // Leaves time for a second exchange to show itself, should the earlier requests have kept
    // timers of their own.
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(SyncServiceTest, RequestsDuringAnExchangeCollapseIntoOneFollowUp)
{
    SyncClient client(server.baseUrl());
    // The held answer keeps the first exchange running for as long as the test needs it.
    server.queueFault({ServerFault::Kind::hold});
    QCoro::Task<bool> first = client.service->syncNow();
    // Waiting until the server holds the request makes certain that the next two calls fall inside
    // the exchange.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));

    QCoro::Task<bool> second = client.service->syncNow();
    QCoro::Task<bool> third = client.service->syncNow();
    // A call during an exchange does not wait for it: its task is finished at once and yields
    // false, although a follow-up will run.
    ASSERT_TRUE(second.isReady());
    EXPECT_FALSE(QCoro::waitFor(second));
    EXPECT_FALSE(QCoro::waitFor(third));

    server.releaseHeld();
    EXPECT_TRUE(QCoro::waitFor(first));
    // Three calls give two requests: the first exchange and one follow-up for the other two.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2 && !client.service->isRunning(); }));
    QTest::qWait(200);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(client.last().phase, SyncPhase::synced);
}

TEST_F(SyncServiceTest, DisposeEndsAnExchangeInFlightWithAnError)
{
    SyncClient client(server.baseUrl());
    // The server never answers this request, so the exchange is still waiting when dispose is
    // called.
    server.queueFault({ServerFault::Kind::stall});
    QCoro::Task<bool> running = client.service->syncNow();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    client.service->dispose();
    // The task must finish after dispose, or a caller awaiting it would hang.
    EXPECT_FALSE(QCoro::waitFor(running));
    EXPECT_EQ(client.last().phase, SyncPhase::error);
    EXPECT_FALSE(client.service->isRunning());
}

TEST_F(SyncServiceTest, DestroyingTheServiceMidExchangeIsSafe)
{
    SyncClient client(server.baseUrl());
    server.queueFault({ServerFault::Kind::hold});
    // The returned task is dropped, yet the exchange runs on without it, as the held request
    // shows.
    client.service->syncNow();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    client.service.reset();
    // The server skips the answer if the socket is already gone; otherwise it writes to a client
    // whose service no longer exists.
    server.releaseHeld();
    // Runs the event loop so that late events of the ended exchange are delivered while the test
    // can still notice a crash.
    QTest::qWait(50);
    SUCCEED();
}

TEST_F(SyncServiceTest, StartSyncsAtOnceAndThenPeriodically)
{
    SyncTiming timing = SyncClient::fastTiming();
    timing.periodicInterval = std::chrono::milliseconds(100);
    SyncClient client(server.baseUrl(), linkedKey, timing);
    client.service->start();
    // Three requests mean the one at the start and at least two from the 100 ms interval.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 3; }));
    client.service->dispose();
    // Lets a request already on its way arrive before the count is taken.
    QTest::qWait(50);
    const qsizetype after = server.requests().size();
    // Covers two further intervals, so a timer still running after dispose would raise the count.
    QTest::qWait(250);
    EXPECT_EQ(server.requests().size(), after);

    // With an empty key, start publishes the disabled state once and begins no exchange.
    SyncClient off(server.baseUrl(), QString());
    off.service->start();
    EXPECT_EQ(off.snapshots, QList<SyncSnapshot>{SyncSnapshot::disabled()});
}

} // namespace
} // namespace korvanta
