#include "single_instance.h"

#include "desktop/private_directory.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtDebug>

#ifdef Q_OS_WIN
#include <windows.h>

#include <sddl.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// One line each. "activate" is what every earlier release sends and must
// keep meaning "show the window".
constexpr QByteArrayView activateRequest = "activate\n";
constexpr QByteArrayView quickAddRequest = "quick-add\n";
constexpr QByteArrayView stayHiddenRequest = "stay-hidden\n";
constexpr QByteArrayView activateAnswer = "shown\n";

QByteArrayView requestLine(SingleInstance::Request request)
{
    switch (request) {
    case SingleInstance::Request::show: return activateRequest;
    case SingleInstance::Request::quickAdd: return quickAddRequest;
    case SingleInstance::Request::stayHidden: return stayHiddenRequest;
    }
    return activateRequest;
}

#ifdef Q_OS_WIN
/// The security identifier of the user `process` runs as, as text; empty
/// when the system does not say.
QString processUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!process || !OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    QString user;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), Qt::Uninitialized);
    wchar_t *text = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        user = QString::fromWCharArray(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return user;
}

QString thisUser()
{
    return processUser(GetCurrentProcess());
}

/// The user of the process that serves the named pipe `socket` is connected
/// to; empty when the system does not say.
QString peerUser(const QLocalSocket &socket)
{
    ULONG serverPid = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &serverPid))
        return {};
    const HANDLE server = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverPid);
    const QString user = processUser(server);
    if (server)
        CloseHandle(server);
    return user;
}
#else
QString thisUser()
{
    return QString::number(::geteuid());
}

/// The user id of the process at the other end of `socket`; empty when the
/// system does not say.
QString peerUser(const QLocalSocket &socket)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return {};
    return QString::number(credentials.uid);
}
#endif

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : SingleInstance(std::move(socketPath), Limits{}, parent)
{}

SingleInstance::SingleInstance(QString socketPath, Limits limits, QObject *parent)
    : QObject(parent), _socketPath(std::move(socketPath)), _limits(limits)
{
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    _server.setMaxPendingConnections(_limits.maxConnections);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

QString SingleInstance::defaultSocketPath()
{
#ifdef Q_OS_WIN
    // A named pipe of this user's own name; Qt gives it an access list that
    // admits this user alone, and a start checks whose process serves it.
    const QString user = thisUser();
    if (user.isEmpty()) {
        qWarning().noquote() << "The user's identity is unknown; a second start will run beside this one";
        return {};
    }
    return QStringLiteral("korvanta-") + user;
#endif
    // Qt checks the runtime directory (the user's own, 0700) and makes one
    // under the temporary folder when the session has none.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        // Never a fixed name in the shared temporary folder: another user
        // could take it first and answer, or block, every start.
        const QString fallback = QDir(QDir::tempPath()).filePath(QStringLiteral("korvanta-%1").arg(thisUser()));
        if (const std::optional<QString> unfit = korvanta::ensurePrivateDirectory(fallback)) {
            qWarning().noquote() << "No private folder for the instance socket; a second start will run beside this "
                                    "one:"
                                 << *unfit;
            return {};
        }
        dir = fallback;
    }
    return QDir(dir).filePath(QStringLiteral("korvanta.instance"));
}

QString SingleInstance::lockPath() const
{
#ifdef Q_OS_WIN
    // A pipe's name is no path: the lock lives in the user's own temporary
    // folder, inside the profile.
    return QDir(QDir::tempPath()).filePath(_socketPath + QStringLiteral(".lock"));
#else
    return _socketPath + QStringLiteral(".lock");
#endif
}

bool SingleInstance::handOverOrListen(Request request)
{
    if (_socketPath.isEmpty())
        return false;
    const int lockWaitMs = int(_limits.handOver.count()) * 2;
    QLockFile lock(lockPath());
    lock.setStaleLockTime(lockWaitMs);
    if (!lock.tryLock(lockWaitMs))
        qWarning().noquote() << "Instance lock not taken; checking for a running copy anyway:" << lock.error();
    if (handOver(request))
        return true;
    listen();
    return false;
}

bool SingleInstance::handOver(Request request)
{
    QLocalSocket socket;
    socket.connectToServer(_socketPath);
    // Nobody listening is the usual first start.
    if (!socket.waitForConnected(int(_limits.handOver.count())))
        return false;

    const QString listener = peerUser(socket);
    const QString required = _requiredPeerUser.isEmpty() ? thisUser() : _requiredPeerUser;
    if (listener.isEmpty() || listener != required) {
        qWarning().noquote() << QStringLiteral("The instance socket %1 is held by user %2, not by this user; starting "
                                               "as the running copy")
                                    .arg(_socketPath)
                                    .arg(listener);
        return false;
    }

    const QByteArrayView line = requestLine(request);
    socket.write(line.data(), line.size());
    // Wait for the running copy's answer, so this start ends only when the
    // window is on its way forward. A copy that takes the connection but
    // never answers is not running as it should: this start carries on.
    const QDeadlineTimer deadline(_limits.handOver);
    while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    if (socket.canReadLine() && socket.readLine(_limits.maxRequestBytes) == activateAnswer)
        return true;
    qWarning().noquote() << QStringLiteral("The running copy at %1 did not answer within %2 ms; starting as the "
                                           "running copy")
                                .arg(_socketPath)
                                .arg(_limits.handOver.count());
    return false;
}

void SingleInstance::listen()
{
    // Nobody answered: a socket file left is from a copy that crashed, hangs
    // or is not ours; from now on later starts reach this one.
    QLocalServer::removeServer(_socketPath);
    if (!_server.listen(_socketPath))
        qWarning().noquote() << "Cannot listen for later starts at" << _socketPath << ":" << _server.errorString();
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        if (_connections >= _limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket *socket)
{
    ++_connections;
    connect(socket, &QObject::destroyed, this, [this] { --_connections; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };

    // A later start sends one short line at once; anything else only holds
    // memory or a connection.
    socket->setReadBufferSize(_limits.maxRequestBytes);
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setInterval(_limits.requestTime);
    connect(deadline, &QTimer::timeout, socket, drop);
    deadline->start();

    connect(socket, &QLocalSocket::readyRead, this, [this, socket, drop] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() >= _limits.maxRequestBytes)
                drop();
            return;
        }
        const QByteArray request = socket->readLine(_limits.maxRequestBytes + 1);
        for (const Request kind : {Request::show, Request::quickAdd, Request::stayHidden}) {
            if (request == requestLine(kind)) {
                emit activationRequested(kind);
                socket->write(activateAnswer.data(), activateAnswer.size());
                break;
            }
        }
        socket->disconnectFromServer();
    });
}
