// Load and faults for korvanta-sync-server: simulated devices push and pull
// in a loop against real server processes, then every device catches up and
// the bench checks that nothing any device was told was applied is missing
// and that every device holds exactly what its account holds.
//
//   sync_load_bench --server PATH --db DB [--processes N] [--seconds S]
//                   [--devices D] [--keys K] [--in-flight F] [--kill-at S]
//                   [--idle [--client-threads T]] [--upload-attempt]
//
// With --kill-at, the first server process is killed with SIGKILL that many
// seconds into the run and started again on the same port; exchanges that
// fail meanwhile are counted and their changes pushed again later, as the
// client does. With --idle the devices only poll (no changes), as a desktop
// does every 30 seconds; --client-threads spreads the idle devices and the
// exchanges in flight over T client threads that write and read plain
// keep-alive sockets, since Qt's HTTP client (even on several threads) tops
// out below what a server answers. With --upload-attempt, after the load, 1 GiB is
// sent to the first server twice (without a key, with a declared length; with
// a linked key, chunked) and its resident memory is read afterwards. Prints
// exchanges per second, p50/p99 latency and the servers' peak resident
// memory.
#include "models/remote_reminder_dto.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace korvanta;

namespace {

// One simulated client. Several devices share an account, and each keeps its own copy and its own
// place in the account's feed.
struct Device
{
    int key = 0;
    qint64 cursor = 0;
    /// What this device holds: sync id → its version.
    QHash<QString, RemoteReminderDto> held;
    /// Changes not yet accepted or refused by the server.
    QHash<QString, RemoteReminderDto> dirty;
    // Set while an exchange is in flight. No other worker may take the device then, as the reply
    // is settled against the changes that were sent.
    bool busy = false;
};

struct Server
{
    std::unique_ptr<QProcess> process;
    // Stays 0 until the process has logged the address it listens on.
    quint16 port = 0;
};

QString keyText(int index)
{
    // Pads the index to twelve digits. The link command and the Authorization header both use this
    // text, so they must keep agreeing.
    return QStringLiteral("kvt_load%1").arg(index, 12, 10, QLatin1Char('0'));
}

/// Resident memory of a process in MiB, from /proc.
double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024.0;
}

/// Sends `head` and then `total` bytes of body (as chunks when `chunked`) as
/// fast as the server takes them; returns the bytes of body sent and the
/// server's status line, if it answered within 10 s.
std::pair<qint64, QByteArray> uploadAttempt(quint16 port, const QByteArray &head, qint64 total, bool chunked)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return {0, "connect failed"};
    }
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const auto sendAll = [fd](const QByteArray &bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    qint64 sent = 0;
    if (sendAll(head)) {
        const QByteArray block(1 << 20, 'x');
        const QByteArray chunk = QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n";
        while (sent < total && sendAll(chunked ? chunk : block))
            sent += block.size();
        if (chunked && sent >= total)
            sendAll("0\r\n\r\n");
    }
    char answer[256] = {};
    const ssize_t got = ::recv(fd, answer, sizeof answer - 1, 0);
    ::close(fd);
    const QByteArray text = got > 0 ? QByteArray(answer, got) : QByteArray("(no answer)");
    return {sent, text.left(text.indexOf('\r') < 0 ? text.size() : text.indexOf('\r'))};
}

/// Where the exchanges of one client thread go, and what came back.
struct PollTally
{
    std::vector<double> latencies; // microseconds
    qint64 exchanges = 0, failed = 0;
};

