#pragma once

#include "server/database_location.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_set>

struct MHD_Daemon;
struct MHD_Connection;

namespace korvanta::server {

class SocketDeadlines;
class StorageHealth;
class StoreWorkers;
class SyncStore;

struct SyncServerOptions
{
    /// Link any key the program generates ("kvt_…") to `defaultAccount` the
    /// first time it is seen: for a single-user server on loopback.
    bool linkOnFirstUse = false;
    QString defaultAccount = QStringLiteral("default");
    /// How long a shutdown waits for the exchanges in flight.
    std::chrono::milliseconds drainLimit{10'000};
    /// Threads that run the storage work, each on its own database
    /// connection; and threads that read and answer HTTP. Two storage
    /// threads keep one writing while another reads: SQLite lets one writer
    /// in at a time, and several processes on one machine share its cores
    /// and the database's.
    int storeThreads = 2;
    int httpThreads = 2;
    /// Open connections at most, and from one address at most (0: no limit
    /// per address). Further connections are refused at once.
    unsigned maxConnections = 1000;
    unsigned connectionsPerAddress = 0;
    /// A connection must send a request's headers within `headerTimeout` of
    /// opening or of its previous answer, and have the request read and
    /// answered within `requestTimeout` of its headers; else it is closed.
    std::chrono::milliseconds headerTimeout{10'000};
    std::chrono::milliseconds requestTimeout{30'000};
    /// How often the storage is probed for `/healthz`.
    std::chrono::milliseconds healthPeriod{1'000};
};

/// The HTTP front of the sync service, on GNU libmicrohttpd.
///
/// - `POST <any base>/sync` (so "/v1/sync", "/sync" and "/sync/v1/sync" all
///   work): one exchange for the account of the Bearer key. The key and the
///   declared length are checked before the body is read: a request without
///   a key gets 401 with "unlinked", and so does an unknown key; a declared
///   body over 4 MiB gets 413, and a body streamed past 4 MiB is cut off with
///   413. A body that breaks the rules gets 400 or 413 with a one-line
///   reason and nothing is stored; a failing database gets 503.
/// - `GET <any base>/healthz`: "ok", or 503 with what is wrong with the
///   storage (not answering, a full disk), answered at once from what this
///   process knows, whatever the database does.
///
/// A poll on SQLite that changes nothing (no changes, the cursor at the
/// account's feed position) is answered by the HTTP thread itself on a
/// read-only connection of its own: one statement, no trip to a storage
/// thread. Everything else, and such a poll whenever that connection fails
/// or must wait, goes to the storage threads.
///
/// Every answered request is one `key=value` log line (method, route,
/// status, key digest prefix, counts, duration), never a key or a reminder's
/// text. A connection's memory is capped (the request line and headers must
/// fit in 32 KiB, with at most 100 header fields), slow or idle connections
/// are closed, and the open connections are capped in all and per address.
/// The listening socket may be shared with other processes (SO_REUSEPORT);
/// answers go out in one write without delay (TCP_NODELAY).
class SyncHttpServer : public QObject
{
    Q_OBJECT

public:
    SyncHttpServer(DatabaseLocation location, SyncServerOptions options, QObject *parent = nullptr);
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

private:
    struct Answer;
    struct Connection;
    struct Request;

    friend struct HttpCallbacks;

    int _handle(MHD_Connection *connection, Request &request, const char *url, const char *method, const char *upload,
                size_t *uploadSize);
    /// Answers a poll that changes nothing on this HTTP thread, from a
    /// read-only connection of the thread's own; false (with what was
    /// learnt kept in `request`) when a storage thread must answer.
    bool _answerPoll(Request &request);
    /// Runs `work` on a storage thread and answers when it is done.
    int _handOver(MHD_Connection *connection, Request &request, void (SyncHttpServer::*work)(SyncStore &, Request &));
    void _checkKey(SyncStore &store, Request &request);
    void _exchange(SyncStore &store, Request &request);
    /// Logs and reports a failing storage call; the 503 to answer with.
    Answer _storageFailure(const QString &reason);
    /// Answers now, or once the body is read when one is on its way.
    int _refuse(MHD_Connection *connection, Request &request, const Answer &answer);
    int _respond(MHD_Connection *connection, Request &request, const Answer &answer);
    void _log(const Request &request, const Answer &answer);
    void _checkDrained();

    DatabaseLocation _location;
    SyncServerOptions _options;
    std::unique_ptr<SocketDeadlines> _deadlines;
    std::unique_ptr<StorageHealth> _health;
    std::unique_ptr<StoreWorkers> _workers;
    MHD_Daemon *_daemon = nullptr;
    /// Until then, the library's messages say why it could not start.
    std::atomic<bool> _serving = false;
    QString _startError;

    std::mutex _mutex;
    /// Open connections; guarded by _mutex, as is everything in them.
    std::unordered_set<Connection *> _connections;
    bool _draining = false;
    QTimer _drainLimit;
};

} // namespace korvanta::server
