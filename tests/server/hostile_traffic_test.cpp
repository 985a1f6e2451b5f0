// The server's HTTP front and storage as the internet and a failing machine
// would meet them: bodies and headers far past the limits, clients that
// never finish or never stop connecting, a database that stops answering, a
// full disk, polls that must write nothing, several processes on one port
// and first-use linking kept off the network.
#include "server_harness.h"

#include "server/database_location.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

const QByteArray key = "kvt_hostileHOSTILE00";

QByteArray syncHead(const QByteArray &extraHeaders)
{
    return "POST /v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders + "\r\n";
}

/// A client socket as an attacker holds one: blocking, every byte under the
/// test's control.
class RawConnection
{
public:
    explicit RawConnection(quint16 port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected = ::connect(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(_fd); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return _connected; }

    /// False once the server closed or reset the connection.
    bool send(const QByteArray &bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            pollfd writable{_fd, POLLOUT, 0};
            if (::poll(&writable, 1, 10'000) != 1 || (writable.revents & (POLLERR | POLLHUP)))
                return false;
            const ssize_t n = ::send(_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    /// What the server sends until it closes, or until `waitMs` pass
    /// without a byte.
    QByteArray read(int waitMs)
    {
        QByteArray answer;
        for (;;) {
            pollfd readable{_fd, POLLIN, 0};
            if (::poll(&readable, 1, waitMs) != 1)
                return answer;
            char buffer[4096];
            const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                _closed = true;
                return answer;
            }
            answer.append(buffer, n);
        }
    }

    /// Whether the server closed its side, waiting up to `waitMs`.
    bool closedWithin(int waitMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!_closed && waited.elapsed() < waitMs)
            read(int(std::max<qint64>(1, waitMs - waited.elapsed())));
        return _closed;
    }

private:
    int _fd = -1;
    bool _connected = false;
    bool _closed = false;
};

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

/// CPU seconds a process has used, user and system.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

/// The sockets a process holds open.
int openSockets(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    int sockets = 0;
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        sockets += QFile::symLinkTarget(fds.filePath(fd)).contains(u"socket:") ? 1 : 0;
    return sockets;
}

void linkKey(const TestDatabase &database)
{
    ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("link"), QString::fromLatin1(key)}).exitCode, 0);
}

struct Oversized
{
    const char *name;
    QByteArray head;
    /// Body bytes the client tries to send after the head.
    qint64 bodyBytes;
    bool chunked;
    /// The start of the answer, or empty when the server may just close.
    QByteArray answer;
};