/// Idle devices polling from a thread of their own over plain keep-alive
/// sockets: its own share of the devices and of the exchanges in flight,
/// one connection for each, written and read by hand, since even several
/// threads of Qt's HTTP client cost more per poll than a server spends.
/// Used only while no device changes anything, so no state is shared with
/// the other threads.
class IdlePoller
{
public:
    /// `ports[i % ports.size()]` serves connection i of this thread.
    IdlePoller(std::vector<Device *> devices, int inFlight, std::vector<quint16> ports,
               const std::atomic<bool> &loading)
        : _devices(std::move(devices)), _loading(loading)
    {
        for (int i = 0; i < inFlight; ++i)
            _connections.push_back({.port = ports[size_t(i) % ports.size()]});
    }
    ~IdlePoller()
    {
        for (const Connection &connection : _connections)
            ::close(connection.fd);
    }
    IdlePoller(const IdlePoller &) = delete;
    IdlePoller &operator=(const IdlePoller &) = delete;

    /// Polls until `loading` turns false; runs on the calling thread.
    PollTally run()
    {
        for (Connection &connection : _connections)
            send(connection);
        std::vector<pollfd> waiting(_connections.size());
        while (_loading) {
            for (size_t i = 0; i < _connections.size(); ++i)
                waiting[i] = {_connections[i].fd, POLLIN, 0};
            if (::poll(waiting.data(), nfds_t(waiting.size()), 100) <= 0)
                continue;
            for (size_t i = 0; i < _connections.size(); ++i) {
                if (waiting[i].revents != 0)
                    receive(_connections[i]);
            }
        }
        return std::move(_tally);
    }

private:
    struct Connection
    {
        quint16 port = 0;
        int fd = -1;
        Device *device = nullptr;
        std::chrono::steady_clock::time_point sent;
        QByteArray received;
    };

    /// The next device's poll on `connection`, connecting first when needed.
    void send(Connection &connection)
    {
        if (connection.fd < 0) {
            connection.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(connection.port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const int on = 1;
            ::setsockopt(connection.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (::connect(connection.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ++_tally.failed;
                drop(connection);
                return;
            }
        }
        Device *device = nullptr;
        while (!device) {
            Device *candidate = _devices[size_t(_nextDevice++ % qint64(_devices.size()))];
            if (!candidate->busy)
                device = candidate;
        }
        device->busy = true;
        connection.device = device;
        const QByteArray body = "{\"cursor\":" + QByteArray::number(device->cursor) + ",\"changes\":[]}";
        const QByteArray request =
            "POST /v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + keyText(device->key).toUtf8()
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
            + body;
        connection.sent = std::chrono::steady_clock::now();
        if (::send(connection.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
            ++_tally.failed;
            drop(connection);
        }
    }

    /// Reads what arrived; a whole answer settles its device and sends the
    /// next poll.
    void receive(Connection &connection)
    {
        char buffer[16 * 1024];
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ++_tally.failed;
            drop(connection);
            if (_loading)
                send(connection);
            return;
        }
        connection.received.append(buffer, got);
        const qsizetype headEnd = connection.received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = connection.received.left(headEnd).toLower();
        const qsizetype length = head.indexOf("content-length:");
        const qsizetype bodySize =
            length < 0 ? 0 : head.mid(length + 15, head.indexOf('\r', length) - length - 15).trimmed().toLongLong();
        if (connection.received.size() < headEnd + 4 + bodySize)
            return;
        const auto took = std::chrono::steady_clock::now() - connection.sent;
        if (head.startsWith("http/1.1 200")) {
            const QByteArray body = connection.received.mid(headEnd + 4, bodySize);
            connection.device->cursor =
                QJsonDocument::fromJson(body).object().value(u"cursor").toInteger(connection.device->cursor);
            ++_tally.exchanges;
            _tally.latencies.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count())
                                       / 1000.0);
        } else {
            ++_tally.failed;
        }
        connection.received.remove(0, headEnd + 4 + bodySize);
        connection.device->busy = false;
        connection.device = nullptr;
        if (head.contains("connection: close"))
            drop(connection);
        if (_loading)
            send(connection);
    }

    void drop(Connection &connection)
    {
        ::close(connection.fd);
        connection.fd = -1;
        connection.received.clear();
        if (connection.device)
            connection.device->busy = false;
        connection.device = nullptr;
    }

    std::vector<Device *> _devices;
    const std::atomic<bool> &_loading;
    std::vector<Connection> _connections;
    PollTally _tally;
    qint64 _nextDevice = 0;
};

class LoadBench : public QObject
{
public:
    QString serverPath, db;
    QStringList serverArguments;
    int processes = 1, devicesCount = 1000, keys = 100, inFlight = 32;
    int seconds = 60, killAt = -1, clientThreads = 1;
    bool idle = false, uploadAttempts = false;

