#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QPointer>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace korvanta {

/// A network transfer that stopped, failed or stalled.
class TransferError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Reads one HTTP response piece by piece, with a limit on how long the
/// response may take to begin and on the gap between two pieces. The reply's
/// own buffer is capped at one piece, so a fast sender cannot make memory grow.
class ReplyReader
{
public:
    ReplyReader(QNetworkReply *reply, qint64 pieceSize);

    /// Waits until the status line and headers have arrived (or the reply
    /// ended). Throws TransferError when `timeout` passes first.
    QCoro::Task<void> waitForStart(std::chrono::milliseconds timeout);

    /// The HTTP status, 0 when there is none (connection failure).
    int status() const;

    /// The next piece of the body, at most the piece size; nothing when the
    /// body has ended. Throws TransferError when no data arrives within
    /// `timeout` or the transfer failed.
    QCoro::Task<std::optional<QByteArray>> next(std::chrono::milliseconds timeout);

    /// Owns a reply: aborts and releases it when the read is over, unless
    /// its manager has already deleted it.
    class Owner
    {
    public:
        explicit Owner(QNetworkReply *reply) : _reply(reply) {}
        ~Owner();
        Owner(const Owner &) = delete;
        Owner &operator=(const Owner &) = delete;
        QNetworkReply *get() const { return _reply; }

    private:
        QPointer<QNetworkReply> _reply;
    };

private:
    QNetworkReply *_live() const;

    QPointer<QNetworkReply> _reply;
    qint64 _pieceSize;
};

} // namespace korvanta
