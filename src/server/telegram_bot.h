#pragma once

#include "models/clock.h"
#include "models/enums.h"
#include "server/sync_store.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace korvanta::server {

struct TelegramBotOptions
{
    /// The Bot API's base, without the "/bot<token>" part.
    QUrl apiBase = QUrl(QStringLiteral("https://api.telegram.org"));
    /// Only ever put into request URLs; never logged, never in an error.
    QString token;
    /// The long poll's wait, in seconds.
    int pollTimeoutSeconds = 50;
    /// The wait after a failed call before the same offset is asked again.
    int backoffMs = 5'000;
    /// How often due reminders are looked for.
    int dueCheckMs = 15'000;
    Clock clock = systemClock();
};

/// The Telegram chat bot over the server's storage: it long-polls updates
/// from the stored offset, links keys sent with "/sync", turns other
/// messages into reminders of the sender's account, and sends each due
/// reminder of a linked account once with Done / +10 min / +1 hour buttons.
///
/// The offset is stored after each update is handled, so a restart neither
/// loses nor repeats one. A Bot API failure (HTTP error, 429, unreadable
/// answer) waits `backoffMs` and asks again from the same offset. An update
/// the bot cannot read is skipped with a log line.
class TelegramBot : public QObject
{
    Q_OBJECT

public:
    TelegramBot(SyncStore &store, TelegramBotOptions options, QObject *parent = nullptr);

    /// Starts polling and the due check.
    void start();
    /// Stops both; calls under way are dropped.
    void stop();

    /// Reads a token file: its first line, trimmed. Throws std::runtime_error
    /// (without the file's content) when it cannot be read, is empty, or may
    /// be read by group or others.
    static QString readTokenFile(const QString &path);

    /// Whether a link may be kept as a reminder's origin link.
    static bool isAllowedOriginUrl(const QString &url);

    /// Sends every due reminder not yet sent (also run by the timer).
    void sendDueReminders();

signals:
    /// One getUpdates answer was handled (for tests and the log).
    void pollHandled();

private:
    void _poll();
    void _handleUpdates(const QByteArray &body, int status);
    void _handleUpdate(const QJsonObject &update);
    void _handleMessage(const QJsonObject &message);
    void _handleGroupMessage(const QJsonObject &message, AppLang lang, const QString &text);
    void _handleCommand(const QJsonObject &message, const QString &command, const QString &argument);
    void _handleCallback(const QJsonObject &callback);
    void _createReminder(qint64 userId, const ChatUser &user, const QString &text, const std::optional<QString> &origin,
                         const std::optional<QString> &originUrl, qint64 dueAt);
    /// Calls a Bot API method; `onRefused` runs when the API plainly did not
    /// take the call (no connection, 429, a server error), not when the
    /// answer merely got lost.
    void _call(const QString &method, const QJsonObject &arguments, std::function<void()> onRefused = {});
    void _sendMessage(qint64 chatId, const QString &text, const QJsonObject &markup = {},
                      std::function<void()> onRefused = {});
    QUrl _methodUrl(const QString &method) const;

    SyncStore &_store;
    TelegramBotOptions _options;
    QNetworkAccessManager _network;
    QTimer _dueTimer;
    QTimer _retryTimer;
    QNetworkReply *_pollReply = nullptr;
    bool _running = false;
};

} // namespace korvanta::server
