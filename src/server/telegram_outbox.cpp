/*
 * Queues Bot API calls and posts them over HTTP, several chats at a time, repeating those that
 * fail for a passing reason. send() appends to `_queue`; _pump() moves each call that may go now
 * to _start(), and the reply's finished signal brings it to _finished(), which reports it, drops
 * it or puts it back through _retryLater(). `_busyChats` and `_inFlight` hold what is on the wire,
 * and `_heldUntil` delays the whole queue. _pump() runs again after a send, a finished reply or
 * the `_wake` timer.
 */
#include "server/telegram_outbox.h"

#include "server/server_log.h"

#include <QJsonDocument>
#include <QNetworkReply>

#include <algorithm>

namespace korvanta::server {

namespace {

/// Chats served at once; the Bot API takes about 30 messages a second.
constexpr qsizetype maxInFlight = 8;
constexpr qint64 longestBackoffMs = 60'000;
// Ends a call whose connection stalls, which would otherwise keep its chat busy and its place in
// `_inFlight`.
constexpr int callTimeoutMs = 30'000;

} // namespace

TelegramOutbox::TelegramOutbox(std::function<QUrl(const QString &)> methodUrl, int backoffMs, QObject *parent)
    : QObject(parent), _methodUrl(std::move(methodUrl)), _backoffMs(std::max(1, backoffMs))
{
    _clock.start();
    _wake.setSingleShot(true);
    connect(&_wake, &QTimer::timeout, this, &TelegramOutbox::_pump);
}

TelegramOutbox::~TelegramOutbox()
{
    abandon();
}

void TelegramOutbox::send(const QString &method, const QJsonObject &arguments, Done done)
{
    // A missing or non-numeric `chat_id` gives 0, so such a call is not ordered behind others.
    _queue.append({.method = method,
                   .arguments = arguments,
                   .done = std::move(done),
                   .chat = arguments.value(u"chat_id").toInteger()});
    _pump();
}

bool TelegramOutbox::isIdle() const
{
    return _queue.isEmpty() && _inFlight.isEmpty();
}

void TelegramOutbox::abandon()
{
    _wake.stop();
    _queue.clear();
    _busyChats.clear();
    // The list is emptied first and each reply disconnected before abort(), which emits finished
    // at once: _finished() would otherwise queue the call again.
    const QList<QNetworkReply *> replies = std::exchange(_inFlight, {});
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

int TelegramOutbox::_backoffFor(int failures) const
{
    // With a backoff of 1000 ms, failures 1, 2 and 3 wait 1000, 2000 and 4000 ms, and the seventh
    // is cut from 64000 to 60000. The limit on the shift keeps the value in range; a backoff above
    // a minute is its own cap.
    const qint64 wait = qint64(_backoffMs) << std::clamp(failures - 1, 0, 16);
    return int(std::min(wait, std::max<qint64>(longestBackoffMs, _backoffMs)));
}

void TelegramOutbox::_pump()
{
    const qint64 now = _clock.elapsed();
    // A chat is blocked behind its first call that cannot go out yet.
    QSet<qint64> blocked = _busyChats;
    qint64 nextWake = -1;
    // `i` moves on only past a call that stays, since takeAt() brings the next one to the same
    // index.
    for (qsizetype i = 0; i < _queue.size();) {
        const Call &call = _queue.at(i);
        if (call.chat != 0 && blocked.contains(call.chat)) {
            ++i;
            continue;
        }
        const qint64 readyAt = std::max(call.notBefore, _heldUntil);
        // A call held back only by the full `_inFlight` sets no wake time, because the next
        // finished reply pumps again.
        if (readyAt > now || _inFlight.size() >= maxInFlight) {
            if (readyAt > now)
                nextWake = nextWake < 0 ? readyAt : std::min(nextWake, readyAt);
            if (call.chat != 0)
                blocked.insert(call.chat);
            ++i;
            continue;
        }
        // Taken out by value: `call` refers into the queue and is not valid after this.
        Call next = _queue.takeAt(i);
        if (next.chat != 0) {
            _busyChats.insert(next.chat);
            blocked.insert(next.chat);
        }
        _start(std::move(next));
    }
    if (nextWake >= 0)
        _wake.start(int(std::max<qint64>(1, nextWake - now)));
}

void TelegramOutbox::_start(Call call)
{
    QNetworkRequest request(_methodUrl(call.method));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(callTimeoutMs);
    QNetworkReply *reply = _network.post(request, QJsonDocument(call.arguments).toJson(QJsonDocument::Compact));
    _inFlight.append(reply);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, call = std::move(call)]() mutable { _finished(reply, std::move(call)); });
}

void TelegramOutbox::_finished(QNetworkReply *reply, Call call)
{
    reply->deleteLater();
    _inFlight.removeOne(reply);
    // Freed before _pump() below, or the chat's next call would stay blocked.
    if (call.chat != 0)
        _busyChats.remove(call.chat);
    // Without an HTTP response the attribute is empty and reads as 0, which is retried below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();

    if (status == 200 && answer.value(u"ok").toBool()) {
        if (call.done)
            call.done(true);
    } else if (status == 429 || status >= 500 || status == 0) {
        // The error string names the URL, which holds the token: only the
        // method and the status are logged.
        ++call.failures;
        qint64 wait = _backoffFor(call.failures);
        if (status == 429) {
            const qint64 retryAfter = std::clamp<qint64>(
                answer.value(u"parameters").toObject().value(u"retry_after").toInteger(), 0, longestRetryAfterSeconds);
            // A `retry_after` of 5 waits 5000 ms; a missing one counts as 0 and leaves the plain
            // backoff.
            wait = std::max<qint64>(_backoffMs, retryAfter * 1000);
            _heldUntil = std::max(_heldUntil, _clock.elapsed() + wait);
        }
        writeLogLine({{"event", QStringLiteral("telegram-call-failed")},
                      {"method", call.method},
                      {"status", QString::number(status)},
                      {"retry-ms", QString::number(wait)}});
        _retryLater(std::move(call), wait);
    } else {
        writeLogLine({{"event", QStringLiteral("telegram-call-refused")},
                      {"method", call.method},
                      {"status", QString::number(status)}});
        if (call.done)
            call.done(false);
    }
    _pump();
    // Checked last, since `done` may have queued more calls.
    if (isIdle())
        emit idle();
}

void TelegramOutbox::_retryLater(Call call, qint64 waitMs)
{
    call.notBefore = _clock.elapsed() + waitMs;
    // First in line again, ahead of the later calls of its chat.
    _queue.prepend(std::move(call));
}

} // namespace korvanta::server