    int run()
    {
        for (int k = 0; k < keys; ++k) {
            if (!admin({QStringLiteral("link"), keyText(k), QStringLiteral("--account"),
                        QStringLiteral("load-%1").arg(k)}))
                return 1;
        }
        for (int p = 0; p < processes; ++p)
            _servers.push_back(start(0));
        for (int k = 0; k < 16; ++k)
            _networks.push_back(std::make_unique<QNetworkAccessManager>());
        _devices.resize(devicesCount);
        for (int d = 0; d < devicesCount; ++d)
            _devices[d].key = d % keys;

        // Load phase.
        _loadClock.start();
        _loading = true;
        if (killAt >= 0)
            QTimer::singleShot(killAt * 1000, this, [this] { killAndRestart(); });
        QTimer::singleShot(seconds * 1000, this, [this] { _loading = false; });
        QTimer memory;
        connect(&memory, &QTimer::timeout, this, [this] {
            for (const Server &server : _servers)
                _peakMiB = std::max(_peakMiB, residentMiB(server.process->processId()));
        });
        memory.start(250);
        if (idle && clientThreads > 1) {
            pollFromThreads();
        } else {
            _active = inFlight;
            for (int i = 0; i < inFlight; ++i)
                next();
            _loop.exec();
        }
        const double elapsed = _loadClock.elapsed() / 1000.0;
        std::sort(_latencies.begin(), _latencies.end());
        const auto percentile = [this](double p) {
            return _latencies.empty() ? 0.0 : _latencies[size_t(p * double(_latencies.size() - 1))] / 1000.0;
        };
        std::printf("exchanges %lld in %.1f s: %.0f/s, p50 %.2f ms, p99 %.2f ms, failed %lld, rejected %lld\n",
                    _exchanges, elapsed, double(_exchanges) / elapsed, percentile(0.50), percentile(0.99), _failed,
                    _rejected);
        std::printf("server resident memory under load: peak %.1f MiB (of the largest process)\n", _peakMiB);
        if (uploadAttempts)
            attemptUploads();

        // Catch-up: every device pushes what is left, then every device
        // pulls until its cursor stops moving.
        for (Device &device : _devices) {
            for (int round = 0; round < 20 && !device.dirty.isEmpty(); ++round)
                exchangeNow(device);
        }
        for (Device &device : _devices) {
            for (int round = 0; round < 50; ++round) {
                const qint64 before = device.cursor;
                if (exchangeNow(device) && device.cursor == before)
                    break;
            }
        }
        const bool sound = verify();
        for (Server &server : _servers) {
            server.process->terminate();
            server.process->waitForFinished();
        }
        return sound ? 0 : 1;
    }

private:
    /// The idle load from `clientThreads` threads, each with its share of
    /// the devices and of the exchanges in flight; this thread keeps
    /// sampling the servers' memory meanwhile.
    void pollFromThreads()
    {
        std::vector<QThread *> threads;
        std::vector<PollTally> tallies(static_cast<size_t>(clientThreads));
        for (int t = 0; t < clientThreads; ++t) {
            std::vector<Device *> share;
            for (int d = t; d < devicesCount; d += clientThreads)
                share.push_back(&_devices[size_t(d)]);
            const int inFlightHere = inFlight / clientThreads + (t < inFlight % clientThreads ? 1 : 0);
            std::vector<quint16> ports;
            for (const Server &server : _servers)
                ports.push_back(server.port);
            threads.push_back(QThread::create([this, share, inFlightHere, ports, &tally = tallies[size_t(t)]] {
                IdlePoller poller(share, inFlightHere, ports, _loadingFlag);
                tally = poller.run();
            }));
            threads.back()->start();
        }
        _loadingFlag = true;
        QTimer::singleShot(seconds * 1000, this, [this] { _loadingFlag = false; });
        QTimer finished;
        connect(&finished, &QTimer::timeout, this, [&] {
            if (std::all_of(threads.cbegin(), threads.cend(), [](QThread *thread) { return thread->isFinished(); }))
                _loop.quit();
        });
        finished.start(50);
        _loop.exec();
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        for (const PollTally &tally : tallies) {
            _latencies.insert(_latencies.end(), tally.latencies.cbegin(), tally.latencies.cend());
            _exchanges += tally.exchanges;
            _failed += tally.failed;
        }
    }

