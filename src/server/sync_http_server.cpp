#include "server/sync_http_server.h"

#include "server/key_digest.h"
#include "server/server_log.h"
#include "server/socket_deadlines.h"
#include "server/storage_health.h"
#include "server/store_workers.h"
#include "server/sync_request.h"
#include "server/sync_store.h"

#include <QElapsedTimer>

#include <cstdarg>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvanta::server {

namespace {

/// A connection's own memory: the request line and headers must fit in
/// about half of it, and a body passes through it in pieces.
constexpr size_t connectionMemoryBytes = 32 * 1024;
constexpr unsigned maxHeaderFields = 100;
/// A declared body up to this size is read before its key is looked up.
constexpr qint64 smallBodyBytes = 16 * 1024;
/// A refused body up to this size is read to its end before the answer.
constexpr qint64 discardLimitBytes = 4 * RequestLimits::bodyBytes;

using Deadline = SocketDeadlines::Clock;

QString routeOf(QByteArrayView path)
{
    if (path.endsWith("/sync"))
        return QStringLiteral("sync");
    if (path.endsWith("/healthz"))
        return QStringLiteral("healthz");
    return QStringLiteral("other");
}

QString methodName(QByteArrayView method)
{
    for (const char *known : {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "PATCH"}) {
        if (method == known)
            return QString::fromLatin1(known);
    }
    return QStringLiteral("OTHER");
}

QByteArray headerValue(MHD_Connection *connection, const char *name)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? QByteArray(value) : QByteArray();
}

const QString unlinkedKey = QStringLiteral("unlinked: this sync key is not linked to an account");

} // namespace

struct SyncHttpServer::Answer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
    QString changes, applied, rejected, items, cursor;
    QString note;

    static Answer text(int status, const QString &line)
    {
        return {.status = status, .body = line.toUtf8() + '\n', .note = line};
    }
    static Answer tooLarge()
    {
        return text(413, QStringLiteral("the body is larger than %1 bytes").arg(RequestLimits::bodyBytes));
    }
    static Answer exchanged(const ExchangeResult &result, qsizetype changes)
    {
        return {.body = encodeExchangeResult(result),
                .contentType = "application/json",
                .changes = QString::number(changes),
                .applied = QString::number(result.applied.size()),
                .rejected = QString::number(result.rejected.size()),
                .items = QString::number(result.items.size()),
                .cursor = QString::number(result.cursor)};
    }
};

struct SyncHttpServer::Request
{
    enum class Stage { headers, checkingKey, receiving, exchanging, answered };

    Connection *connection = nullptr;
    Stage stage = Stage::headers;
    QElapsedTimer elapsed;
    QString method;
    QString route;
    QString key;
    QString digest;
    QString keyPrefix;
    bool keyChecked = false;
    std::optional<QString> account;
    bool linkNow = false;
    /// From Content-Length; -1 for a chunked body, 0 for none.
    qint64 declaredLength = 0;
    qint64 received = 0;
    QByteArray body;
    /// The body as read by the HTTP thread, when it read it.
    std::optional<SyncRequest> parsed;
    /// Set by a storage thread while the connection is suspended.
    std::optional<Answer> answer;
};

struct SyncHttpServer::Connection
{
    int fd = -1;
    SocketDeadlines::Token deadline = 0;
    /// The request now arriving or being answered; none between requests.
    std::unique_ptr<Request> request;
};

/// libmicrohttpd's callbacks, with the exact signatures it calls.
struct HttpCallbacks
{
    static void connection(void *self, MHD_Connection *connection, void **context, MHD_ConnectionNotificationCode code)
    {
        auto &server = *static_cast<SyncHttpServer *>(self);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto *open = new SyncHttpServer::Connection;
            open->fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
            // The answer goes out as soon as it is written, not after the
            // client's delayed acknowledgement of the request.
            const int on = 1;
            ::setsockopt(open->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            open->deadline = server._deadlines->arm(open->fd, Deadline::now() + server._options.headerTimeout);
            const std::lock_guard lock(server._mutex);
            server._connections.insert(open);
            *context = open;
            return;
        }
        auto *closed = static_cast<SyncHttpServer::Connection *>(*context);
        if (!closed)
            return;
        server._deadlines->disarm(closed->deadline);
        bool last = false;
        {
            const std::lock_guard lock(server._mutex);
            server._connections.erase(closed);
            last = server._draining && server._connections.empty();
        }
        delete closed;
        *context = nullptr;
        if (last)
            QMetaObject::invokeMethod(
                &server, [&server] { server._checkDrained(); }, Qt::QueuedConnection);
    }

