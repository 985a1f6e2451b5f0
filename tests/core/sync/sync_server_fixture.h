#pragma once

// An in-process sync server on loopback that speaks the client's protocol
// over real HTTP/1.1: reminders kept per sync key with a growing sequence
// number, pushed changes accepted when newer and refused otherwise, the items
// changed after the client's cursor handed back with the new cursor, and
// 401 "unlinked" for a key it does not know. Tests can queue faults: a stall,
// a held answer, a status and body of their choosing, a closed connection.
//
// Header-only so that the tests, the CLI test and the benchmark share it.

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <functional>
#include <memory>
#include <stdexcept>

namespace korvanta::testing {

/// One request as the server received it.
struct ReceivedRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; ///< names in lower case
    QByteArray body;
};

/// What the server does with the next request instead of serving it.
struct ServerFault
{
    enum class Kind {
        stall,        ///< read the request, never answer
        hold,         ///< answer normally once `releaseHeld` is called
        answer,       ///< answer `status` with `body`
        close,        ///< drop the connection without answering
        truncateBody, ///< promise a longer body than is sent, then close
    };
    Kind kind = Kind::answer;
    int status = 200;
    QByteArray body;
};

class SyncServerFixture
{
public:
    SyncServerFixture()
    {
        if (!_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("sync server fixture cannot listen");
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                _accept(socket);
        });
    }

    /// The base URL to put in the client's settings.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

    /// Makes `key` a linked key (with an empty reminder set).
    void linkKey(const QString &key) { _accounts[key]; }

    /// Stores an item as if another device (or the chat bot) had pushed it.
    void putItem(const QString &key, QJsonObject item)
    {
        Account &account = _accounts[key];
        item.remove(QStringLiteral("seq"));
        account.items[item.value(QStringLiteral("sync_id")).toString()] = {item, ++account.sequence};
    }

    /// The stored item for a sync id, or an empty object.
    QJsonObject item(const QString &key, const QString &syncId) const
    {
        const auto account = _accounts.constFind(key);
        if (account == _accounts.cend())
            return {};
        return account->items.value(syncId).item;
    }

    qsizetype itemCount(const QString &key) const
    {
        const auto account = _accounts.constFind(key);
        return account == _accounts.cend() ? 0 : account->items.size();
    }

    /// The next requests meet these faults, in order; later ones are served.
    void queueFault(ServerFault fault, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            _faults.append(fault);
    }
    void clearFaults() { _faults.clear(); }

    /// Answers every held request.
    void releaseHeld()
    {
        const auto held = std::exchange(_held, {});
        for (const auto &[socket, request] : held) {
            if (socket)
                _serve(socket, request);
        }
    }

    /// Called with each request before it is answered (or held, or dropped).
    std::function<void(const ReceivedRequest &)> onRequest;

    const QList<ReceivedRequest> &requests() const { return _requests; }
    qsizetype heldCount() const { return _held.size(); }