    bool admin(const QStringList &arguments)
    {
        QProcess process;
        process.start(serverPath, QStringList{QStringLiteral("--db"), db} + arguments);
        process.waitForFinished(60'000);
        if (process.exitCode() != 0)
            std::fprintf(stderr, "admin failed: %s\n", process.readAllStandardError().constData());
        return process.exitCode() == 0;
    }

    void attemptUploads()
    {
        const Server &server = _servers.front();
        const qint64 pid = server.process->processId();
        const qint64 gib = qint64(1) << 30;
        const QByteArray noKey = "POST /v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                 "Content-Length: "
                                 + QByteArray::number(gib) + "\r\n\r\n";
        const QByteArray chunked = "POST /v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                   "Authorization: Bearer "
                                   + keyText(0).toUtf8() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
        std::printf("resident memory before the 1 GiB uploads: %.1f MiB\n", residentMiB(pid));
        for (const auto &[name, head, isChunked] : {std::tuple{"without a key, Content-Length 1 GiB", noKey, false},
                                                    std::tuple{"with a linked key, chunked 1 GiB", chunked, true}}) {
            double peak = 0;
            const auto [sent, status] = [&] {
                // Sampled from a thread of its own: the upload blocks this one.
                std::atomic<bool> done{false};
                std::thread watcher([&] {
                    while (!done) {
                        peak = std::max(peak, residentMiB(pid));
                        QThread::msleep(50);
                    }
                });
                auto result = uploadAttempt(server.port, head, gib, isChunked);
                QThread::msleep(500);
                done = true;
                watcher.join();
                return result;
            }();
            std::printf("upload %s: %lld MiB sent, answer \"%s\", resident peak %.1f MiB, after %.1f MiB\n", name,
                        sent >> 20, status.constData(), peak, residentMiB(pid));
        }
    }

    Server start(quint16 port)
    {
        Server server;
        server.process = std::make_unique<QProcess>();
        const QString logPath = _logs.filePath(QStringLiteral("server-%1.log").arg(++_started));
        server.process->setStandardOutputFile(QProcess::nullDevice());
        server.process->setStandardErrorFile(logPath);
        server.process->start(serverPath, QStringList{QStringLiteral("--db"), db, QStringLiteral("--listen"),
                                                      QStringLiteral("127.0.0.1:%1").arg(port)}
                                              + serverArguments);
        static const QRegularExpression address(QStringLiteral("address=127\\.0\\.0\\.1:(\\d+)"));
        for (int waited = 0; waited < 30'000 && server.port == 0; waited += 10) {
            QThread::msleep(10);
            QFile log(logPath);
            if (log.open(QIODevice::ReadOnly))
                server.port = quint16(address.match(QString::fromUtf8(log.readAll())).captured(1).toUInt());
        }
        if (server.port == 0)
            std::fprintf(stderr, "the server did not start (see %s)\n", qPrintable(logPath));
        return server;
    }

    void killAndRestart()
    {
        Server &victim = _servers.front();
        std::printf("SIGKILL to server process %lld at %.1f s\n", victim.process->processId(),
                    _loadClock.elapsed() / 1000.0);
        victim.process->kill();
        // Waits until the process is really gone, so that its port can be taken again.
        victim.process->waitForFinished();
        const quint16 port = victim.port;
        // For this second the process is down, and exchanges sent to it fail and are counted. The
        // port is copied because the server entry is replaced.
        QTimer::singleShot(1000, this, [this, port] {
            _servers.front() = start(port);
            std::printf("restarted at %.1f s\n", _loadClock.elapsed() / 1000.0);
        });
    }

    QByteArray requestBody(Device &device)
    {
        // A new reminder, and an edit of one the device holds.
        if (idle)
            return bodyOf(device);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        RemoteReminderDto fresh{.syncId = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                .text = QStringLiteral("load reminder"),
                                .dueAt = now + 3'600'000,
                                .createdAt = now,
                                .updatedAt = now};
        device.held.insert(fresh.syncId, fresh);
        device.dirty.insert(fresh.syncId, fresh);
        if (!device.held.isEmpty()) {
            auto it = device.held.begin();
            std::advance(it, QRandomGenerator::global()->bounded(qsizetype(device.held.size())));
            RemoteReminderDto edited = it.value();
            edited.text = QStringLiteral("edited at %1").arg(now);
            edited.updatedAt = std::max(edited.updatedAt + 1, now);
            it.value() = edited;
            device.dirty.insert(edited.syncId, edited);
        }
        return bodyOf(device);
    }

    // Sends all pending changes, including those left from failed exchanges. With nothing pending
    // the list is empty and the exchange is a plain pull.
    static QByteArray bodyOf(const Device &device)
    {
        QByteArray body = "{\"cursor\":" + QByteArray::number(device.cursor) + ",\"changes\":[";
        bool first = true;
        for (const RemoteReminderDto &change : device.dirty) {
            if (!first)
                body += ',';
            first = false;
            body += change.toJsonText();
        }
        return body + "]}";
    }

    /// Exchanges go to the server processes in turn, so the devices of one
    /// account meet in every process at once.
    QNetworkRequest requestFor(const Device &device, int slot)
    {
        const Server &server = _servers[size_t(slot) % _servers.size()];
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/sync").arg(server.port)));
        request.setRawHeader("Authorization", "Bearer " + keyText(device.key).toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A stalled transfer ends as an error after 12 seconds, so a worker does not wait for good
        // on a killed server.
        request.setTransferTimeout(12'000);
        return request;
    }

    /// Applies an answer as the client does; false when the exchange failed.
    bool settle(Device &device, QNetworkReply *reply, const QHash<QString, RemoteReminderDto> &pushed)
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // On failure nothing in dirty is touched, so the same changes go out again with the
        // device's next exchange. The status is 0 when no HTTP answer came.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            ++_failed;
            return false;
        }
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        for (const QJsonValue id : answer.value(u"applied").toArray()) {
            const RemoteReminderDto &change = pushed[id.toString()];
            // Keeps the newest acknowledged time per reminder across all devices of the account:
            // after 2000, an acknowledgement of 1500 leaves 2000 in place. verify() holds the
            // server to this value.
            _appliedSeen[device.key].insert(change.syncId,
                                            std::max(_appliedSeen[device.key].value(change.syncId), change.updatedAt));
            // Removed only if it is still the version that was sent; a later edit under the same
            // id would have to stay pending.
            if (device.dirty.value(change.syncId) == change)
                device.dirty.remove(change.syncId);
        }
        for (const QJsonValue id : answer.value(u"rejected").toArray()) {
            ++_rejected;
            // A refused change is dropped rather than sent again.
            if (device.dirty.value(id.toString()) == pushed[id.toString()])
                device.dirty.remove(id.toString());
        }
        for (const QJsonValue item : answer.value(u"items").toArray()) {
            const RemoteReminderDto remote = RemoteReminderDto::fromJson(item);
            const auto local = device.held.constFind(remote.syncId);
            // The newer version wins and a tie goes to the server: a local 2000 stands against a
            // remote 1999 but is replaced by a remote 2000. Replacing it also cancels the pending
            // change.
            if (local != device.held.cend() && local->updatedAt > remote.updatedAt)
                continue;
            device.held.insert(remote.syncId, remote);
            device.dirty.remove(remote.syncId);
        }
        // Moved only after the items are merged. An answer without a cursor leaves the old one.
        device.cursor = answer.value(u"cursor").toInteger(device.cursor);
        return true;
    }

    /// One of the `inFlight` workers: one exchange of the next idle device,
    /// then the next, until the load time is over.
    void next()
    {
        if (!_loading) {
            // The last worker to stop ends the event loop in run(), so no reply is outstanding
            // when catch-up begins.
            if (--_active == 0)
                _loop.quit();
            return;
        }
        Device *device = nullptr;
        // Takes devices in turn and skips busy ones. At most inFlight - 1 others are busy here, so
        // there must be at least inFlight devices for the search to end.
        while (!device) {
            Device &candidate = _devices[size_t(_nextDevice++ % devicesCount)];
            if (!candidate.busy)
                device = &candidate;
        }
        device->busy = true;
        const QByteArray body = requestBody(*device);
        // Copied after requestBody has added its changes, so it matches exactly what the body
        // contains.
        const QHash<QString, RemoteReminderDto> pushed = device->dirty;
        const int slot = _slot++;
        auto timer = std::make_shared<QElapsedTimer>();
        // Started once the body is built, so the latency covers the exchange and not the
        // preparation.
        timer->start();
        QNetworkReply *reply = _networks[size_t(slot) % _networks.size()]->post(requestFor(*device, slot), body);
        connect(reply, &QNetworkReply::finished, this, [this, reply, device, pushed, timer] {
            const qint64 nanos = timer->nsecsElapsed();
            // Failed exchanges are left out of the latencies, so timeouts do not show in the
            // percentiles.
            if (settle(*device, reply, pushed)) {
                ++_exchanges;
                _latencies.push_back(double(nanos) / 1000.0);
            }
            // Cleared before next(), so the device is free for the search that follows.
            device->busy = false;
            reply->deleteLater();
            next();
        });
    }

    // Blocks the caller in a local event loop until the reply is in. It creates no changes of its
    // own, and slot 0 sends it to the first server process.
    bool exchangeNow(Device &device)
    {
        const QHash<QString, RemoteReminderDto> pushed = device.dirty;
        QNetworkReply *reply = _networks.front()->post(requestFor(device, 0), bodyOf(device));
        QEventLoop wait;
        connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        const bool ok = settle(device, reply, pushed);
        reply->deleteLater();
        return ok;
    }

    /// Reads an account's whole feed from the start.
    QHash<QString, RemoteReminderDto> serverState(int key)
    {
        // A blank device with cursor 0 and nothing pending. It merges the feed through settle()
        // like the others, so its map can be compared directly with theirs.
        Device reader;
        reader.key = key;
        QHash<QString, RemoteReminderDto> state;
        for (;;) {
            const qint64 before = reader.cursor;
            if (!exchangeNow(reader))
                return {};
            if (reader.cursor == before)
                break;
        }
        return reader.held;
    }

    /// A server from before series sends no series keys, today's sends them
    /// null for a one-off: both mean the same reminder.
    static QHash<QString, RemoteReminderDto> withSeriesKeys(QHash<QString, RemoteReminderDto> reminders)
    {
        for (RemoteReminderDto &reminder : reminders) {
            if (!reminder.seriesKeys)
                reminder.seriesKeys = RemoteReminderDto::SeriesKeys{};
        }
        return reminders;
    }

    bool verify()
    {
        qint64 lost = 0, diverged = 0, held = 0;
        for (int k = 0; k < keys; ++k) {
            const QHash<QString, RemoteReminderDto> state = withSeriesKeys(serverState(k));
            held += state.size();
            for (auto it = _appliedSeen[k].cbegin(); it != _appliedSeen[k].cend(); ++it) {
                if (!state.contains(it.key()) || state[it.key()].updatedAt < it.value())
                    ++lost;
            }
            for (const Device &device : _devices) {
                if (device.key == k && (withSeriesKeys(device.held) != state || !device.dirty.isEmpty()))
                    ++diverged;
            }
        }
        std::printf("verified: %lld reminders on the server, %lld applied changes lost, %lld of %d devices "
                    "not converged\n",
                    held, lost, diverged, devicesCount);
        return lost == 0 && diverged == 0;
    }

    QTemporaryDir _logs;
    int _started = 0;
    std::vector<Server> _servers;
    std::vector<std::unique_ptr<QNetworkAccessManager>> _networks;
    std::vector<Device> _devices;
    QHash<int, QHash<QString, qint64>> _appliedSeen;
    std::vector<double> _latencies; // microseconds
    QElapsedTimer _loadClock;
    QEventLoop _loop;
    bool _loading = false;
    /// The load time for the client threads.
    std::atomic<bool> _loadingFlag{true};
    int _active = 0;
    qint64 _nextDevice = 0;
    int _slot = 0;
    qint64 _exchanges = 0, _failed = 0, _rejected = 0;
    double _peakMiB = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions(
        {{QStringLiteral("server"), QStringLiteral("korvanta-sync-server"), QStringLiteral("PATH")},
         {QStringLiteral("db"), QStringLiteral("--db for the servers"), QStringLiteral("DB")},
         {QStringLiteral("processes"), QStringLiteral("server processes"), QStringLiteral("N"), "1"},
         {QStringLiteral("seconds"), QStringLiteral("load time"), QStringLiteral("S"), "60"},
         {QStringLiteral("devices"), QStringLiteral("devices"), QStringLiteral("D"), "1000"},
         {QStringLiteral("keys"), QStringLiteral("keys (accounts)"), QStringLiteral("K"), "100"},
         {QStringLiteral("in-flight"), QStringLiteral("exchanges in flight"), QStringLiteral("F"), "32"},
         {QStringLiteral("kill-at"), QStringLiteral("SIGKILL the first server after S seconds"), QStringLiteral("S"),
          "-1"},
         {QStringLiteral("idle"), QStringLiteral("poll without changes")},
         {QStringLiteral("client-threads"), QStringLiteral("client threads for --idle"), QStringLiteral("T"), "1"},
         {QStringLiteral("server-arguments"), QStringLiteral("more arguments for the servers"), QStringLiteral("ARGS")},
         {QStringLiteral("upload-attempt"), QStringLiteral("send 1 GiB bodies after the load")}});
    parser.process(app);
    LoadBench bench;
    bench.serverPath = parser.value(QStringLiteral("server"));
    bench.db = parser.value(QStringLiteral("db"));
    bench.processes = parser.value(QStringLiteral("processes")).toInt();
    bench.seconds = parser.value(QStringLiteral("seconds")).toInt();
    bench.devicesCount = parser.value(QStringLiteral("devices")).toInt();
    bench.keys = parser.value(QStringLiteral("keys")).toInt();
    bench.inFlight = parser.value(QStringLiteral("in-flight")).toInt();
    bench.killAt = parser.value(QStringLiteral("kill-at")).toInt();
    bench.idle = parser.isSet(QStringLiteral("idle"));
    bench.clientThreads = std::max(1, parser.value(QStringLiteral("client-threads")).toInt());
    bench.serverArguments = parser.value(QStringLiteral("server-arguments")).split(u' ', Qt::SkipEmptyParts);
    bench.uploadAttempts = parser.isSet(QStringLiteral("upload-attempt"));
    if (bench.serverPath.isEmpty() || bench.db.isEmpty()) {
        std::fprintf(stderr, "--server and --db are required\n");
        return 2;
    }
    return bench.run();
}