    static void *requestLine(void *self, const char *, MHD_Connection *connection)
    {
        auto &server = *static_cast<SyncHttpServer *>(self);
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        auto *open = info ? static_cast<SyncHttpServer::Connection *>(info->socket_context) : nullptr;
        if (!open)
            return nullptr;
        const std::lock_guard lock(server._mutex);
        open->request = std::make_unique<SyncHttpServer::Request>();
        open->request->connection = open;
        return open->request.get();
    }

    static MHD_Result request(void *self, MHD_Connection *connection, const char *url, const char *method, const char *,
                              const char *upload, size_t *uploadSize, void **context)
    {
        auto *request = static_cast<SyncHttpServer::Request *>(*context);
        if (!request)
            return MHD_NO;
        return MHD_Result(
            static_cast<SyncHttpServer *>(self)->_handle(connection, *request, url, method, upload, uploadSize));
    }

    static void completed(void *self, MHD_Connection *, void **context, MHD_RequestTerminationCode)
    {
        auto &server = *static_cast<SyncHttpServer *>(self);
        auto *request = static_cast<SyncHttpServer::Request *>(*context);
        *context = nullptr;
        if (!request)
            return;
        SyncHttpServer::Connection *open = request->connection;
        // The next request's headers are due within the header time-out.
        server._deadlines->rearm(open->deadline, Deadline::now() + server._options.headerTimeout);
        const std::lock_guard lock(server._mutex);
        if (open->request.get() == request)
            open->request.reset();
        if (server._draining)
            ::shutdown(open->fd, SHUT_RDWR);
    }

    static void log(void *self, const char *format, va_list arguments)
    {
        auto &server = *static_cast<SyncHttpServer *>(self);
        if (server._serving)
            return; // once serving, the library's notes are noise under attack
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        server._startError = QString::fromLocal8Bit(text).trimmed();
    }
};

SyncHttpServer::SyncHttpServer(DatabaseLocation location, SyncServerOptions options, QObject *parent)
    : QObject(parent), _location(std::move(location)), _options(std::move(options)),
      _deadlines(std::make_unique<SocketDeadlines>()),
      _health(std::make_unique<StorageHealth>(_location, _options.healthPeriod)),
      _workers(std::make_unique<StoreWorkers>(_location, _options.storeThreads))
{
    _drainLimit.setSingleShot(true);
    connect(&_drainLimit, &QTimer::timeout, this, [this] {
        std::size_t open = 0;
        {
            const std::lock_guard lock(_mutex);
            open = _connections.size();
        }
        writeLogLine({{"event", QStringLiteral("drain-limit")}, {"open", QString::number(open)}});
        emit drained();
    });
}

SyncHttpServer::~SyncHttpServer()
{
    // The storage threads finish what they hold and resume those
    // connections while the daemon still runs; work handed over later is
    // refused with 503 until the daemon stops.
    _workers->finish();
    if (_daemon)
        MHD_stop_daemon(_daemon);
}

quint16 SyncHttpServer::listenOn(const QHostAddress &address, quint16 port)
{
    if (_daemon)
        throw std::logic_error("the server listens already");
    sockaddr_storage storage = {};
    unsigned flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto &in6 = reinterpret_cast<sockaddr_in6 &>(storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, &bytes, sizeof bytes);
        flags |= MHD_USE_IPv6;
    } else {
        auto &in4 = reinterpret_cast<sockaddr_in &>(storage);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = htonl(address.toIPv4Address());
    }
    const auto seconds = unsigned((_options.requestTimeout.count() + 999) / 1000);
    MHD_Daemon *daemon = MHD_start_daemon(flags, port, nullptr, nullptr, &HttpCallbacks::request, this,             //
                                          MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&storage),             //
                                          MHD_OPTION_THREAD_POOL_SIZE, unsigned(std::max(1, _options.httpThreads)), //
                                          MHD_OPTION_CONNECTION_LIMIT, _options.maxConnections,                     //
                                          MHD_OPTION_PER_IP_CONNECTION_LIMIT, _options.connectionsPerAddress,       //
                                          MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemoryBytes,                //
                                          MHD_OPTION_CONNECTION_TIMEOUT, seconds,                                   //
                                          MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u,                                   //
                                          MHD_OPTION_NOTIFY_CONNECTION, &HttpCallbacks::connection, this,           //
                                          MHD_OPTION_URI_LOG_CALLBACK, &HttpCallbacks::requestLine, this,           //
                                          MHD_OPTION_NOTIFY_COMPLETED, &HttpCallbacks::completed, this,             //
                                          MHD_OPTION_EXTERNAL_LOGGER, &HttpCallbacks::log, this,                    //
                                          MHD_OPTION_END);
    if (!daemon)
        throw std::runtime_error(
            QStringLiteral("cannot listen on %1:%2: %3")
                .arg(address.toString())
                .arg(port)
                .arg(_startError.isEmpty() ? QStringLiteral("the HTTP server did not start") : _startError)
                .toStdString());
    _daemon = daemon;
    _serving = true;
    return quint16(MHD_get_daemon_info(_daemon, MHD_DAEMON_INFO_BIND_PORT)->port);
}