private:
    struct Stored
    {
        QJsonObject item;
        qint64 seq = 0;
    };
    struct Account
    {
        qint64 sequence = 0;
        QMap<QString, Stored> items;
    };

    void _accept(QTcpSocket *socket)
    {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            _acknowledgeAtOnce(socket);
            buffer->append(socket->readAll());
            while (std::optional<ReceivedRequest> request = _takeRequest(*buffer))
                _dispatch(socket, *request);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    /// Linux delays acknowledgements by up to 40 ms; with Nagle's algorithm
    /// on the client's HTTP socket that stalls the last segment of a large
    /// request on loopback. Quick acknowledgement lapses, so it is renewed.
    /// Other systems have no such switch (and Windows' own delay does not
    /// stall a test, only slows it); there the sockets stay as Qt makes them.
    static void _acknowledgeAtOnce([[maybe_unused]] QTcpSocket *socket)
    {
#ifdef Q_OS_LINUX
        const int on = 1;
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
    }

    /// One complete request off the front of `buffer`, if there is one.
    static std::optional<ReceivedRequest> _takeRequest(QByteArray &buffer)
    {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return std::nullopt;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        ReceivedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return std::nullopt;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        return request;
    }

    void _dispatch(QTcpSocket *socket, const ReceivedRequest &request)
    {
        _requests.append(request);
        if (onRequest)
            onRequest(request);
        if (_faults.isEmpty()) {
            _serve(socket, request);
            return;
        }
        const ServerFault fault = _faults.takeFirst();
        switch (fault.kind) {
        case ServerFault::Kind::stall: return;
        case ServerFault::Kind::hold: _held.append({QPointer<QTcpSocket>(socket), request}); return;
        case ServerFault::Kind::answer: _write(socket, fault.status, fault.body); return;
        case ServerFault::Kind::close: socket->abort(); return;
        case ServerFault::Kind::truncateBody:
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4096\r\n\r\n{\"applied\":[");
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
    }

    static void _write(QTcpSocket *socket, int status, const QByteArray &body)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
        head += "Content-Type: application/json; charset=utf-8\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        socket->write(head + body);
    }

    static QByteArray _json(const QJsonObject &object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    static bool _validChange(const QJsonValue &value)
    {
        const QJsonObject change = value.toObject();
        return value.isObject() && change.value(u"sync_id").isString() && change.value(u"due_at").isDouble()
               && change.value(u"created_at").isDouble() && change.value(u"updated_at").isDouble()
               && change.value(u"status").isString() && change.value(u"text").isString();
    }

    void _serve(QTcpSocket *socket, const ReceivedRequest &request)
    {
        if (request.method != "POST" || request.path != "/v1/sync") {
            _write(socket, 404, R"({"error":"not found"})");
            return;
        }
        const QByteArray authorization = request.headers.value("authorization");
        if (!authorization.startsWith("Bearer ")) {
            _write(socket, 401, R"({"error":"unauthorized"})");
            return;
        }
        const auto account = _accounts.find(QString::fromUtf8(authorization.mid(7)));
        if (account == _accounts.end()) {
            _write(socket, 401, R"({"error":"unlinked"})");
            return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        const QJsonObject body = document.object();
        if (!document.isObject() || !body.value(u"cursor").isDouble() || !body.value(u"changes").isArray()) {
            _write(socket, 400, R"({"error":"bad request"})");
            return;
        }
        const qint64 cursor = body.value(u"cursor").toInteger();

        QJsonArray applied, rejected;
        QSet<QString> appliedHere;
        for (const QJsonValue value : body.value(u"changes").toArray()) {
            const QString syncId = value.toObject().value(u"sync_id").toString();
            if (!_validChange(value)) {
                if (!syncId.isEmpty())
                    rejected.append(syncId);
                continue;
            }
            const QJsonObject change = value.toObject();
            const auto stored = account->items.constFind(syncId);
            // The stored version wins ties, as it does on every client.
            if (stored != account->items.cend()
                && change.value(u"updated_at").toInteger() <= stored->item.value(u"updated_at").toInteger()) {
                rejected.append(syncId);
                continue;
            }
            account->items[syncId] = {change, ++account->sequence};
            applied.append(syncId);
            appliedHere.insert(syncId);
        }

        // The changes after the client's cursor, oldest first, apart from
        // those this very request brought.
        QList<Stored> changed;
        for (const Stored &stored : std::as_const(account->items)) {
            if (stored.seq > cursor && !appliedHere.contains(stored.item.value(u"sync_id").toString()))
                changed.append(stored);
        }
        std::sort(changed.begin(), changed.end(), [](const Stored &a, const Stored &b) { return a.seq < b.seq; });
        QJsonArray items;
        for (const Stored &stored : changed) {
            QJsonObject item = stored.item;
            item.insert(QStringLiteral("seq"), stored.seq);
            items.append(item);
        }
        _write(socket, 200,
               _json({{QStringLiteral("applied"), applied},
                      {QStringLiteral("rejected"), rejected},
                      {QStringLiteral("items"), items},
                      {QStringLiteral("cursor"), account->sequence}}));
    }

    QTcpServer _server;
    QHash<QString, Account> _accounts;
    QList<ServerFault> _faults;
    QList<std::pair<QPointer<QTcpSocket>, ReceivedRequest>> _held;
    QList<ReceivedRequest> _requests;
};

} // namespace korvanta::testing
