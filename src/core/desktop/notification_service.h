#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace korvanta {

/// One button of a notification: what it says and the action id it reports.
struct NotificationButton
{
    QString label;
    QString actionId;

    bool operator==(const NotificationButton &) const = default;
};

/// Everything one desktop notification shows.
struct NotificationRequest
{
    /// The reminder's row id; a later show or cancel with the same id
    /// replaces or removes this notification.
    qint64 id = 0;
    QString title;
    /// May hold a line break (the origin line stands above the body text).
    QString body;
    /// Reported back with every activation of this notification.
    QString payload;
    QList<NotificationButton> buttons;
    /// What the desktop may call a click on the notification itself, where
    /// it lists it among the buttons.
    QString openLabel;
    /// Whether the notification makes the desktop's reminder sound.
    bool playSound = true;

    bool operator==(const NotificationRequest &) const = default;
};

/// What the user did to a notification: a button (its action id) or a click
/// on the body (no action id).
struct NotificationResponse
{
    std::optional<QString> actionId;
    QString payload;
};

/// The desktop's notification service. Every failure is a thrown exception
/// (PlatformError or std::exception) for the caller to log; no call waits
/// without a time limit.
class NotificationService
{
public:
    using ResponseHandler = std::function<void(const NotificationResponse &)>;

    virtual ~NotificationService() = default;

    /// Prepares the service once; true when notifications can be shown. A
    /// second call after a success reports true at once. `onResponse` is
    /// called on the UI thread for every activation.
    virtual QCoro::Task<bool> initialise(const QString &applicationName, ResponseHandler onResponse) = 0;
    /// Shows (or replaces) the notification of `request.id`. Fails when the
    /// service is not initialised or does not answer in time.
    virtual QCoro::Task<void> show(NotificationRequest request) = 0;
    /// Removes the notification shown under `id`, if any.
    virtual QCoro::Task<void> cancel(qint64 id) = 0;
    /// True when this service's notifications show no buttons (a Windows
    /// tray balloon): the buttons of a notification on screen are then lines
    /// of the tray menu, under its reminder's line.
    virtual bool buttonsInTrayMenu() const { return false; }
    /// Deals with the notifications an earlier run of the program left on
    /// screen, once initialised: those whose reminder `stillWanted` declines
    /// are removed; the reminders of the others are returned, and a later
    /// show or cancel of them replaces or removes the earlier notification.
    /// Nothing to do where the service cannot reach an earlier run's
    /// notifications.
    virtual QCoro::Task<QList<qint64>> settleLeftovers(std::function<bool(qint64)> stillWanted)
    {
        Q_UNUSED(stillWanted);
        co_return {};
    }
};

} // namespace korvanta