void SyncHttpServer::drain()
{
    {
        const std::lock_guard lock(_mutex);
        if (_draining)
            return;
        _draining = true;
    }
    if (_daemon) {
        const MHD_socket listening = MHD_quiesce_daemon(_daemon);
        if (listening != MHD_INVALID_SOCKET)
            ::close(listening);
    }
    {
        const std::lock_guard lock(_mutex);
        for (Connection *open : _connections) {
            if (!open->request)
                ::shutdown(open->fd, SHUT_RDWR);
        }
    }
    _drainLimit.start(_options.drainLimit);
    _checkDrained();
}

void SyncHttpServer::_checkDrained()
{
    bool empty = false;
    {
        const std::lock_guard lock(_mutex);
        empty = _draining && _connections.empty();
    }
    if (empty && _drainLimit.isActive()) {
        _drainLimit.stop();
        emit drained();
    }
}

int SyncHttpServer::_handle(MHD_Connection *connection, Request &request, const char *url, const char *method,
                            const char *upload, size_t *uploadSize)
{
    switch (request.stage) {
    case Request::Stage::headers: {
        request.elapsed.start();
        _deadlines->rearm(request.connection->deadline, Deadline::now() + _options.requestTimeout);
        request.method = methodName(method);
        request.route = routeOf(url);
        bool declared = false;
        request.declaredLength = headerValue(connection, "Content-Length").toLongLong(&declared);
        if (!declared)
            request.declaredLength = headerValue(connection, "Transfer-Encoding").isEmpty() ? 0 : -1;
        const QByteArrayView verb(method);
        if (request.route == u"healthz") {
            if (verb != "GET")
                return _refuse(connection, request, Answer::text(405, QStringLiteral("use GET")));
            const StorageHealth::State health = _health->state();
            return _refuse(connection, request,
                           health.healthy
                               ? Answer::text(200, QStringLiteral("ok"))
                               : Answer::text(503, QStringLiteral("storage unavailable: %1").arg(health.problem)));
        }
        if (request.route != u"sync")
            return _refuse(connection, request, Answer::text(404, QStringLiteral("not found")));
        if (verb != "POST")
            return _refuse(connection, request, Answer::text(405, QStringLiteral("use POST")));
        if (unsigned(MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr)) > maxHeaderFields)
            return _refuse(connection, request,
                           Answer::text(431, QStringLiteral("more than %1 header fields").arg(maxHeaderFields)));

        const QByteArray authorization = headerValue(connection, "Authorization").trimmed();
        if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
            return _refuse(connection, request, Answer::text(401, QStringLiteral("unlinked: no sync key was sent")));
        request.key = QString::fromUtf8(authorization.mid(7)).trimmed();
        request.digest = KeyDigest::of(request.key);
        request.keyPrefix = KeyDigest::prefix(request.digest);

        // A body no larger than the connection's own buffer costs nothing
        // more to read than the headers did: its key is looked up with the
        // exchange, one trip to the storage threads instead of two.
        if (request.declaredLength >= 0 && request.declaredLength <= smallBodyBytes) {
            request.body.reserve(request.declaredLength);
            request.stage = Request::Stage::receiving;
            return MHD_YES;
        }
        return _handOver(connection, request, &SyncHttpServer::_checkKey);
    }
    case Request::Stage::checkingKey:
        // Called again once the key was looked up, before the body.
        if (request.answer)
            return _refuse(connection, request, *request.answer);
        if (request.declaredLength > RequestLimits::bodyBytes)
            return _refuse(connection, request, Answer::tooLarge());
        if (request.declaredLength > 0)
            request.body.reserve(request.declaredLength);
        request.stage = Request::Stage::receiving;
        return MHD_YES;
    case Request::Stage::receiving:
        if (*uploadSize > 0) {
            const size_t size = *uploadSize;
            *uploadSize = 0;
            request.received += qint64(size);
            if (request.received > discardLimitBytes) {
                // Not a client of ours: no answer is worth reading this much.
                _log(request, request.answer ? *request.answer : Answer::tooLarge());
                return MHD_NO;
            }
            if (request.answer)
                return MHD_YES;
            if (request.received > RequestLimits::bodyBytes) {
                request.answer = Answer::tooLarge();
                request.body = QByteArray();
                return MHD_YES;
            }
            request.body.append(upload, qsizetype(size));
            return MHD_YES;
        }
        if (request.answer || _answerPoll(request))
            return _respond(connection, request, *request.answer);
        return _handOver(connection, request, &SyncHttpServer::_exchange);
    case Request::Stage::exchanging:
        if (request.answer)
            return _respond(connection, request, *request.answer);
        return MHD_YES;
    case Request::Stage::answered:
        // Whatever still arrives belongs to an answered request.
        *uploadSize = 0;
        break;
    }
    return MHD_YES;
}

