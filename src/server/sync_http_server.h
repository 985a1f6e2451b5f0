#pragma once

#include "server/sync_store.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QTcpSocket;

namespace korvanta::server {

struct SyncServerOptions
{
    /// Link any key the program generates ("kvt_…") to `defaultAccount` the
    /// first time it is seen: for a single-user home server.
    bool linkOnFirstUse = false;
    QString defaultAccount = QStringLiteral("default");
    /// How long a shutdown waits for the exchanges in flight.
    std::chrono::milliseconds drainLimit{10'000};
};

/// The HTTP front of the sync service.
///
/// - `POST <any base>/sync` (so "/v1/sync", "/sync" and "/sync/v1/sync" all
///   work): one exchange for the account of the Bearer key. An unknown key
///   gets 401 with "unlinked"; a body that breaks the rules gets 400 or 413
///   with a one-line reason and nothing is stored; a failing database gets
///   503.
/// - `GET <any base>/healthz`: 200 while the database answers, else 503.
///
/// Every request is one `key=value` log line (method, route, status, key
/// digest prefix, counts, duration), never a key or a reminder's text.
/// Requests are served one at a time on the main loop; several processes
/// share a PostgreSQL database to serve more.
class SyncHttpServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    SyncHttpServer(SyncStore &store, SyncServerOptions options, QObject *parent = nullptr);
    ~SyncHttpServer() override;

    /// Listens on `address`:`port` (0 picks a free port); returns the port.
    /// Throws std::runtime_error when the address cannot be bound.
    quint16 listenOn(const QHostAddress &address, quint16 port);

    /// Stops accepting connections, closes the idle ones, lets every request
    /// already arriving finish and be answered, then emits `drained` — at
    /// the latest after the drain limit.
    void drain();

signals:
    void drained();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Answer;
    Answer _answer(const QHttpServerRequest &request);
    Answer _exchange(const QHttpServerRequest &request);
    void _track(QTcpSocket *socket);
    void _checkDrained();

    SyncStore &_store;
    SyncServerOptions _options;
    /// Open connections: true while a request is arriving on one.
    QHash<QTcpSocket *, bool> _busy;
    bool _draining = false;
    QTimer _drainLimit;
};

} // namespace korvanta::server
