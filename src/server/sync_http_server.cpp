#include "server/sync_http_server.h"

#include "server/key_digest.h"
#include "server/server_log.h"
#include "server/sync_request.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace korvanta::server {

namespace {

/// Hands each accepted connection to a watcher before the HTTP server sees
/// it, so the watcher's readyRead runs first: the server knows which
/// connections are in the middle of a request when it is asked to stop.
class WatchedTcpServer : public QTcpServer
{
public:
    WatchedTcpServer(std::function<void(QTcpSocket *)> watch, QObject *parent)
        : QTcpServer(parent), _watch(std::move(watch))
    {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        _watch(socket);
        addPendingConnection(socket);
    }

private:
    std::function<void(QTcpSocket *)> _watch;
};

QString routeOf(const QString &path)
{
    if (path.endsWith(u"/sync"))
        return QStringLiteral("sync");
    if (path.endsWith(u"/healthz"))
        return QStringLiteral("healthz");
    return QStringLiteral("other");
}

QByteArray headerValue(const QHttpServerRequest &request, QByteArrayView name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
    }
}

} // namespace

struct SyncHttpServer::Answer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
    QString keyPrefix;
    QString changes, applied, rejected, items, cursor;
    QString note;

    static Answer text(int status, const QString &line)
    {
        return {.status = status, .body = line.toUtf8() + '\n', .note = line};
    }
};

SyncHttpServer::SyncHttpServer(SyncStore &store, SyncServerOptions options, QObject *parent)
    : QAbstractHttpServer(parent), _store(store), _options(std::move(options))
{
    _drainLimit.setSingleShot(true);
    connect(&_drainLimit, &QTimer::timeout, this, [this] {
        writeLogLine({{"event", QStringLiteral("drain-limit")}, {"open", QString::number(_busy.size())}});
        emit drained();
    });
}

SyncHttpServer::~SyncHttpServer() = default;

quint16 SyncHttpServer::listenOn(const QHostAddress &address, quint16 port)
{
    auto *tcp = new WatchedTcpServer([this](QTcpSocket *socket) { _track(socket); }, this);
    if (!tcp->listen(address, port)) {
        const QString reason = tcp->errorString();
        delete tcp;
        throw std::runtime_error(
            QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(reason).toStdString());
    }
    bind(tcp);
    return tcp->serverPort();
}

void SyncHttpServer::_track(QTcpSocket *socket)
{
    _busy.insert(socket, false);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _busy[socket] = true; });
    const auto forget = [this, socket] {
        _busy.remove(socket);
        _checkDrained();
    };
    connect(socket, &QTcpSocket::disconnected, this, forget);
    connect(socket, &QObject::destroyed, this, forget);
}

void SyncHttpServer::drain()
{
    if (_draining)
        return;
    _draining = true;
    for (QTcpServer *tcp : servers())
        tcp->close();
    const QList<QTcpSocket *> sockets = _busy.keys();
    for (QTcpSocket *socket : sockets) {
        if (!_busy.value(socket))
            socket->disconnectFromHost();
    }
    _drainLimit.start(_options.drainLimit);
    _checkDrained();
}

void SyncHttpServer::_checkDrained()
{
    if (_draining && _busy.isEmpty() && _drainLimit.isActive()) {
        _drainLimit.stop();
        emit drained();
    }
}

bool SyncHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const Answer answer = _answer(request);

    writeLogLine({{"method", methodName(request.method())},
                  {"route", routeOf(request.url().path())},
                  {"status", QString::number(answer.status)},
                  {"key", answer.keyPrefix.isEmpty() ? QStringLiteral("-") : answer.keyPrefix},
                  {"changes", answer.changes.isEmpty() ? QStringLiteral("-") : answer.changes},
                  {"applied", answer.applied.isEmpty() ? QStringLiteral("-") : answer.applied},
                  {"rejected", answer.rejected.isEmpty() ? QStringLiteral("-") : answer.rejected},
                  {"items", answer.items.isEmpty() ? QStringLiteral("-") : answer.items},
                  {"cursor", answer.cursor.isEmpty() ? QStringLiteral("-") : answer.cursor},
                  {"ms", QString::number(elapsed.elapsed())},
                  {"note", answer.status == 200 ? QStringLiteral("-") : answer.note}});

    // Logged first: whoever has the answer finds its line in the log.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(answer.body, {{"Content-Type", answer.contentType}, {"Cache-Control", "no-store"}},
                    QHttpServerResponder::StatusCode(answer.status));

    if (_busy.contains(socket))
        _busy[socket] = false;
    if (_draining)
        socket->disconnectFromHost();
    return true;
}

void SyncHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

SyncHttpServer::Answer SyncHttpServer::_answer(const QHttpServerRequest &request)
{
    const QString route = routeOf(request.url().path());
    if (route == u"healthz") {
        if (request.method() != QHttpServerRequest::Method::Get)
            return Answer::text(405, QStringLiteral("use GET"));
        return _store.isReachable() ? Answer::text(200, QStringLiteral("ok"))
                                    : Answer::text(503, QStringLiteral("storage unavailable"));
    }
    if (route == u"sync") {
        if (request.method() != QHttpServerRequest::Method::Post)
            return Answer::text(405, QStringLiteral("use POST"));
        return _exchange(request);
    }
    return Answer::text(404, QStringLiteral("not found"));
}

SyncHttpServer::Answer SyncHttpServer::_exchange(const QHttpServerRequest &request)
{
    const QByteArray authorization = headerValue(request, "Authorization").trimmed();
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
        return Answer::text(401, QStringLiteral("unlinked: no sync key was sent"));
    const QString key = QString::fromUtf8(authorization.mid(7)).trimmed();
    const QString digest = KeyDigest::of(key);

    Answer answer;
    answer.keyPrefix = KeyDigest::prefix(digest);
    const auto failWith = [&answer](int status, const QString &line) {
        Answer failed = Answer::text(status, line);
        failed.keyPrefix = answer.keyPrefix;
        return failed;
    };
    try {
        std::optional<QString> account = _store.accountOfKey(digest);
        const bool linkNow = !account && _options.linkOnFirstUse && KeyDigest::isGenerated(key);
        if (!account && !linkNow)
            return failWith(401, QStringLiteral("unlinked: this sync key is not linked to an account"));

        // Read in full before anything is stored, the first-use link too.
        const SyncRequest parsed = SyncRequest::parse(request.body());
        if (linkNow) {
            account = _store.linkKeyIfUnknown(digest, _options.defaultAccount);
            writeLogLine(
                {{"event", QStringLiteral("linked-on-first-use")}, {"key", answer.keyPrefix}, {"account", *account}});
        }
        const ExchangeResult result = _store.exchange(*account, parsed.cursor, parsed.changes);
        answer.body = encodeExchangeResult(result);
        answer.contentType = "application/json";
        answer.changes = QString::number(parsed.changes.size());
        answer.applied = QString::number(result.applied.size());
        answer.rejected = QString::number(result.rejected.size());
        answer.items = QString::number(result.items.size());
        answer.cursor = QString::number(result.cursor);
        return answer;
    } catch (const RejectedRequest &rejected) {
        return failWith(rejected.status(), QString::fromUtf8(rejected.what()));
    } catch (const AccountGoneError &) {
        return failWith(401, QStringLiteral("unlinked: this sync key is not linked to an account"));
    } catch (const SyncStoreError &error) {
        writeLogLine({{"event", QStringLiteral("storage-error")}, {"error", QString::fromUtf8(error.what())}});
        return failWith(503, QStringLiteral("storage unavailable, try again later"));
    }
}

} // namespace korvanta::server
