#pragma once

#include "desktop/launch_options.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

class QLocalSocket;

/// One running Korvanta per user. Two running copies would mean two tray
/// icons and two schedulers firing the same reminders from one store, so a
/// second start hands over to the first — which brings its window forward —
/// and leaves.
///
/// The copies meet at a local socket in a folder only the user can reach; a
/// lock file beside it makes the check and the listening one step, so two
/// starts at the same moment cannot both win. A start hands over only to a
/// copy of the same user (the listener's credentials are checked) that
/// answers; otherwise it says why and runs as the running copy itself.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        /// How long a start waits to reach the running copy, and then for
        /// its answer, before it runs on its own.
        std::chrono::milliseconds handOver{3000};
        /// A later start that has not sent its request line within this
        /// time is dropped.
        std::chrono::milliseconds requestTime{2000};
        /// The longest request line, newline included; longer ones are
        /// dropped unread.
        qint64 maxRequestBytes = 64;
        /// Connections served at once; further ones are closed at once.
        int maxConnections = 8;
    };

    /// `socketPath` is where the running copy listens; its lock file is the
    /// same path with ".lock" appended. An empty path turns the check off
    /// (no private folder was found for it).
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    SingleInstance(QString socketPath, Limits limits, QObject *parent = nullptr);

    /// What a later start asks of the running copy (see LaunchRequest).
    enum class Request {
        show = int(korvanta::LaunchRequest::show),
        quickAdd = int(korvanta::LaunchRequest::quickAdd),
        stayHidden = int(korvanta::LaunchRequest::stayHidden),
    };
    Q_ENUM(Request)

    /// "korvanta.instance" in the user's runtime directory, or else in the
    /// private folder "korvanta-<user id>" of the temporary directory
    /// (created readable by the user only; one that is a symbolic link,
    /// another user's or open to others is refused). On Windows the named
    /// pipe "korvanta-<the user's security id>". Empty, with the reason
    /// logged, when neither can be used.
    static QString defaultSocketPath();

    /// Either hands `request` to the running copy and returns true (this
    /// copy should exit with status 0), or starts listening as the running
    /// copy and returns false. Nothing listening is the usual first
    /// start; a listener of another user, or one that does not answer
    /// within the hand-over limit, is reported and replaced. When listening
    /// fails the program still runs; the reason is logged.
    bool handOverOrListen(Request request = Request::show);

    /// The user a running copy must run as for a later start to hand over
    /// to it: by default this process's own. Naming another user plays a
    /// copy of a different user, which a machine with one user cannot run.
    void setRequiredPeerUser(QString user) { _requiredPeerUser = std::move(user); }

    /// Connections being served now (for tests of the limits).
    int connectionCount() const { return _connections; }

signals:
    /// A later start asked something of this copy.
    void activationRequested(SingleInstance::Request request);

private:
    /// Where the lock file lives: beside the socket, or on Windows, where the
    /// pipe's name is no path, in the user's temporary folder.
    QString lockPath() const;
    bool handOver(Request request);
    void listen();
    void answer();
    void serve(QLocalSocket *socket);

    QString _socketPath;
    Limits _limits;
    QString _requiredPeerUser;
    // Before the server: its connections count themselves out as they go.
    int _connections = 0;
    QLocalServer _server;
};
