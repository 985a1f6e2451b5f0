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
/// Each button's action key carries its reminder ("ACTION_DONE:42"), so a
/// notification left on screen by an earlier run of the program still
/// works in this one; signals count only from the server that answered. The
/// notifications on screen are remembered in the state file, so a later run
/// on the same server can replace or remove them.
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

    /// Where the notifications on screen are remembered across runs (a file
    /// in the program's own folder); empty, the default, for nowhere.
    void setStateFile(const QString &path) { _statePath = path; }

    QCoro::Task<bool> initialise(const QString &applicationName, ResponseHandler onResponse) override;
    QCoro::Task<void> show(NotificationRequest request) override;
    QCoro::Task<void> cancel(qint64 id) override;
    QCoro::Task<QList<qint64>> settleLeftovers(std::function<bool(qint64)> stillWanted) override;

    /// The action key of a button: its action id and the reminder it acts on.
    static QString actionKey(const QString &actionId, const QString &payload);

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &key, const QDBusMessage &message);
    void onNotificationClosed(uint serverId, uint reason, const QDBusMessage &message);
    void onActivationToken(uint serverId, const QString &token, const QDBusMessage &message);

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
    /// This bus and server, as written beside the remembered notifications.
    QString serverIdentity() const;
    /// Takes over what an earlier run on this same server remembered.
    void adoptRemembered();
    void saveRemembered() const;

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

    QString _busId;
    QString _statePath;
    QHash<qint64, uint> _serverIdByReminder;
    QHash<uint, Shown> _shownByServerId;
    /// Reminders whose notification an earlier run showed, until settled.
    QList<qint64> _leftovers;
    /// Every show is numbered; per reminder, the number of its latest show
    /// still waiting for the server, and the latest such show a cancel came
    /// for: a notification cancelled before the server said its id is closed
    /// as soon as it does.
    quint64 _showCount = 0;
    QHash<qint64, quint64> _pendingShow;
    QHash<qint64, quint64> _cancelledShow;
    /// The token the server sent (ActivationToken) just before it reports
    /// the activation of that notification.
    QHash<uint, QString> _activationTokens;
};

} // namespace korvanta