int SyncHttpServer::_refuse(MHD_Connection *connection, Request &request, const Answer &answer)
{
    // An answer before the body makes libmicrohttpd close the connection
    // with the body unread, and a client still sending then meets a reset
    // instead of the answer: a body of a size a client of ours could send is
    // read (and dropped) first.
    const bool bodyComing = request.declaredLength != 0;
    if (!bodyComing || request.declaredLength > discardLimitBytes)
        return _respond(connection, request, answer);
    request.answer = answer;
    request.stage = Request::Stage::receiving;
    return MHD_YES;
}

bool SyncHttpServer::_answerPoll(Request &request)
{
    // Only on SQLite, whose reads of a WAL file do not wait for writers: a
    // PostgreSQL read is a round trip to a server that may stop answering,
    // and would hold up every connection of this thread (`/healthz` too)
    // for as long as its deadline. A body large enough to be worth a
    // storage thread's time is no poll; and while the probe finds the
    // database silent, the storage path answers 503 at once.
    if (_location.kind != DatabaseLocation::Kind::sqlite || request.keyChecked || request.body.size() > smallBodyBytes
        || !_health->answering())
        return false;
    try {
        request.parsed = SyncRequest::parse(request.body);
    } catch (const RejectedRequest &) {
        return false; // refused after the key was checked, as always
    }
    if (!request.parsed->changes.isEmpty())
        return false;

    // Opened on first use by each HTTP thread, used by it alone (as Qt SQL
    // requires) and closed as libmicrohttpd ends the thread; libmicrohttpd's
    // threads serve one daemon for all their life. After a failure the
    // storage threads answer for a moment before the next attempt.
    struct PollReader
    {
        std::unique_ptr<SyncStore> store;
        std::chrono::steady_clock::time_point retryAt;
    };
    static thread_local PollReader reader;
    const auto now = std::chrono::steady_clock::now();
    if (!reader.store && now >= reader.retryAt) {
        try {
            reader.store = std::make_unique<SyncStore>(_location, systemClock(), SyncStore::SchemaPolicy::readOnly);
        } catch (const SyncStoreError &) {
            reader.retryAt = now + std::chrono::seconds(1);
        }
    }
    if (!reader.store)
        return false;
    std::optional<LinkedAccount> linked;
    try {
        linked = reader.store->linkedAccount(request.digest);
    } catch (const SyncStoreError &) {
        // A storage thread meets the same fault and reports it, or waits
        // out the lock this connection would not wait for.
        reader.store.reset();
        reader.retryAt = now + std::chrono::seconds(1);
        return false;
    }
    if (!linked) {
        // A key to link on first use needs a write.
        if (_options.linkOnFirstUse)
            return false;
        _health->reportSuccess();
        request.answer = Answer::text(401, unlinkedKey);
        return true;
    }
    // The key is known either way: a storage thread need not look it up again.
    request.keyChecked = true;
    request.account = linked->account;
    if (request.parsed->cursor != linked->feedPosition)
        return false;
    _health->reportSuccess();
    request.answer = Answer::exchanged(ExchangeResult{.cursor = linked->feedPosition}, 0);
    return true;
}

