#pragma once

#include "desktop/notification_service.h"
#include "platform/windows/toast_registration.h"

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

class ToastActivator;
class ToastDisplay;
class WindowsTrayService;

/// Notifications on Windows: toasts through the WinRT notification API, with
/// the application user model id and the activator registered for the user
/// (ToastRegistration) and clicks answered by the activator (ToastActivator).
///
/// Where toasts cannot be had (no toast service, as under wine: "class not
/// registered"; a registration the registry refuses; a toast Windows will
/// not show), a balloon from the tray icon shows the reminder, its click
/// opens the reminder, and the reminder's buttons stay in the tray menu.
/// Which of the two is in use is logged once, at initialise, and again only
/// if a failing toast moves the rest of the run to balloons.
class WindowsNotificationService final : public NotificationService
{
public:
    /// Opens the toasts of an application user model id; throws where there
    /// are none. The default opens WinRtToasts.
    using ToastOpener = std::function<std::unique_ptr<ToastDisplay>(const QString &appUserModelId)>;

    /// Balloons come from the current icon of `tray`, which outlives this.
    explicit WindowsNotificationService(WindowsTrayService &tray,
                                        ToastRegistration registration = ToastRegistration::forRunningProgram(),
                                        ToastOpener openToasts = {});
    ~WindowsNotificationService() override;

    QCoro::Task<bool> initialise(const QString &applicationName, ResponseHandler onResponse) override;
    QCoro::Task<void> show(NotificationRequest request) override;
    QCoro::Task<void> cancel(qint64 id) override;
    /// Balloons have no buttons: the tray menu carries them.
    bool buttonsInTrayMenu() const override { return !usesToasts(); }

    /// Whether notifications are toasts (known once initialised).
    bool usesToasts() const { return _toasts && !_toastsFailed; }

private:
    void _openToasts();
    void _showBalloon(const NotificationRequest &request);

    WindowsTrayService &_tray;
    ToastRegistration _registration;
    ToastOpener _openToastDisplay;
    ResponseHandler _onResponse;
    bool _initialised = false;
    std::unique_ptr<ToastDisplay> _toasts;
    std::unique_ptr<ToastActivator> _activator;
    /// A toast failed to show: balloons for the rest of the run, while the
    /// toasts already shown can still be clicked and taken away.
    bool _toastsFailed = false;
    std::optional<qint64> _balloonId;
};

} // namespace korvanta
