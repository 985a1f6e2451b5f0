#include "single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtDebug>

namespace {
constexpr int handOverTimeoutMs = 3000;
constexpr QByteArrayView activateRequest = "activate\n";
constexpr QByteArrayView activateAnswer = "shown\n";
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), _socketPath(std::move(socketPath))
{
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

QString SingleInstance::defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("korvanta.instance"));
}

bool SingleInstance::handOverOrListen()
{
    QLockFile lock(_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(handOverTimeoutMs * 2);
    if (!lock.tryLock(handOverTimeoutMs * 2))
        qWarning().noquote() << "Instance lock not taken; checking for a running copy anyway:" << lock.error();
    if (handOver())
        return true;
    listen();
    return false;
}

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(_socketPath);
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    socket.write(activateRequest.data(), activateRequest.size());
    if (!socket.waitForBytesWritten(handOverTimeoutMs))
        return false;
    // Wait for the running copy's answer, so this start ends only when the
    // window is on its way forward.
    while (socket.bytesAvailable() < activateAnswer.size()) {
        if (!socket.waitForReadyRead(handOverTimeoutMs))
            break;
    }
    return true;
}

void SingleInstance::listen()
{
    // Nobody answered: a socket file left is from a copy that crashed.
    QLocalServer::removeServer(_socketPath);
    if (!_server.listen(_socketPath))
        qWarning().noquote() << "Cannot listen for later starts at" << _socketPath << ":" << _server.errorString();
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            if (request == activateRequest) {
                emit activationRequested();
                socket->write(activateAnswer.data(), activateAnswer.size());
            }
            socket->disconnectFromServer();
        });
    }
}