TEST(HostileTraffic, BodiesAndHeadersPastTheLimitsAreRefusedWithoutBeingHeld)
{
    TestDatabase database(Backend::sqlite);
    linkKey(database);
    ServerProcess server(database.argument());
    const double before = residentMiB(server.pid());
    const QByteArray gib = QByteArray::number(qint64(1) << 30);
    const Oversized cases[] = {
        // Answered from the head alone: the gigabyte is never sent.
        {"no key, 1 GiB declared", syncHead("Content-Length: " + gib + "\r\n"), 0, false, "HTTP/1.1 401"},
        {"unknown key, 1 GiB declared",
         syncHead("Authorization: Bearer kvt_unknownUNKNOWN0\r\nContent-Length: " + gib + "\r\n"), 0, false,
         "HTTP/1.1 401"},
        {"linked key, 1 GiB declared", syncHead("Authorization: Bearer " + key + "\r\nContent-Length: " + gib + "\r\n"),
         0, false, "HTTP/1.1 413"},
        // Streamed without a length: cut off past the cap, never held.
        {"linked key, 256 MiB chunked",
         syncHead("Authorization: Bearer " + key + "\r\nTransfer-Encoding: chunked\r\n"),
         256 << 20,
         true,
         {}},
        {"a 1 MiB header line", syncHead("X-Filler: " + QByteArray(1 << 20, 'a') + "\r\n"), 0, false, {}},
        {"150 header fields",
         syncHead([] {
             QByteArray many;
             for (int i = 0; i < 150; ++i)
                 many += "X-Field-" + QByteArray::number(i) + ": x\r\n";
             return many;
         }() + "Authorization: Bearer "
                  + key + "\r\n"),
         0, false, "HTTP/1.1 431"},
    };
    for (const Oversized &oversized : cases) {
        SCOPED_TRACE(oversized.name);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        double peak = 0;
        bool sending = connection.send(oversized.head);
        const QByteArray block(1 << 20, 'x');
        for (qint64 sent = 0; sending && sent < oversized.bodyBytes; sent += block.size()) {
            sending = connection.send(oversized.chunked ? QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n"
                                                        : block);
            peak = std::max(peak, residentMiB(server.pid()));
        }
        EXPECT_FALSE(sending && oversized.bodyBytes > 0) << "the server took the whole body";
        const QByteArray answer = connection.read(10'000);
        if (!oversized.answer.isEmpty()) {
            EXPECT_TRUE(answer.startsWith(oversized.answer)) << answer.left(200).toStdString();
        }
        EXPECT_TRUE(connection.closedWithin(10'000));
        peak = std::max(peak, residentMiB(server.pid()));
        // Four times the body cap (what a refused body is read and dropped
        // through) is far more than one connection may hold.
        EXPECT_LT(peak - before, 16.0);
    }

    // Still serving, and every answered request was logged with its reason.
    EXPECT_EQ(post(server.baseUrl() + QStringLiteral("/v1/sync"), key, body(0, {})).status, 200);
    EXPECT_TRUE(server.log().contains(u"status=401 key=- "));
    EXPECT_TRUE(server.log().contains(u"note=\"the body is larger than 4194304 bytes\""));
    EXPECT_TRUE(server.log().contains(u"note=\"more than 100 header fields\""));
}

TEST(HostileTraffic, SlowAndSurplusConnectionsAreClosedWhileOthersAreServed)
{
    TestDatabase database(Backend::sqlite);
    linkKey(database);
    ServerProcess server(database.argument(), {QStringLiteral("--max-connections"), QStringLiteral("8"),
                                               QStringLiteral("--header-timeout-ms"), QStringLiteral("600")});

    const int socketsBefore = openSockets(server.pid());

    // A byte now and then keeps no connection open past the header time-out.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->send("POST /v1/sync HTTP/1.1\r\n"));
    }
    bool allClosed = false;
    for (int tick = 0; tick < 40 && !allClosed; ++tick) {
        allClosed = true;
        for (auto &connection : slow)
            allClosed = !connection->send("X") && allClosed;
        QThread::msleep(100);
    }
    EXPECT_TRUE(allClosed);

    // Past the cap a connection waits unaccepted, the server neither holds
    // it nor spins over it, and serves it once the idle ones time out.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 30; ++i)
        idle.push_back(std::make_unique<RawConnection>(server.port()));
    const double cpuBefore = cpuSeconds(server.pid());
    QThread::msleep(400);
    EXPECT_LE(openSockets(server.pid()), socketsBefore + 8);
    EXPECT_LT(cpuSeconds(server.pid()) - cpuBefore, 0.2);
    for (auto &connection : idle)
        EXPECT_TRUE(connection->closedWithin(10'000));
    EXPECT_EQ(post(server.baseUrl() + QStringLiteral("/v1/sync"), key, body(0, {})).status, 200);
}

TEST(HostileTraffic, OneAddressGetsNoMoreConnectionsThanItsShare)
{
    TestDatabase database(Backend::sqlite);
    ServerProcess server(database.argument(), {QStringLiteral("--connections-per-address"), QStringLiteral("2")});
    RawConnection first(server.port()), second(server.port()), third(server.port());
    EXPECT_TRUE(third.closedWithin(2'000));
    EXPECT_FALSE(first.closedWithin(200));
    EXPECT_FALSE(second.closedWithin(200));
}

TEST(HostileTraffic, SeveralProcessesShareOnePort)
{
    TestDatabase database(Backend::sqlite);
    linkKey(database);
    ServerProcess first(database.argument());
    ServerProcess second(database.argument(),
                         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(first.port())});
    // Fresh connections are spread over both processes by the kernel.
    for (int i = 0; i < 40; ++i) {
        RawConnection connection(first.port());
        const QByteArray payload = body(0, {});
        ASSERT_TRUE(
            connection.send(syncHead("Authorization: Bearer " + key + "\r\nConnection: close\r\nContent-Length: "
                                     + QByteArray::number(payload.size()) + "\r\n")
                            + payload));
        EXPECT_TRUE(connection.read(10'000).startsWith("HTTP/1.1 200"));
    }
    EXPECT_TRUE(first.log().contains(u"route=sync status=200"));
    EXPECT_TRUE(second.log().contains(u"route=sync status=200"));
}

struct FirstUseListen
{
    const char *listen;
    bool fromNetwork;
    bool starts;
};

TEST(HostileTraffic, FirstUseLinkingIsRefusedBeyondLoopbackUnlessAskedForInSoManyWords)
{
    TestDatabase database(Backend::sqlite);
    for (const FirstUseListen &listen :
         {FirstUseListen{"0.0.0.0:0", false, false}, FirstUseListen{"[::]:0", false, false},
          FirstUseListen{"127.0.0.1:0", false, true}, FirstUseListen{"0.0.0.0:0", true, true}}) {
        SCOPED_TRACE(std::string(listen.listen) + (listen.fromNetwork ? " from network" : ""));
        QStringList arguments{QStringLiteral("--listen"), QLatin1String(listen.listen),
                              QStringLiteral("--link-on-first-use")};
        if (listen.fromNetwork)
            arguments << QStringLiteral("--link-on-first-use-from-network");
        if (listen.starts) {
            ServerProcess server(database.argument(), arguments);
            EXPECT_TRUE(server.log().contains(u"link-on-first-use=on"));
            EXPECT_EQ(server.terminate(), 0);
        } else {
            QProcess refused;
            refused.start(QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR"))
                              .filePath(QStringLiteral("src/server/korvanta-sync-server")),
                          QStringList{QStringLiteral("--db"), database.argument()} + arguments);
            ASSERT_TRUE(refused.waitForFinished(30'000));
            EXPECT_EQ(refused.exitCode(), 2);
            EXPECT_TRUE(refused.readAllStandardError().contains("loopback"));
        }
    }
}

/// What a database records of its writes, read on a connection of the
/// test's own: it moves with any write to the accounts.
class WriteWitness
{
public:
    explicit WriteWitness(const QString &argument)
    {
        const server::DatabaseLocation location = server::DatabaseLocation::parse(argument);
        _sqlite = location.kind == server::DatabaseLocation::Kind::sqlite;
        QSqlDatabase db = QSqlDatabase::addDatabase(_sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
                                                    QStringLiteral("witness"));
        if (_sqlite) {
            db.setDatabaseName(location.path);
        } else {
            db.setHostName(location.host);
            db.setUserName(location.user);
            db.setDatabaseName(location.databaseName);
        }
        db.open();
    }
    ~WriteWitness() { QSqlDatabase::removeDatabase(QStringLiteral("witness")); }

    /// SQLite counts the commits of other connections; in PostgreSQL a row
    /// written anew moves (ctid) and carries its writer (xmin).
    QString mark()
    {
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("witness")));
        query.exec(_sqlite ? QStringLiteral("PRAGMA data_version")
                           : QStringLiteral("SELECT string_agg(ctid::text || xmin::text, ',') FROM accounts"));
        return query.next() ? query.value(0).toString() : QString();
    }

private:
    bool _sqlite = true;
};

class Storage : public ::testing::TestWithParam<Backend>
{
protected:
    TestDatabase database{GetParam()};
};

TEST_P(Storage, AnExchangeThatChangesNothingWritesNothing)
{
    linkKey(database);
    ServerProcess server(database.argument());
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    ASSERT_EQ(post(url, key, body(0, {change(QStringLiteral("kept"), 5)})).status, 200);
    WriteWitness witness(database.argument());
    const QString before = witness.mark();
    ASSERT_FALSE(before.isEmpty());

    // Polls, a resend of what is stored, an older version.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(post(url, key, body(i % 2, {})).status, 200);
    ASSERT_EQ(post(url, key, body(1, {change(QStringLiteral("kept"), 5)})).status, 200);
    const HttpAnswer older = post(url, key, body(1, {change(QStringLiteral("kept"), 4, QStringLiteral("older"))}));
    ASSERT_EQ(older.status, 200);
    EXPECT_TRUE(older.body.contains("\"rejected\":[\"kept\"]"));
    EXPECT_EQ(witness.mark(), before);

    // The witness does see a real change.
    ASSERT_EQ(post(url, key, body(1, {change(QStringLiteral("kept"), 6, QStringLiteral("newer"))})).status, 200);
    EXPECT_NE(witness.mark(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, Storage, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

/// The processes of the test's PostgreSQL cluster, stopped (SIGSTOP) for as
/// long as this lives: a database that neither answers nor refuses.
class FrozenPostgres
{
public:
    FrozenPostgres()
    {
        QFile lock(
            QDir(qEnvironmentVariable("KORVANTA_TEST_PG_SOCKET")).filePath(QStringLiteral(".s.PGSQL.5432.lock")));
        if (!lock.open(QIODevice::ReadOnly))
            return;
        const qint64 postmaster = lock.readLine().trimmed().toLongLong();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.value(1).toLongLong() == postmaster)
                _pids.push_back(entry.toLongLong());
        }
        _pids.push_back(postmaster);
        for (const qint64 pid : _pids)
            ::kill(pid_t(pid), SIGSTOP);
    }
    ~FrozenPostgres() { thaw(); }
    void thaw()
    {
        for (const qint64 pid : _pids)
            ::kill(pid_t(pid), SIGCONT);
        _pids.clear();
    }
    bool frozen() const { return _pids.size() > 1; }

private:
    std::vector<qint64> _pids;
};

TEST(StorageFaults, ADatabaseThatStopsAnsweringGets503AndHealthzSaysSoAtOnce)
{
    TestDatabase database(Backend::postgresql);
    linkKey(database);
    ServerProcess server(database.argument());
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    ASSERT_EQ(post(url, key, body(0, {change(QStringLiteral("before"), 5)})).status, 200);

    {
        FrozenPostgres frozen;
        ASSERT_TRUE(frozen.frozen());
        QElapsedTimer waited;
        waited.start();
        const HttpAnswer stuck = post(url, key, body(0, {change(QStringLiteral("during"), 6)}));
        EXPECT_EQ(stuck.status, 503);
        // Within the desktop's 12-second limit.
        EXPECT_LT(waited.elapsed(), 12'000);

        HttpAnswer health;
        for (int i = 0; i < 100 && health.status != 503; ++i) {
            QElapsedTimer asked;
            asked.start();
            health = get(server.baseUrl() + QStringLiteral("/healthz"));
            EXPECT_LT(asked.elapsed(), 1'000) << "healthz waited on the database";
            QThread::msleep(100);
        }
        EXPECT_EQ(health.status, 503);
        EXPECT_TRUE(health.body.startsWith("storage unavailable: ")) << health.body.toStdString();
        // Once the server's own probe found the database silent, exchanges
        // are refused at once instead of each after its own wait.
        bool atOnce = false;
        for (int i = 0; i < 20 && !atOnce; ++i) {
            waited.restart();
            EXPECT_EQ(post(url, key, body(0, {})).status, 503);
            atOnce = waited.elapsed() < 500;
        }
        EXPECT_TRUE(atOnce);
    }

    // Back to work once the database answers; what was acknowledged is there.
    HttpAnswer after;
    for (int i = 0; i < 150 && after.status != 200; ++i) {
        after = post(url, key, body(0, {}));
        QThread::msleep(100);
    }
    ASSERT_EQ(after.status, 200) << server.log().right(3000).toStdString();
    EXPECT_TRUE(after.body.contains("\"sync_id\":\"before\""));
    EXPECT_FALSE(after.body.contains("\"sync_id\":\"during\""));
    EXPECT_EQ(get(server.baseUrl() + QStringLiteral("/healthz")).body, "ok\n");
}

TEST(StorageFaults, AFullSqliteDiskShowsInHealthzAndKeepsWhatWasStored)
{
    // A 3 MiB disk of the server's own, in a mount namespace of its own.
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    ServerProcess server(disk + QStringLiteral("/sync.db"), {QStringLiteral("--link-on-first-use")},
                         {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs -o size=3m tmpfs \"$0\" && exec \"$@\""), disk});
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    ASSERT_EQ(get(server.baseUrl() + QStringLiteral("/healthz")).body, "ok\n");

    QStringList acknowledged;
    int status = 200;
    for (int round = 0; round < 20 && status == 200; ++round) {
        QList<QByteArray> changes;
        for (int i = 0; i < 50; ++i)
            changes << change(QStringLiteral("r%1-%2").arg(round).arg(i), 10, QString(9'000, QChar(u'a' + round)));
        const HttpAnswer answer = post(url, key, body(0, changes));
        status = answer.status;
        if (status == 200) {
            for (const QJsonValue id : QJsonDocument::fromJson(answer.body).object().value(u"applied").toArray())
                acknowledged << id.toString();
        }
    }
    ASSERT_EQ(status, 503);
    ASSERT_FALSE(acknowledged.isEmpty());

    HttpAnswer health;
    for (int i = 0; i < 50 && health.status != 503; ++i) {
        health = get(server.baseUrl() + QStringLiteral("/healthz"));
        QThread::msleep(100);
    }
    EXPECT_EQ(health.status, 503);
    EXPECT_TRUE(health.body.contains("full")) << health.body.toStdString();

    // Everything acknowledged before the disk filled is still handed out.
    QSet<QString> stored;
    qint64 cursor = 0;
    for (int page = 0; page < 10; ++page) {
        const HttpAnswer answer = post(url, key, body(cursor, {}));
        ASSERT_EQ(answer.status, 200);
        const QJsonObject object = QJsonDocument::fromJson(answer.body).object();
        for (const QJsonValue item : object.value(u"items").toArray())
            stored.insert(item.toObject().value(u"sync_id").toString());
        if (object.value(u"cursor").toInteger() == cursor)
            break;
        cursor = object.value(u"cursor").toInteger();
    }
    for (const QString &id : std::as_const(acknowledged))
        EXPECT_TRUE(stored.contains(id)) << id.toStdString();
}

} // namespace
