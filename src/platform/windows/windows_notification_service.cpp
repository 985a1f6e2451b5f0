#include "platform/windows/windows_notification_service.h"

#include "desktop/desktop_log.h"
#include "desktop/platform_error.h"
#include "platform/windows/toast_activator.h"
#include "platform/windows/toast_xml.h"
#include "platform/windows/windows_tray.h"
#include "platform/windows/winrt_toasts.h"

namespace korvanta {

WindowsNotificationService::WindowsNotificationService(WindowsTrayService &tray, ToastRegistration registration,
                                                       ToastOpener openToasts)
    : _tray(tray), _registration(std::move(registration)), _openToastDisplay(std::move(openToasts))
{
    if (!_openToastDisplay)
        _openToastDisplay = [](const QString &id) { return std::make_unique<WinRtToasts>(id); };
}

// The activator goes before the toasts, so no click is routed to a service
// half gone.
WindowsNotificationService::~WindowsNotificationService()
{
    _activator.reset();
    _toasts.reset();
}

void WindowsNotificationService::_openToasts()
{
    // The toast service first: where there is none, nothing is registered.
    std::unique_ptr<ToastDisplay> toasts = _openToastDisplay(_registration.appUserModelId());
    _registration.apply();
    _activator = std::make_unique<ToastActivator>(_registration.activator(), [this](const NotificationResponse &r) {
        if (_onResponse)
            _onResponse(r);
    });
    _toasts = std::move(toasts);
}

QCoro::Task<bool> WindowsNotificationService::initialise(const QString &, ResponseHandler onResponse)
{
    _onResponse = std::move(onResponse);
    if (!_initialised) {
        _initialised = true;
        try {
            _openToasts();
            qCInfo(desktopLog).noquote() << "Windows notifications: toasts as" << _registration.appUserModelId();
        } catch (const std::exception &error) {
            _activator.reset();
            qCInfo(desktopLog).noquote() << QStringLiteral(
                                                "Windows notifications: tray balloons (no toast service: %1)")
                                                .arg(QString::fromStdString(error.what()));
        }
    }
    co_return true;
}

QCoro::Task<void> WindowsNotificationService::show(NotificationRequest request)
{
    if (!_initialised)
        throw PlatformError(QStringLiteral("notifications"),
                            QStringLiteral("the notification service is not initialised"));
    if (usesToasts()) {
        try {
            _toasts->show(request.id, toastXml(request));
            co_return;
        } catch (const std::exception &error) {
            _toastsFailed = true;
            qCInfo(desktopLog).noquote() << QStringLiteral(
                                                "Windows notifications: tray balloons from now on (a toast failed: %1)")
                                                .arg(QString::fromStdString(error.what()));
        }
    }
    _showBalloon(request);
}

void WindowsNotificationService::_showBalloon(const NotificationRequest &request)
{
    WindowsTrayIcon *icon = _tray.currentIcon();
    if (!icon)
        throw PlatformError(QStringLiteral("notifications"), QStringLiteral("there is no tray icon to show a balloon"));
    _balloonId = request.id;
    icon->showBalloon(request.title, request.body, [this, payload = request.payload] {
        _balloonId.reset();
        if (_onResponse)
            _onResponse({std::nullopt, payload});
    });
}

QCoro::Task<void> WindowsNotificationService::cancel(qint64 id)
{
    if (_balloonId == id) {
        _balloonId.reset();
        if (WindowsTrayIcon *icon = _tray.currentIcon())
            icon->hideBalloon();
    }
    if (_toasts)
        _toasts->remove(id);
    co_return;
}

} // namespace korvanta
