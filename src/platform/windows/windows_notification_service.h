#pragma once

#include "desktop/notification_service.h"

#include <QPointer>

#include <optional>

namespace korvanta {

class WindowsTrayService;

/// Notifications on Windows. Toasts need the WinRT notification service and
/// the application's registration with it; where they cannot be had (wine
/// answers "class not registered"), a balloon from the tray icon shows the
/// reminder, its click opens the reminder, and the reminder's buttons stay
/// in the tray menu. Which one is in use is logged once, at initialise.
///
/// This build shows balloons in both cases: the toast document is built
/// (toast_xml.h) and the toast service is probed, but the WinRT calls that
/// would show and withdraw a toast are not part of it.
class WindowsNotificationService final : public NotificationService
{
public:
    /// Balloons come from the current icon of `tray`, which outlives this.
    explicit WindowsNotificationService(WindowsTrayService &tray);

    QCoro::Task<bool> initialise(const QString &applicationName, ResponseHandler onResponse) override;
    QCoro::Task<void> show(NotificationRequest request) override;
    QCoro::Task<void> cancel(qint64 id) override;
    /// Balloons have no buttons: the tray menu carries them.
    bool buttonsInTrayMenu() const override { return true; }

    /// Whether the WinRT toast service answers in this session.
    static bool toastServiceAvailable(QString *reason);

private:
    WindowsTrayService &_tray;
    ResponseHandler _onResponse;
    bool _initialised = false;
    std::optional<qint64> _balloonId;
};

} // namespace korvanta
