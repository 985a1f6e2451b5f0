#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <chrono>
#include <optional>

namespace korvanta::testing {

/// What the loopback server answers on one path. By default a 200 with the
/// body and its true length; each field bends one rule.
struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// The declared length when it should differ from the body's.
    std::optional<qint64> contentLength;
    /// No length at all: the body ends when the connection closes.
    bool omitContentLength = false;
    /// Sends the body in this many equal pieces with `pieceDelay` between.
    int pieces = 1;
    std::chrono::milliseconds pieceDelay{0};
    /// Delay before the status line.
    std::chrono::milliseconds headerDelay{0};
    /// After this many body bytes, goes silent and keeps the connection open.
    std::optional<qint64> stallAfter;
};

/// A tiny HTTP/1.1 server on 127.0.0.1 for the tests: one response per path,
/// one request per connection, every request line recorded.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    LoopbackHttpServer();

    QString baseUrl() const;
    void setRoute(const QByteArray &path, HttpResponse response);
    /// Request heads in arrival order.
    const QList<QByteArray> &requests() const { return _requests; }
    int hits(const QByteArray &path) const;

private:
    void _serve(QTcpSocket *socket, const HttpResponse &response);
    void _sendPiece(QTcpSocket *socket, const HttpResponse &response, qint64 offset, qint64 pieceSize);

    QTcpServer _server;
    QHash<QByteArray, HttpResponse> _routes;
    QList<QByteArray> _requests;
};

/// A 302 to `location`.
HttpResponse redirectTo(const QByteArray &location);

} // namespace korvanta::testing
