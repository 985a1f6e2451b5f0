#include "platform/linux/dbus_notification_service.h"

#include "desktop/platform_error.h"
#include "platform/linux/desktop_log.h"

#include <QDBusPendingCall>
#include <QPointer>

#include <qcoro/qcorodbuspendingcall.h>

namespace korvanta {

namespace {

const QString serverService = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
const QString serverInterface = QStringLiteral("org.freedesktop.Notifications");
// The action key the notification protocol reports for a click on the body.
const QString bodyClickAction = QStringLiteral("default");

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

bool isTimeout(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
           || name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

} // namespace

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
    _ready = true;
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
            actions << button.actionId << button.label;
        actions << bodyClickAction << QString();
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

    QPointer<DbusNotificationService> self(this);
    const QDBusMessage reply = co_await call(QStringLiteral("Notify"), std::move(arguments));
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage)
        throwCallError(QStringLiteral("Notify"), reply);
    _serverName = reply.service();
    remember(reply.arguments().value(0).toUInt(), request);
}

QCoro::Task<void> DbusNotificationService::cancel(qint64 id)
{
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

bool DbusNotificationService::fromServer(const QDBusMessage &message) const
{
    return _serverName.isEmpty() || message.service() == _serverName;
}

void DbusNotificationService::remember(uint serverId, const NotificationRequest &request)
{
    // The server may have shown a new notification instead of replacing the
    // old one, or reused the id of one it closed without telling us.
    const uint previous = _serverIdByReminder.value(request.id, 0);
    if (previous != 0 && previous != serverId)
        _shownByServerId.remove(previous);
    forget(serverId);
    _serverIdByReminder.insert(request.id, serverId);
    _shownByServerId.insert(serverId, Shown{request.id, request.payload});
}

void DbusNotificationService::forget(uint serverId)
{
    const auto shown = _shownByServerId.constFind(serverId);
    if (shown == _shownByServerId.constEnd())
        return;
    const auto reminder = _serverIdByReminder.constFind(shown->reminderId);
    if (reminder != _serverIdByReminder.constEnd() && *reminder == serverId)
        _serverIdByReminder.erase(reminder);
    _shownByServerId.erase(shown);
}

void DbusNotificationService::onActionInvoked(uint serverId, const QString &actionKey, const QDBusMessage &message)
{
    if (!fromServer(message))
        return;
    const auto shown = _shownByServerId.constFind(serverId);
    if (shown == _shownByServerId.constEnd() || !_onResponse)
        return;
    NotificationResponse response;
    if (actionKey != bodyClickAction)
        response.actionId = actionKey;
    response.payload = shown->payload;
    // A copy: the handler may show or cancel notifications, or replace itself.
    const ResponseHandler handler = _onResponse;
    handler(response);
}

void DbusNotificationService::onNotificationClosed(uint serverId, uint, const QDBusMessage &message)
{
    if (fromServer(message))
        forget(serverId);
}

} // namespace korvanta
