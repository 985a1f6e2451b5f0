#include "platform/linux/dbus_notification_service.h"

#include "desktop/platform_error.h"
#include "platform/linux/desktop_log.h"

#include <QDBusPendingCall>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>

#include <limits>
#include <utility>

#include <qcoro/qcorodbuspendingcall.h>

namespace korvanta {

namespace {

const QString serverService = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
const QString serverInterface = QStringLiteral("org.freedesktop.Notifications");
// The action key the notification protocol reports for a click on the body.
const QString bodyClickAction = QStringLiteral("default");

// Works in one pass, so an ampersand it writes is not escaped again. The result can outgrow the
// reserved size.
QString escapeMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// Either error name counts as no answer in time. cancel then keeps its entry, and throwCallError
// picks the time-out code.
bool isTimeout(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
           || name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

} // namespace

// Only stores its arguments; signals and calls wait for initialise.
DbusNotificationService::DbusNotificationService(QString iconPath, QString desktopEntry, QDBusConnection connection,
                                                 std::chrono::milliseconds callTimeout)
    : _iconPath(std::move(iconPath)), _desktopEntry(std::move(desktopEntry)), _connection(std::move(connection)),
      _callTimeout(callTimeout)
{}

QCoro::Task<bool> DbusNotificationService::initialise(const QString &applicationName, ResponseHandler onResponse)
{
    if (_ready)
        co_return true;
    _applicationName = applicationName;
    _onResponse = std::move(onResponse);
    if (!_connection.isConnected()) {
        logDesktopFailureOnce(
            "notifications-no-bus",
            QStringLiteral("No D-Bus session bus for notifications: %1").arg(_connection.lastError().message()));
        co_return false;
    }
    if (!_subscribed) {
        // Subscribed without a sender name: naming the service would make Qt
        // look its owner up with a blocking call. The sender is checked on
        // arrival instead.
        _connection.connect(QString(), serverPath, serverInterface, QStringLiteral("ActionInvoked"), this,
                            SLOT(onActionInvoked(uint, QString, QDBusMessage)));
        _connection.connect(QString(), serverPath, serverInterface, QStringLiteral("NotificationClosed"), this,
                            SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
        _connection.connect(QString(), serverPath, serverInterface, QStringLiteral("ActivationToken"), this,
                            SLOT(onActivationToken(uint, QString, QDBusMessage)));
        _subscribed = true;
    }

    QPointer<DbusNotificationService> self(this);
    const QDBusMessage reply = co_await call(QStringLiteral("GetCapabilities"), QVariantList());
    if (!self)
        co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        logDesktopFailureOnce(
            "notifications-no-server",
            QStringLiteral("No notification server answers: %1 (%2)").arg(reply.errorMessage(), reply.errorName()));
        co_return false;
    }
    const QStringList capabilities = reply.arguments().value(0).toStringList();
    _serverHasActions = capabilities.contains(QLatin1String("actions"));
    _serverHasBodyMarkup = capabilities.contains(QLatin1String("body-markup"));
    _serverName = reply.service();

    // The bus's own id tells this login's bus from an earlier one that may
    // have handed out the same server name.
    QDBusMessage getId =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    const QDBusMessage busId = co_await QDBusPendingCall(_connection.asyncCall(getId, int(_callTimeout.count())));
    if (!self)
        co_return false;
    _busId = busId.type() == QDBusMessage::ReplyMessage ? busId.arguments().value(0).toString() : QString();
    _ready = true;
    adoptRemembered();
    co_return true;
}

QCoro::Task<void> DbusNotificationService::show(NotificationRequest request)
{
    if (!_ready)
        throw PlatformError(QStringLiteral("notifications-not-ready"),
                            QStringLiteral("the notification service is not initialised"));

    QStringList actions;
    if (_serverHasActions) {
        for (const NotificationButton &button : request.buttons)
            actions << actionKey(button.actionId, request.payload) << button.label;
        // Servers that list actions in a menu show this label for the body.
        actions << bodyClickAction << (request.openLabel.isEmpty() ? QStringLiteral("Open") : request.openLabel);
    }
    QVariantMap hints;
    if (!_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), _desktopEntry);
    if (request.playSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("alarm-clock-elapsed"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // The protocol types urgency as a byte; servers ignore an int32.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    const QString body = _serverHasBodyMarkup ? escapeMarkup(request.body) : request.body;
    const uint replacesId = _serverIdByReminder.value(request.id, 0);
    const qint32 neverExpires = 0;

    QVariantList arguments;
    arguments << _applicationName << replacesId << _iconPath << request.title << body << actions << hints
              << neverExpires;

    const quint64 showNumber = ++_showCount;
    _pendingShow.insert(request.id, showNumber);
    QPointer<DbusNotificationService> self(this);
    const QDBusMessage reply = co_await call(QStringLiteral("Notify"), std::move(arguments));
    if (!self)
        co_return;
    const bool cancelledMeanwhile = _cancelledShow.value(request.id, 0) >= showNumber;
    if (_pendingShow.value(request.id) == showNumber) {
        _pendingShow.remove(request.id);
        _cancelledShow.remove(request.id);
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        throwCallError(QStringLiteral("Notify"), reply);
    _serverName = reply.service();
    const uint serverId = reply.arguments().value(0).toUInt();
    if (!cancelledMeanwhile) {
        remember(serverId, request);
        co_return;
    }
    // Dealt with (done, snoozed, dismissed) while the server was still
    // answering: it must not stay on screen for a reminder already settled.
    forget(serverId);
    QVariantList closing;
    closing << serverId;
    const QDBusMessage closed = co_await call(QStringLiteral("CloseNotification"), std::move(closing));
    if (!self)
        co_return;
    if (closed.type() != QDBusMessage::ReplyMessage)
        throwCallError(QStringLiteral("CloseNotification"), closed);
}

QCoro::Task<void> DbusNotificationService::cancel(qint64 id)
{
    if (const auto pending = _pendingShow.constFind(id); pending != _pendingShow.constEnd())
        _cancelledShow.insert(id, *pending);
    const auto found = _serverIdByReminder.constFind(id);
    if (found == _serverIdByReminder.constEnd())
        co_return;
    const uint serverId = *found;

    QVariantList arguments;
    arguments << serverId;

    QPointer<DbusNotificationService> self(this);
    const QDBusMessage reply = co_await call(QStringLiteral("CloseNotification"), std::move(arguments));
    if (!self)
        co_return;
    // The server refuses to close a notification that no longer exists, and
    // one that has gone away took its notifications with it: only a call
    // that ran out leaves the notification possibly on screen, worth
    // another try.
    if (!isTimeout(reply))
        forget(serverId);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throwCallError(QStringLiteral("CloseNotification"), reply);
}

// Takes its arguments by value because a coroutine can outlive a caller's references. Failures
// come back as an error message, not an exception, so callers check the reply's type.
QCoro::Task<QDBusMessage> DbusNotificationService::call(QString method, QVariantList arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(serverService, serverPath, serverInterface, method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = _connection.asyncCall(message, int(_callTimeout.count()));
    co_return co_await pending;
}

void DbusNotificationService::throwCallError(const QString &method, const QDBusMessage &reply) const
{
    if (isTimeout(reply))
        throw PlatformError(QStringLiteral("notifications-timeout"),
                            QStringLiteral("the notification server did not answer %1 within %2 ms")
                                .arg(method)
                                .arg(_callTimeout.count()));
    throw PlatformError(QStringLiteral("notifications-call-failed"),
                        QStringLiteral("notification server call %1 failed: %2 (%3)")
                            .arg(method, reply.errorMessage(), reply.errorName()));
}

// Closes the leftovers that are no longer wanted and returns the others. With leftovers 3, 5 and 8
// and only 5 wanted, it cancels 3 and 8 and returns 5, whose entry stays so that a later show
// replaces it. Without a predicate, none is kept.
QCoro::Task<QList<qint64>> DbusNotificationService::settleLeftovers(std::function<bool(qint64)> stillWanted)
{
    // Emptied before the first wait, so a call made meanwhile does not settle the same reminders
    // again.
    const QList<qint64> leftovers = std::exchange(_leftovers, {});
    QList<qint64> kept;
    QPointer<DbusNotificationService> self(this);
    for (const qint64 id : leftovers) {
        if (stillWanted && stillWanted(id)) {
            kept.append(id);
            continue;
        }
        // One failed cancel must not keep the remaining leftovers from being settled.
        try {
            co_await cancel(id);
        } catch (const std::exception &) {
            // Gone already, or the server is busy: the user can close it.
        }
        if (!self)
            co_return {};
    }
    co_return kept;
}

QString DbusNotificationService::actionKey(const QString &actionId, const QString &payload)
{
    // onActionInvoked splits the key at its last colon, so the payload must not contain one.
    return actionId + u':' + payload;
}

bool DbusNotificationService::fromServer(const QDBusMessage &message) const
{
    // Before the server has answered, nobody is known to be it.
    return !_serverName.isEmpty() && message.service() == _serverName;
}

QString DbusNotificationService::serverIdentity() const
{
    return _busId + u'/' + _serverName;
}

// Fills both hashes and the leftovers from the state file. A file that is absent, unreadable or
// from another server leaves them unchanged.
void DbusNotificationService::adoptRemembered()
{
    // Without the bus id, the same server name on two logins could not be told apart.
    if (_statePath.isEmpty() || _busId.isEmpty())
        return;
    QFile file(_statePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reads at most 65536 bytes. A longer file is cut off and fails to parse, and the resulting
    // empty object does not match the identity below.
    const QJsonObject state = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    // Ids from another server (or another login's bus) would name someone
    // else's notifications: they are dropped, not used.
    if (state.value(QLatin1String("server")).toString() != serverIdentity())
        return;
    const QJsonObject shown = state.value(QLatin1String("shown")).toObject();
    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it) {
        bool ok = false;
        const qint64 reminderId = it.key().toLongLong(&ok);
        const double serverId = it.value().toDouble();
        // Skips keys that are not numbers and ids outside 1 to 4294967295; zero means no
        // notification. The last test catches two spellings of one reminder, such as "7" and "07".
        if (!ok || serverId < 1 || serverId > std::numeric_limits<uint>::max()
            || _serverIdByReminder.contains(reminderId))
            continue;
        _serverIdByReminder.insert(reminderId, uint(serverId));
        // The file holds no payloads, so the reminder id as text takes that place: 42 becomes
        // "42".
        _shownByServerId.insert(uint(serverId), Shown{reminderId, QString::number(reminderId)});
        _leftovers.append(reminderId);
    }
}

void DbusNotificationService::saveRemembered() const
{
    // Until _ready is set, the identity is incomplete and the earlier run's file has not been
    // read.
    if (_statePath.isEmpty() || !_ready)
        return;
    QJsonObject shown;
    // JSON keys are strings and its numbers doubles, which hold every 32-bit id exactly.
    for (auto it = _serverIdByReminder.constBegin(); it != _serverIdByReminder.constEnd(); ++it)
        shown.insert(QString::number(it.key()), double(it.value()));
    // QSaveFile replaces the old file only on commit, so an interrupted write leaves the old
    // content.
    QSaveFile file(_statePath);
    if (!file.open(QIODevice::WriteOnly)) {
        logDesktopFailureOnce("notifications-state",
                              QStringLiteral("Cannot remember the notifications on screen in %1: %2")
                                  .arg(_statePath, file.errorString()));
        return;
    }
    file.write(
        QJsonDocument(QJsonObject{{QStringLiteral("server"), serverIdentity()}, {QStringLiteral("shown"), shown}})
            .toJson(QJsonDocument::Compact));
    if (!file.commit())
        logDesktopFailureOnce("notifications-state",
                              QStringLiteral("Cannot remember the notifications on screen in %1: %2")
                                  .arg(_statePath, file.errorString()));
}

void DbusNotificationService::remember(uint serverId, const NotificationRequest &request)
{
    // The server may have shown a new notification instead of replacing the
    // old one, or reused the id of one it closed without telling us.
    const uint previous = _serverIdByReminder.value(request.id, 0);
    // If reminder 42 moves from server id 7 to 9, entry 7 goes here and the insert below
    // overwrites 7 with 9.
    if (previous != 0 && previous != serverId)
        _shownByServerId.remove(previous);
    // Frees the id from the reminder that held it before. After a replacement in place that is
    // this same reminder, and the inserts put it back.
    forget(serverId);
    _serverIdByReminder.insert(request.id, serverId);
    _shownByServerId.insert(serverId, Shown{request.id, request.payload});
    saveRemembered();
}

void DbusNotificationService::forget(uint serverId)
{
    const auto shown = _shownByServerId.constFind(serverId);
    if (shown == _shownByServerId.constEnd())
        return;
    const auto reminder = _serverIdByReminder.constFind(shown->reminderId);
    // A reminder that has since moved to a newer notification keeps its entry when the old one
    // closes.
    if (reminder != _serverIdByReminder.constEnd() && *reminder == serverId)
        _serverIdByReminder.erase(reminder);
    _shownByServerId.erase(shown);
    saveRemembered();
}

void DbusNotificationService::onActionInvoked(uint serverId, const QString &key, const QDBusMessage &message)
{
    if (!fromServer(message) || !_onResponse)
        return;
    const auto shown = _shownByServerId.constFind(serverId);
    const bool known = shown != _shownByServerId.constEnd();
    NotificationResponse response;
    if (key == bodyClickAction) {
        // A click on a notification this run does not know still brings
        // the window up.
        response.payload = known ? shown->payload : QString();
    } else if (const qsizetype colon = key.lastIndexOf(u':'); colon > 0) {
        response.actionId = key.left(colon);
        response.payload = key.mid(colon + 1);
    } else if (known) {
        response.actionId = key;
        response.payload = shown->payload;
    } else {
        return;
    }
    // A copy: the handler may show or cancel notifications, or replace itself.
    const ResponseHandler handler = _onResponse;
    // A Wayland compositor raises a window only for the token of the click
    // that asked for it; Qt's window activation takes it from the
    // environment, and it must not outlive this one activation (nor reach a
    // program started later).
    const QString token = _activationTokens.take(serverId);
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    handler(response);
    if (!token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

void DbusNotificationService::onActivationToken(uint serverId, const QString &token, const QDBusMessage &message)
{
    if (fromServer(message))
        _activationTokens.insert(serverId, token);
}

void DbusNotificationService::onNotificationClosed(uint serverId, uint, const QDBusMessage &message)
{
    if (!fromServer(message))
        return;
    _activationTokens.remove(serverId);
    forget(serverId);
}

} // namespace korvanta
