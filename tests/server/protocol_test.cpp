// The server's HTTP surface as any client could meet it: refusals that store
// nothing, the paths it answers on, first-use linking, a stop that finishes
// the exchange in flight, and several processes over one PostgreSQL.
#include "server_harness.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// SetUp links this key before a server starts. The first-use test relies on it being the one key
// already in the database, so a newly linked key makes two.
const QByteArray key = "kvt_protoPROTOproto0";

// A body that is not a JSON object comes back as an empty object, so a bad answer shows up as a
// failed comparison on the looked-up field and not as a crash.
QJsonObject json(const HttpAnswer &answer)
{
    return QJsonDocument::fromJson(answer.body).object();
}

// GoogleTest builds a new fixture for every test and parameter, so each test starts with its own
// database holding one linked key and no reminders.
class Protocol : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // The link goes through the administration command while no server runs yet. If it fails,
        // the fatal assertion keeps the test body from running at all.
        ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("link"), QString::fromLatin1(key)}).exitCode, 0);
    }

    TestDatabase database{GetParam()};
};

struct Refusal
{
    // Printed through SCOPED_TRACE when a row fails, since all rows share the same assertions.
    const char *name;
    QByteArray body;
    int status;
    // A fragment the answer must contain, not the whole line.
    const char *reason;
};

