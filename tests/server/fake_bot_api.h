#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>

#include <functional>

namespace korvanta::testing {

/// One Bot API call the bot made.
struct BotCall
{
    QString method;
    QJsonObject arguments;
    /// When it came, in milliseconds since the stand-in started.
    qint64 atMs = 0;
};

/// A loopback stand-in of the Telegram Bot API. Updates wait in a queue
/// until a getUpdates with a higher offset confirms them, as the real API
/// keeps them; a getUpdates with nothing to hand out is held for a moment and
/// answered empty. Every call is recorded; the send methods answer with a
/// fresh message id. As the real API, a message text over 4 096 characters
/// or button data over 64 bytes is refused with 400.
class FakeBotApi : public QObject
{
    Q_OBJECT

public:
    FakeBotApi();
    ~FakeBotApi() override;

    /// The base URL to give the server (the token is only checked for).
    QString baseUrl() const;
    static QString token() { return QStringLiteral("123456:TEST-token-never-logged"); }

    /// Queues an update with the next id; returns the id.
    qint64 push(QJsonObject update);
    /// Queues an update with this id; later pushes go on after it.
    void pushWithId(QJsonObject update, qint64 id);
    /// Queues a raw item of the result array (no id bookkeeping).
    void pushRaw(const QJsonValue &item);
    /// The getUpdates held open now, else the next one, answers with this
    /// status and body instead.
    void failNextPoll(int status, const QByteArray &body);
    /// The next call of `method` (not getUpdates) answers with this status
    /// and body, as a busy or broken API would.
    void failNextCall(const QString &method, int status, const QByteArray &body);
    /// The next call of `method` gets no answer until releaseHeld().
    void holdNextCall(const QString &method);
    /// Answers the held calls as taken.
    void releaseHeld();

    const QList<BotCall> &calls() const { return _calls; }
    QList<BotCall> calls(const QString &method) const;
    /// Serves the event loop until a call matches; false after 30 s.
    bool waitFor(const std::function<bool(const BotCall &)> &match);
    /// A sendMessage whose text contains `text`.
    bool waitForMessage(const QString &text);

private:
    struct Connection;
    void _read(QTcpSocket *socket);
    void _handle(QTcpSocket *socket, const QByteArray &path, const QByteArray &body);
    void _answer(QTcpSocket *socket, int status, const QByteArray &body);
    void _flushPolls();

    QTcpServer _server;
    QList<BotCall> _calls;
    QJsonArray _queue;
    qint64 _nextId = 1000;
    QList<std::pair<int, QByteArray>> _failures;
    QHash<QString, QList<std::pair<int, QByteArray>>> _callFailures;
    QSet<QString> _holdMethods;
    QList<QPointer<QTcpSocket>> _heldCalls;
    QElapsedTimer _started;
    /// getUpdates held open, with their offset.
    QList<std::pair<QTcpSocket *, qint64>> _held;
    QHash<QTcpSocket *, QByteArray> _buffers;
    qint64 _nextMessageId = 5000;
};

} // namespace korvanta::testing
