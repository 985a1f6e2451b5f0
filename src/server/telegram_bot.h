#pragma once

#include "models/clock.h"
#include "models/enums.h"
#include "server/sync_store.h"
#include "server/telegram_outbox.h"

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
    /// The wait after a failed call before it is made again (doubling for
    /// the outgoing calls).
    int backoffMs = 5'000;
    /// How often due reminders are looked for.
    int dueCheckMs = 15'000;
    /// How long a stop waits for the calls still going out.
    int stopWaitMs = 5'000;
    Clock clock = systemClock();
};

/// The Telegram chat bot over the server's storage: it long-polls updates
/// from the stored offset, links keys sent with "/sync", turns other
/// messages into reminders of the sender's account, and sends each due
/// reminder of a linked account once with Done / +10 min / +1 hour buttons.
///
/// The offset is stored after each update is handled, so a restart neither
/// loses nor repeats one; it only grows and never passes the largest 64-bit
/// id. A getUpdates failure (HTTP error, 429, unreadable answer) waits
/// `backoffMs` (or the 429's `retry_after`) and asks again from the same
/// offset. An update the bot cannot read, or one the store refuses three
/// times while it answers otherwise, is skipped with a log line; while the
/// store does not answer at all, the same update is tried again.
///
/// Every outgoing call goes through one TelegramOutbox. A due message is
/// claimed in the store, sent, and confirmed once the API took it: a claim
/// a stop or a crash left unconfirmed is sent again by the next start, so a
/// due message arrives at least once, and once confirmed never again.
///
/// Only one process may run the bot over one database (TelegramBotLock).
class TelegramBot : public QObject
{
    Q_OBJECT

public:
    TelegramBot(SyncStore &store, TelegramBotOptions options, QObject *parent = nullptr);

    /// Starts polling and the due check, first releasing the due messages an
    /// earlier run left unconfirmed.
    void start();
    /// Stops polling and the due check; the calls still going out get
    /// `stopWaitMs` to finish, then `stopped` follows.
    void stop();

    /// Reads a token file: its first line, trimmed. Throws std::runtime_error
    /// (without the file's content) when it cannot be read, is empty, or may
    /// be read by group or others.
    static QString readTokenFile(const QString &path);

    /// Whether a link may be kept as a reminder's origin link.
    static bool isAllowedOriginUrl(const QString &url);

    /// Sends every due reminder not yet sent (also run by the timer).
    void sendDueReminders();

    /// The most characters of one message the Bot API takes.
    static constexpr qsizetype longestMessage = 4'096;
    /// The most bytes of a button's data the Bot API takes.
    static constexpr qsizetype longestButtonData = 64;

    /// `before` + `title` + `after`, the title cut with an ellipsis (never
    /// inside a surrogate pair) so that the whole stays within
    /// longestMessage.
    static QString fitMessage(const QString &before, const QString &title, const QString &after = {});

signals:
    /// One getUpdates answer was handled (for tests and the log).
    void pollHandled();
    /// A stop finished: nothing is going out any more.
    void stopped();

private:
    void _poll();
    void _handleUpdates(const QByteArray &body, int status);
    void _handleUpdate(const QJsonObject &update);
    void _handleMessage(const QJsonObject &message);
    void _handleGroupMessage(const QJsonObject &message, AppLang lang, const QString &text);
    void _handleCommand(const QJsonObject &message, const QString &command, const QString &argument);
    void _handleCallback(const QJsonObject &callback);
    /// Handles one update and moves the offset past it, or tells why not.
    bool _handleAndAcknowledge(const QJsonObject &update, qint64 id);
    /// Skips an update for good; false when even that could not be stored.
    bool _skip(qint64 id, const QString &reason);
    /// A due reminder's button: its action and the reminder, by sync id when
    /// that fits the button's bytes, else by a stored token.
    QString _buttonData(const QString &action, const QString &account, const QString &syncId);
    QJsonObject _dueKeyboard(const ChatDelivery &delivery, AppLang lang);
    void _sendDue(const ChatDelivery &delivery);
    void _finishStop();
    /// Stores a reminder made in the chat (a series when `series` is set,
    /// `dueAt` its first occurrence) and confirms it there.
    void _createReminder(qint64 userId, const ChatUser &user, const QString &text, const std::optional<QString> &origin,
                         const std::optional<QString> &originUrl, qint64 dueAt,
                         const std::optional<Recurrence> &series = std::nullopt);
    void _call(const QString &method, const QJsonObject &arguments, TelegramOutbox::Done done = {});
    void _sendMessage(qint64 chatId, const QString &text, const QJsonObject &markup = {},
                      TelegramOutbox::Done done = {});
    QUrl _methodUrl(const QString &method) const;

    SyncStore &_store;
    TelegramBotOptions _options;
    QNetworkAccessManager _network;
    TelegramOutbox _outbox;
    QTimer _dueTimer;
    QTimer _retryTimer;
    QTimer _stopLimit;
    QNetworkReply *_pollReply = nullptr;
    bool _running = false;
    bool _stopping = false;
    /// Whether the claims of an earlier run are released (retried at each
    /// due check until the store answers).
    bool _releasedEarlierClaims = false;
    /// The update the store refused, and how many times.
    qint64 _refusedUpdate = -1;
    int _refusals = 0;
};

} // namespace korvanta::server