// One good change is stored first, then every bad body is sent to the same server, and a final
// read from cursor 0 shows whether a refusal left anything behind.
TEST_P(Protocol, ARefusedBodyGetsAOneLineReasonAndStoresNothing)
{
    ServerProcess server(database.argument());
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    // This change takes feed position 1, which is the cursor expected again at the end.
    ASSERT_EQ(post(url, key, body(0, {change(QStringLiteral("kept"), 5)})).status, 200);

    // The limit is 500 changes, so 501 is the smallest count that must be refused; each change is
    // valid on its own.
    QList<QByteArray> tooMany;
    for (int i = 0; i < 501; ++i)
        tooMany << change(QStringLiteral("many-%1").arg(i), 10);
    // A valid exchange padded with 4 MiB of trailing spaces. JSON allows white space there, so
    // size is the one ground for refusal: 4 * 1024 * 1024 is already the full 4194304 bytes before
    // the exchange itself is counted.
    const QByteArray huge =
        body(0, {change(QStringLiteral("huge"), 10, QString(1000, u'x'))}) + QByteArray(4 * 1024 * 1024, ' ');
    // Rows that carry a valid change name it "fresh", so a partly stored request would appear as a
    // second item in the final read. The 10001-character text is one over its limit, and
    // QStringLiteral keeps the embedded NUL because it takes its length from the literal and not
    // from a terminator.
    const Refusal refusals[] = {
        {"not JSON", "{\"cursor\":0,", 400, "not JSON"},
        {"not an object", "[1,2]", 400, "not a JSON object"},
        {"not UTF-8", "{\"cursor\":0,\"changes\":[],\"x\":\"\xff\"}", 400, "not valid UTF-8"},
        {"cursor is text", "{\"cursor\":\"0\",\"changes\":[]}", 400, "cursor is not a number"},
        {"cursor is negative", "{\"cursor\":-1,\"changes\":[]}", 400, "cursor is negative"},
        {"changes is an object", "{\"cursor\":0,\"changes\":{}}", 400, "changes is not an array"},
        // The good first change is not stored either.
        {"second change lacks due_at",
         body(0, {change(QStringLiteral("fresh"), 10), "{\"sync_id\":\"x\",\"created_at\":1,\"updated_at\":1}"}), 400,
         "changes[1]: Invalid sync item: \"due_at\" is missing"},
        {"due_at is text",
         body(0, {QByteArray(change(QStringLiteral("fresh"), 10))
                      .replace("\"due_at\":1800000000000", "\"due_at\":\"soon\"")}),
         400, "\"due_at\" is not a number"},
        {"empty sync id", body(0, {change(QString(), 10)}), 400, "changes[0].sync_id is empty"},
        {"text too long", body(0, {change(QStringLiteral("fresh"), 10, QString(10'001, u'x'))}), 400,
         "changes[0].text is longer than 10000 characters"},
        {"NUL in text", body(0, {change(QStringLiteral("fresh"), 10, QStringLiteral("a\u0000b"))}), 400,
         "changes[0].text holds a NUL character"},
        {"501 changes", body(0, tooMany), 400, "more than 500 changes"},
        {"over 4 MiB", huge, 413, "larger than 4194304 bytes"},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const HttpAnswer answer = post(url, key, refusal.body);
        EXPECT_EQ(answer.status, refusal.status);
        EXPECT_TRUE(answer.body.contains(refusal.reason)) << answer.body.toStdString();
        // Exactly one line break in the whole answer, so a reason cannot spread over several
        // lines.
        EXPECT_EQ(answer.body.count('\n'), 1);
    }

    // Nothing but the first change was ever stored, and the feed did not move.
    const HttpAnswer after = post(url, key, body(0, {}));
    ASSERT_EQ(after.status, 200);
    const QJsonArray items = json(after).value(u"items").toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.at(0).toObject().value(u"sync_id").toString(), u"kept");
    // Thirteen refused requests used up no position: the cursor is still 1.
    EXPECT_EQ(json(after).value(u"cursor").toInteger(), 1);
}

// The stored copy of "r" has updated_at 100. A change stamped 99 loses to it, while one stamped
// 100 wins, so a tie goes to the later arrival.
TEST_P(Protocol, NewerOrEqualChangesAreAppliedAndOlderOnesRejected)
{
    ServerProcess server(database.argument());
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    ASSERT_EQ(post(url, key, body(0, {change(QStringLiteral("r"), 100, QStringLiteral("first"))})).status, 200);

    // Cursor 1 says this client has already read the first change. The two changes that are
    // applied take positions 2 and 3, and the rejected one takes none, hence the cursor 3 below.
    const HttpAnswer answer = post(url, key,
                                   body(1, {change(QStringLiteral("r"), 99, QStringLiteral("stale")),
                                            change(QStringLiteral("r"), 100, QStringLiteral("same instant")),
                                            change(QStringLiteral("new"), 1, QStringLiteral("new one"))}));
    ASSERT_EQ(answer.status, 200);
    const QJsonObject result = json(answer);
    // Results are listed per change and not per reminder, which is why "r" stands in both lists:
    // once for the stale copy and once for the equal one.
    EXPECT_EQ(result.value(u"rejected").toArray(), QJsonArray{QStringLiteral("r")});
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // two macro arguments.
    EXPECT_EQ(result.value(u"applied").toArray(), (QJsonArray{QStringLiteral("r"), QStringLiteral("new")}));
    // What this request stored is not handed back; the cursor covers it.
    EXPECT_TRUE(result.value(u"items").toArray().isEmpty());
    EXPECT_EQ(result.value(u"cursor").toInteger(), 3);

    // Another device reads each reminder once, in its newest version; an
    // unchanged resend moves nothing.
    ASSERT_EQ(post(url, key, body(3, {change(QStringLiteral("new"), 1, QStringLiteral("new one"))})).status, 200);
    // Cursor 0 with no changes is a plain read of the whole feed, as a device syncing for the
    // first time would do.
    const QJsonObject other = json(post(url, key, body(0, {})));
    QStringList texts;
    for (const QJsonValue item : other.value(u"items").toArray())
        texts << item.toObject().value(u"text").toString();
    // The list is compared in order: "r" was rewritten before "new" was added, so it comes first
    // in the feed, and its text "first" is gone.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("same instant"), QStringLiteral("new one")}));
    EXPECT_EQ(other.value(u"cursor").toInteger(), 3);

    // A cursor from a store that was replaced reads from the start.
    EXPECT_EQ(json(post(url, key, body(999, {}))).value(u"items").toArray().size(), 2);
}

TEST_P(Protocol, AnswersUnderAnyBasePathAndTellsItsHealth)
{
    ServerProcess server(database.argument());
    struct Route
    {
        const char *path;
        int status;
    };
    // The four paths that are answered all end in /sync, whatever stands before it; the one that
    // does not gets 404.
    for (const Route route : {Route{"/v1/sync", 200}, Route{"/sync", 200}, Route{"/sync/v1/sync", 200},
                              Route{"/korvanta/v1/sync", 200}, Route{"/v1/other", 404}}) {
        SCOPED_TRACE(route.path);
        EXPECT_EQ(post(server.baseUrl() + QLatin1String(route.path), key, body(0, {})).status, route.status);
    }
    // The path is known but the method is not allowed, so the answer is 405 and not 404. get()
    // sends no key, so this and the health check are answered without one.
    EXPECT_EQ(get(server.baseUrl() + QStringLiteral("/v1/sync")).status, 405);
    const HttpAnswer health = get(server.baseUrl() + QStringLiteral("/healthz"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");

    // With an empty key, post() leaves out the Authorization header altogether.
    const HttpAnswer noKey = post(server.baseUrl() + QStringLiteral("/v1/sync"), {}, body(0, {}));
    EXPECT_EQ(noKey.status, 401);
    EXPECT_TRUE(noKey.body.contains("unlinked"));
}

TEST_P(Protocol, FirstUseLinksOnlyGeneratedKeysAndOnlyWhenAskedTo)
{
    // Only the path, because the two servers below listen on different ports.
    const QString url = QStringLiteral("/v1/sync");
    {
        // The inner block ends this server before the next one starts: its destructor sends
        // SIGTERM and waits, so a single process has the database at a time.
        ServerProcess server(database.argument());
        // The key has the generated shape, yet without the option it is refused like any unknown
        // key.
        EXPECT_EQ(post(server.baseUrl() + url, "kvt_newNEWnewNEWnew0", body(0, {})).status, 401);
    }
    ServerProcess server(database.argument(), {QStringLiteral("--link-on-first-use")});
    // A malformed first request links nothing.
    EXPECT_EQ(post(server.baseUrl() + url, "kvt_newNEWnewNEWnew0", "[]").status, 400);
    // The account listing would show two keys had the malformed request linked its key on the way
    // to the 400.
    EXPECT_FALSE(runAdmin(database.argument(), {QStringLiteral("accounts")}).out.contains(u"keys 2"));
    EXPECT_EQ(post(server.baseUrl() + url, "kvt_newNEWnewNEWnew0", body(0, {change(QStringLiteral("n"), 1)})).status,
              200);
    // Long enough, but not of the generated shape, so the option does not help it.
    EXPECT_EQ(post(server.baseUrl() + url, "not-a-generated-key-but-long", body(0, {})).status, 401);
    // Two keys, SetUp's and the new one, share the account "default"; its one reminder is "n".
    EXPECT_TRUE(
        runAdmin(database.argument(), {QStringLiteral("accounts")}).out.contains(u"default\tkeys 2\treminders 1"));
}

// A raw socket is used because the test must stop in the middle of a body. The rest is sent only
// after the server has announced that it is stopping.
TEST_P(Protocol, SigtermFinishesTheExchangeInFlight)
{
    ServerProcess server(database.argument());
    const QByteArray payload = body(0, {change(QStringLiteral("late"), 7)});
    // Content-Length announces the full payload, so after the first ten bytes the server has to
    // wait for more.
    const QByteArray head =
        "POST /v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + key
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(10'000));
    socket.write(head + payload.left(10));
    ASSERT_TRUE(socket.waitForBytesWritten(10'000));
    // An idle connection is closed at once; a request half sent is not.
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(idle.waitForConnected(10'000));
    // A full round trip after both sockets have connected, so the server has been at work since
    // then before the signal goes out.
    ASSERT_TRUE(post(server.baseUrl() + QStringLiteral("/v1/sync"), key, body(0, {})).status == 200);

    QProcess kill;
    // The signal goes to the process directly. ServerProcess::terminate() would also wait for the
    // exit, and that cannot come while this test still holds back the body.
    kill.start(QStringLiteral("kill"), {QStringLiteral("-TERM"), QString::number(server.pid())});
    kill.waitForFinished();
    ASSERT_TRUE(server.waitForLog(QStringLiteral("event=stopping")));
    // The state is checked first because waitForDisconnected() returns false on a socket that is
    // already closed.
    EXPECT_TRUE(idle.state() == QAbstractSocket::UnconnectedState || idle.waitForDisconnected(10'000));

    // Picks up exactly where payload.left(10) stopped, so the two parts add up to the announced
    // length.
    socket.write(payload.mid(10));
    QByteArray answer;
    // Ends when the server closes the connection, or after ten seconds of silence.
    while (socket.waitForReadyRead(10'000))
        answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("\"applied\":[\"late\"]")) << answer.toStdString();
    EXPECT_EQ(server.waitForExit(), 0);
    EXPECT_TRUE(server.log().contains(u"event=stopped"));
}

// The lambda supplies the last part of the test name, so a failure tells which backend it ran on.
INSTANTIATE_TEST_SUITE_P(Backends, Protocol, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

// Two server processes on one PostgreSQL database take changes for the same account. Feed
// positions must come out without gaps or duplicates even though neither process sees the other's
// requests.
TEST(SeveralProcesses, ConcurrentExchangesOfOneAccountKeepTheFeedWhole)
{
    TestDatabase database(Backend::postgresql);
    ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("link"), QString::fromLatin1(key)}).exitCode, 0);
    ServerProcess first(database.argument());
    ServerProcess second(database.argument());

    // Forty exchanges of ten changes each, all in flight at once, spread over
    // both processes.
    QNetworkAccessManager network;
    QList<QNetworkReply *> replies;
    for (int request = 0; request < 40; ++request) {
        QList<QByteArray> changes;
        for (int i = 0; i < 10; ++i)
            changes << change(QStringLiteral("p%1-%2").arg(request).arg(i), 1);
        // Odd requests go to the first process and even ones to the second, twenty each.
        QNetworkRequest http((request % 2 ? first : second).baseUrl() + QStringLiteral("/v1/sync"));
        http.setRawHeader("Authorization", "Bearer " + key);
        http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        replies << network.post(http, body(0, changes));
    }
    QEventLoop loop;
    int finished = 0;
    for (QNetworkReply *reply : replies) {
        // No event loop runs between post() and this connect, so a reply cannot finish unnoticed.
        // The last of the forty ends the loop, and the captured locals outlive it.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (++finished == replies.size())
                loop.quit();
        });
    }
    loop.exec();
    for (QNetworkReply *reply : replies)
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    // Read back page by page: every change once, under 400 distinct positions.
    QSet<QString> seen;
    qint64 cursor = 0;
    // Each page starts at the cursor the previous one returned. Three pages have to be enough for
    // all 400 items, or the set below stays short.
    for (int page = 0; page < 3; ++page) {
        const QJsonObject answer = json(post(first.baseUrl() + QStringLiteral("/v1/sync"), key, body(cursor, {})));
        for (const QJsonValue item : answer.value(u"items").toArray())
            seen.insert(item.toObject().value(u"sync_id").toString());
        cursor = answer.value(u"cursor").toInteger();
    }
    // 40 * 10 ids, all different by construction. The final cursor of 400 means the positions run
    // from 1 to 400: two changes sharing one position would leave it lower.
    EXPECT_EQ(seen.size(), 400);
    EXPECT_EQ(cursor, 400);
}

} // namespace
