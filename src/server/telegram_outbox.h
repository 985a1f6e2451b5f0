#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace korvanta::server {

/// Every Bot API call of the bot that must arrive: due messages, answers,
/// confirmations, edits, deletions. A call is sent until the API takes it:
///
/// - a 429 holds every call for its `retry_after` (at least `backoffMs`);
/// - a server error, a refused or lost connection, or an answer that never
///   came sends the same call again after a wait that doubles from
///   `backoffMs` up to a minute;
/// - a refusal for good (any other 4xx: a chat that blocked the bot, a
///   message already gone) is logged and the call dropped.
///
/// Calls naming one `chat_id` go out one at a time in the order they were
/// queued, so a chat reads its answers in order; a few chats are served at
/// once. The token is only ever put into request URLs; a log line names the
/// method and the status, never the URL.
class TelegramOutbox : public QObject
{
    Q_OBJECT

public:
    /// Told once per call: true when the API took it, false when it refused
    /// it for good. Not called for a call still queued when the outbox is
    /// dropped.
    using Done = std::function<void(bool taken)>;

    /// `methodUrl` makes the URL of a method.
    TelegramOutbox(std::function<QUrl(const QString &method)> methodUrl, int backoffMs, QObject *parent = nullptr);
    ~TelegramOutbox() override;

    /// Queues one call.
    void send(const QString &method, const QJsonObject &arguments, Done done = {});

    /// Whether nothing is queued or in flight.
    bool isIdle() const;
    /// Drops every call still queued or in flight, unanswered.
    void abandon();

    /// The longest wait a 429 may impose, in seconds.
    static constexpr qint64 longestRetryAfterSeconds = 3'600;

signals:
    /// The last queued call was answered.
    void idle();

private:
    struct Call
    {
        QString method;
        QJsonObject arguments;
        Done done;
        /// The chat it is ordered in; 0 for calls of no chat.
        qint64 chat = 0;
        int failures = 0;
        /// Not sent before this moment of `_clock`.
        qint64 notBefore = 0;
    };

    void _pump();
    void _start(Call call);
    void _finished(QNetworkReply *reply, Call call);
    void _retryLater(Call call, qint64 waitMs);
    int _backoffFor(int failures) const;

    std::function<QUrl(const QString &)> _methodUrl;
    int _backoffMs;
    QNetworkAccessManager _network;
    QList<Call> _queue;
    QSet<qint64> _busyChats;
    QList<QNetworkReply *> _inFlight;
    QTimer _wake;
    QElapsedTimer _clock;
    /// No call goes out before this moment (a 429's `retry_after`).
    qint64 _heldUntil = 0;
};

} // namespace korvanta::server
