/*
 * Serves canned HTTP responses from the test's own event loop, so a client sees nothing until that
 * loop runs. A connection's bytes are gathered until the request head is complete, the head is
 * recorded, and its path selects the stored response or a 404. `_serve` then writes the response
 * head after its delay, and `_sendPiece` sends the body, re-arming a timer until the body ends or
 * stalls. The timers hold copies of the response, so changing a route does not affect an answer
 * already under way.
 */
#include "loopback_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace korvanta::testing {

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free port, which `baseUrl()` then reports.
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                // The head was already complete and its answer started, so later bytes must not
                // trigger a second one.
                if (buffer->contains("\r\n\r\n"))
                    return;
                *buffer += socket->readAll();
                if (!buffer->contains("\r\n\r\n"))
                    return;
                const QByteArray head = buffer->left(buffer->indexOf("\r\n\r\n"));
                _requests.append(head);
                const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
                const QByteArray path = requestLine.value(1);
                HttpResponse notFound;
                notFound.status = 404;
                notFound.body = "not found";
                _serve(socket, _routes.value(path, notFound));
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

void LoopbackHttpServer::setRoute(const QByteArray &path, HttpResponse response)
{
    _routes.insert(path, std::move(response));
}

int LoopbackHttpServer::hits(const QByteArray &path) const
{
    int count = 0;
    // The space after the path keeps "/a" from counting a request for "/ab"; only GET requests
    // count.
    for (const QByteArray &head : _requests)
        count += head.startsWith("GET " + path + " ") ? 1 : 0;
    return count;
}

void LoopbackHttpServer::_serve(QTcpSocket *socket, const HttpResponse &response)
{
    // The client may disconnect during the delay, which deletes the socket; the guard is then null
    // and the timer does nothing.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(response.headerDelay, this, [this, guard, response] {
        if (!guard)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        if (!response.omitContentLength)
            head +=
                "Content-Length: " + QByteArray::number(response.contentLength.value_or(response.body.size())) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        guard->write(head + "\r\n");
        // Rounds up so that no extra piece is needed: 10 bytes in 3 pieces give (10 + 2) / 3 = 4,
        // sent as 4, 4 and 2. The minimum of 1 covers an empty body.
        const qint64 pieceSize = std::max<qint64>(1, (response.body.size() + response.pieces - 1) / response.pieces);
        _sendPiece(guard, response, 0, pieceSize);
    });
}

void LoopbackHttpServer::_sendPiece(QTcpSocket *socket, const HttpResponse &response, qint64 offset, qint64 pieceSize)
{
    qint64 end = std::min<qint64>(response.body.size(), offset + pieceSize);
    // Cuts the piece at the stall point. With 10 bytes, pieces of 4 and a stall after 6, the
    // second piece ends at 6 instead of 8 and nothing follows.
    if (response.stallAfter && end > *response.stallAfter)
        end = std::max(offset, *response.stallAfter);
    socket->write(response.body.mid(offset, end - offset));
    socket->flush();
    if (response.stallAfter && end >= *response.stallAfter && end < response.body.size())
        return; // silent from here on; the connection stays open
    if (end >= response.body.size()) {
        socket->disconnectFromHost();
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(response.pieceDelay, this, [this, guard, response, end, pieceSize] {
        if (guard)
            _sendPiece(guard, response, end, pieceSize);
    });
}

HttpResponse redirectTo(const QByteArray &location)
{
    HttpResponse response;
    response.status = 302;
    response.headers = {{"Location", location}};
    return response;
}

} // namespace korvanta::testing
