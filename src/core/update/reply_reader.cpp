#include "update/reply_reader.h"

#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>

namespace korvanta {

namespace {

/// Suspends until `reply` emits one of the signals that can change what
/// `ready` sees, or until the time-out; resumes with false on time-out.
class ReplySignal
{
public:
    ReplySignal(QNetworkReply *reply, std::chrono::milliseconds timeout, std::function<bool()> ready)
        : _reply(reply), _timeout(timeout), _ready(std::move(ready))
    {}

    bool await_ready() const { return _ready(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        _awaiting = awaiting;
        const auto wake = [this](bool inTime) {
            if (_woken)
                return;
            _woken = true;
            _inTime = inTime;
            for (const QMetaObject::Connection &connection : _connections)
                QObject::disconnect(connection);
            _timer->stop();
            // Resume from the event loop, not from inside the emitting
            // object's signal: the coroutine may well delete that object.
            QTimer::singleShot(0, [awaiting = _awaiting] { awaiting.resume(); });
        };
        const auto onSignal = [this, wake] {
            if (_ready())
                wake(true);
        };
        _connections = {
            QObject::connect(_reply, &QNetworkReply::metaDataChanged, _reply, onSignal),
            QObject::connect(_reply, &QNetworkReply::readyRead, _reply, onSignal),
            QObject::connect(_reply, &QNetworkReply::finished, _reply, onSignal),
        };
        _timer = std::make_unique<QTimer>();
        _connections.append(QObject::connect(_timer.get(), &QTimer::timeout, _timer.get(), [wake] { wake(false); }));
        _timer->setSingleShot(true);
        _timer->start(_timeout);
    }

    bool await_resume() const { return _woken ? _inTime : true; }

private:
    QNetworkReply *_reply;
    std::chrono::milliseconds _timeout;
    std::function<bool()> _ready;
    std::coroutine_handle<> _awaiting;
    std::unique_ptr<QTimer> _timer;
    QList<QMetaObject::Connection> _connections;
    bool _woken = false;
    bool _inTime = true;
};

} // namespace

ReplyReader::ReplyReader(QNetworkReply *reply, qint64 pieceSize) : _reply(reply), _pieceSize(pieceSize)
{
    _reply->setReadBufferSize(pieceSize);
}

ReplyReader::Owner::~Owner()
{
    if (_reply) {
        _reply->abort();
        _reply->deleteLater();
    }
}

QNetworkReply *ReplyReader::_live() const
{
    if (!_reply)
        throw TransferError("the connection was closed");
    return _reply;
}

QCoro::Task<void> ReplyReader::waitForStart(std::chrono::milliseconds timeout)
{
    QNetworkReply *reply = _live();
    // The lambdas are named: GCC 12 destroys a lambda temporary written
    // inside a co_await expression one time too many.
    const auto started = [reply] {
        return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    };
    const bool inTime = co_await ReplySignal(reply, timeout, started);
    if (!inTime)
        throw TransferError("the server did not answer in time");
    _live();
}

int ReplyReader::status() const
{
    return _live()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QCoro::Task<std::optional<QByteArray>> ReplyReader::next(std::chrono::milliseconds timeout)
{
    QNetworkReply *reply = _live();
    const auto arrived = [reply] { return reply->bytesAvailable() > 0 || reply->isFinished(); };
    const bool inTime = co_await ReplySignal(reply, timeout, arrived);
    if (!inTime)
        throw TransferError("the transfer stalled");
    _live();
    if (_reply->bytesAvailable() > 0)
        co_return _reply->read(_pieceSize);
    if (_reply->error() != QNetworkReply::NoError)
        throw TransferError(_reply->errorString().toStdString());
    co_return std::nullopt;
}

} // namespace korvanta
