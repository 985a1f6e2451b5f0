#pragma once

#include "desktop/notification_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>

#include <chrono>

namespace korvanta {

/// Desktop notifications through the freedesktop notification server
/// (org.freedesktop.Notifications) on a D-Bus connection, the session bus by
/// default.
///
/// A notification never expires on its own: a reminder stays until the user
/// acts on it. Buttons are offered only when the server advertises actions; a
/// click on the body comes back as the "default" action and is reported
/// without an action id. When the server renders markup in the body, the body
/// is escaped so that it shows exactly as typed.
///
/// Every call to the server is bounded by the call time-out: initialise
/// reports false when the server is absent or silent, show and cancel throw
/// PlatformError. Nothing here blocks the UI thread.
class DbusNotificationService final : public QObject, public NotificationService
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultCallTimeout{5000};

    /// `iconPath` is the application logo beside each notification and
    /// `desktopEntry` the application's desktop file id (without ".desktop"),
    /// by which the server groups its notifications; either may be empty.
    DbusNotificationService(QString iconPath, QString desktopEntry,
                            QDBusConnection connection = QDBusConnection::sessionBus(),
                            std::chrono::milliseconds callTimeout = defaultCallTimeout);

    QCoro::Task<bool> initialise(const QString &applicationName, ResponseHandler onResponse) override;
    QCoro::Task<void> show(NotificationRequest request) override;
    QCoro::Task<void> cancel(qint64 id) override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint serverId, uint reason, const QDBusMessage &message);

private:
    struct Shown
    {
        qint64 reminderId = 0;
        QString payload;
    };

    QCoro::Task<QDBusMessage> call(QString method, QVariantList arguments);
    [[noreturn]] void throwCallError(const QString &method, const QDBusMessage &reply) const;
    bool fromServer(const QDBusMessage &message) const;
    void remember(uint serverId, const NotificationRequest &request);
    void forget(uint serverId);

    QString _iconPath;
    QString _desktopEntry;
    QDBusConnection _connection;
    std::chrono::milliseconds _callTimeout;

    bool _ready = false;
    bool _subscribed = false;
    bool _serverHasActions = false;
    bool _serverHasBodyMarkup = false;
    /// The unique bus name of the server that last answered; signals from
    /// anyone else are not the server's.
    QString _serverName;
    QString _applicationName;
    ResponseHandler _onResponse;

    QHash<qint64, uint> _serverIdByReminder;
    QHash<uint, Shown> _shownByServerId;
};

} // namespace korvanta
