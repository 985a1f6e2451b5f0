#include "fake_bot_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

namespace korvanta::testing {

namespace {

/// How long an empty getUpdates is held; the bot asks again at once.
constexpr int heldPollMs = 150;

} // namespace

FakeBotApi::FakeBotApi()
{
    _started.start();
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                _buffers.remove(socket);
                _held.removeIf([socket](const auto &held) { return held.first == socket; });
                socket->deleteLater();
            });
        }
    });
}

FakeBotApi::~FakeBotApi()
{
    // Sockets still open close as they are deleted, and their disconnected
    // handlers must not reach members already gone.
    const auto sockets = _server.findChildren<QTcpSocket *>() + findChildren<QTcpSocket *>();
    // Accepted sockets are children of _server, which is why the search covers it too.
    for (QTcpSocket *socket : sockets)
        socket->disconnect(this);
}

QString FakeBotApi::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

qint64 FakeBotApi::push(QJsonObject update)
{
    // The first push gets 1000 and the second 1001; a poll with offset 1001 then confirms the
    // first and still receives the second.
    const qint64 id = _nextId++;
    update.insert(QStringLiteral("update_id"), id);
    _queue.append(update);
    _flushPolls();
    return id;
}

void FakeBotApi::pushWithId(QJsonObject update, qint64 id)
{
    update.insert(QStringLiteral("update_id"), id);
    _queue.append(update);
    _flushPolls();
}

void FakeBotApi::pushRaw(const QJsonValue &item)
{
    _queue.append(item);
    _flushPolls();
}

void FakeBotApi::failNextPoll(int status, const QByteArray &body)
{
    // A poll held open fails at once, so the failure comes before anything
    // queued after this call.
    if (!_held.isEmpty()) {
        // Taking the poll out of _held also keeps its timer from answering it a second time.
        _answer(_held.takeFirst().first, status, body);
        return;
    }
    _failures.append({status, body});
}

void FakeBotApi::failNextCall(const QString &method, int status, const QByteArray &body)
{
    _callFailures[method].append({status, body});
}

void FakeBotApi::holdNextCall(const QString &method)
{
    _holdMethods.insert(method);
}

void FakeBotApi::releaseHeld()
{
    for (const QPointer<QTcpSocket> &socket : std::exchange(_heldCalls, {})) {
        if (socket)
            _answer(socket, 200, R"({"ok":true,"result":{"message_id":)" + QByteArray::number(++_nextMessageId) + "}}");
    }
}

QList<BotCall> FakeBotApi::calls(const QString &method) const
{
    QList<BotCall> matching;
    for (const BotCall &call : _calls) {
        if (call.method == method)
            matching.append(call);
    }
    return matching;
}

bool FakeBotApi::waitFor(const std::function<bool(const BotCall &)> &match)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30'000) {
        // The whole record is searched on each round, so a call made before waitFor began also
        // counts.
        for (const BotCall &call : std::as_const(_calls)) {
            if (match(call))
                return true;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return false;
}

bool FakeBotApi::waitForMessage(const QString &text)
{
    return waitFor([&text](const BotCall &call) {
        return call.method == u"sendMessage" && call.arguments.value(u"text").toString().contains(text);
    });
}

void FakeBotApi::_read(QTcpSocket *socket)
{
    // A request can arrive in pieces; what is incomplete stays here for the next readyRead.
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    // One read can also bring several requests; the loop takes them in order until the rest is
    // incomplete.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        // A request without a Content-Length header is taken to have no body.
        qint64 length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        // The 4 is the length of the \r\n\r\n after the head: with headEnd 100 and Content-Length
        // 20, the request is whole at 124 bytes.
        if (buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        _handle(socket, requestLine.value(1), body);
    }
}

void FakeBotApi::_handle(QTcpSocket *socket, const QByteArray &path, const QByteArray &body)
{
    const QByteArray prefix = "/bot" + token().toUtf8() + '/';
    if (!path.startsWith(prefix)) {
        _answer(socket, 401, R"({"ok":false,"error_code":401,"description":"Unauthorized"})");
        return;
    }
    const QString method = QString::fromUtf8(path.mid(prefix.size()));
    const QJsonObject arguments = QJsonDocument::fromJson(body).object();
    _calls.append({method, arguments, _started.elapsed()});
    if (method == u"getUpdates") {
        if (!_failures.isEmpty()) {
            const auto [status, answer] = _failures.takeFirst();
            _answer(socket, status, answer);
            return;
        }
        _held.append({socket, arguments.value(u"offset").toInteger()});
        QTimer::singleShot(heldPollMs, socket, [this, socket] {
            for (qsizetype i = 0; i < _held.size(); ++i) {
                if (_held.at(i).first == socket) {
                    _held.removeAt(i);
                    _answer(socket, 200, R"({"ok":true,"result":[]})");
                    return;
                }
            }
        });
        _flushPolls();
        return;
    }
    if (_holdMethods.remove(method)) {
        _heldCalls.append(socket);
        return;
    }
    if (method == u"sendMessage" || method == u"editMessageText") {
        bool fits = arguments.value(u"text").toString().size() <= 4096;
        const QJsonArray rows = arguments.value(u"reply_markup").toObject().value(u"inline_keyboard").toArray();
        for (const QJsonValue &row : rows) {
            for (const QJsonValue &button : row.toArray())
                fits = fits && button.toObject().value(u"callback_data").toString().toUtf8().size() <= 64;
        }
        if (!fits) {
            _answer(socket, 400, R"({"ok":false,"error_code":400,"description":"Bad Request: too long"})");
            return;
        }
    }
    if (!_callFailures.value(method).isEmpty()) {
        const auto [status, answer] = _callFailures[method].takeFirst();
        _answer(socket, status, answer);
        return;
    }
    QJsonObject result{{QStringLiteral("message_id"), ++_nextMessageId}};
    const QJsonValue answer =
        method == u"sendMessage" || method == u"editMessageText" ? QJsonValue(result) : QJsonValue(true);
    _answer(socket, 200,
            QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("result"), answer}})
                .toJson(QJsonDocument::Compact));
}

void FakeBotApi::_flushPolls()
{
    // The index moves on only past a poll that stays held; removeAt brings the next poll to the
    // same index.
    for (qsizetype i = 0; i < _held.size();) {
        const auto [socket, offset] = _held.at(i);
        // Confirmed updates are gone for good, as the real API forgets them.
        QJsonArray pending;
        for (const QJsonValue &item : std::as_const(_queue)) {
            const QJsonValue id = item.toObject().value(u"update_id");
            // With offset 1002, ids 1000 and 1001 are dropped and 1002 stays. An item without a
            // numeric update_id cannot be confirmed and stays until it is sent.
            if (!id.isDouble() || id.toInteger() >= offset)
                pending.append(item);
        }
        _queue = pending;
        if (_queue.isEmpty()) {
            ++i;
            continue;
        }
        _held.removeAt(i);
        // Raw items without an id go out once.
        QJsonArray keep;
        for (const QJsonValue &item : std::as_const(_queue)) {
            if (item.toObject().value(u"update_id").isDouble())
                keep.append(item);
        }
        _answer(socket, 200,
                QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("result"), _queue}})
                    .toJson(QJsonDocument::Compact));
        // Updates with an id stay queued after being sent, so a poll that repeats the old offset
        // gets them again.
        _queue = keep;
    }
}

void FakeBotApi::_answer(QTcpSocket *socket, int status, const QByteArray &body)
{
    // The connection stays open for further requests, so Content-Length is what tells the client
    // where the body ends.
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

} // namespace korvanta::testing