int SyncHttpServer::_handOver(MHD_Connection *connection, Request &request,
                              void (SyncHttpServer::*work)(SyncStore &, Request &))
{
    request.stage = work == &SyncHttpServer::_checkKey ? Request::Stage::checkingKey : Request::Stage::exchanging;
    request.answer.reset();
    MHD_suspend_connection(connection);
    const bool taken = _workers->post([this, connection, &request, work](SyncStore *store) {
        // While the probe finds the database not answering at all, each
        // request would only wait for its deadline: refuse at once.
        if (!_health->answering())
            request.answer = Answer::text(503, QStringLiteral("storage unavailable, try again later"));
        else if (!store)
            request.answer = _storageFailure(StoreWorkers::lastOpenError());
        else
            (this->*work)(*store, request);
        MHD_resume_connection(connection);
    });
    if (!taken) {
        request.answer = Answer::text(503, QStringLiteral("the server is stopping, try again later"));
        MHD_resume_connection(connection);
    }
    return MHD_YES;
}

SyncHttpServer::Answer SyncHttpServer::_storageFailure(const QString &reason)
{
    writeLogLine({{"event", QStringLiteral("storage-error")}, {"error", reason}});
    _health->reportFailure(reason);
    return Answer::text(503, QStringLiteral("storage unavailable, try again later"));
}

void SyncHttpServer::_checkKey(SyncStore &store, Request &request)
{
    request.keyChecked = true;
    try {
        request.account = store.accountOfKey(request.digest);
        request.linkNow = !request.account && _options.linkOnFirstUse && KeyDigest::isGenerated(request.key);
        if (!request.account && !request.linkNow)
            request.answer = Answer::text(401, unlinkedKey);
        _health->reportSuccess();
    } catch (const SyncStoreError &error) {
        request.answer = _storageFailure(QString::fromUtf8(error.what()));
    }
}

void SyncHttpServer::_exchange(SyncStore &store, Request &request)
{
    if (!request.keyChecked) {
        _checkKey(store, request);
        if (request.answer)
            return;
    }
    try {
        // Read in full before anything is stored, the first-use link too.
        const SyncRequest parsed = request.parsed ? *std::move(request.parsed) : SyncRequest::parse(request.body);
        request.parsed.reset();
        request.body = QByteArray();
        if (request.linkNow) {
            request.account = store.linkKeyIfUnknown(request.digest, _options.defaultAccount);
            writeLogLine({{"event", QStringLiteral("linked-on-first-use")},
                          {"key", request.keyPrefix},
                          {"account", *request.account}});
        }
        const ExchangeResult result = store.exchange(*request.account, parsed.cursor, parsed.changes);
        _health->reportSuccess();
        request.answer = Answer::exchanged(result, parsed.changes.size());
    } catch (const RejectedRequest &rejected) {
        request.answer = Answer::text(rejected.status(), QString::fromUtf8(rejected.what()));
    } catch (const AccountGoneError &) {
        request.answer = Answer::text(401, unlinkedKey);
    } catch (const SyncStoreError &error) {
        request.answer = _storageFailure(QString::fromUtf8(error.what()));
    }
}

void SyncHttpServer::_log(const Request &request, const Answer &answer)
{
    const auto orDash = [](const QString &value) { return value.isEmpty() ? QStringLiteral("-") : value; };
    writeLogLine({{"method", request.method},
                  {"route", request.route},
                  {"status", QString::number(answer.status)},
                  {"key", orDash(request.keyPrefix)},
                  {"changes", orDash(answer.changes)},
                  {"applied", orDash(answer.applied)},
                  {"rejected", orDash(answer.rejected)},
                  {"items", orDash(answer.items)},
                  {"cursor", orDash(answer.cursor)},
                  {"ms", QString::number(request.elapsed.elapsed())},
                  {"note", answer.status == 200 ? QStringLiteral("-") : answer.note}});
}

int SyncHttpServer::_respond(MHD_Connection *connection, Request &request, const Answer &answer)
{
    request.stage = Request::Stage::answered;
    // Logged first: whoever has the answer finds its line in the log.
    _log(request, answer);
    MHD_Response *response = MHD_create_response_from_buffer(
        size_t(answer.body.size()), const_cast<char *>(answer.body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, "Content-Type", answer.contentType.constData());
    MHD_add_response_header(response, "Cache-Control", "no-store");
    bool draining = false;
    {
        const std::lock_guard lock(_mutex);
        draining = _draining;
    }
    if (draining)
        MHD_add_response_header(response, "Connection", "close");
    const MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

} // namespace korvanta::server
