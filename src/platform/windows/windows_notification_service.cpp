#include "platform/windows/windows_notification_service.h"

#include "desktop/desktop_log.h"
#include "desktop/platform_error.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/windows_tray.h"

#include <windows.h>

#include <roapi.h>
#include <winstring.h>

namespace korvanta {

WindowsNotificationService::WindowsNotificationService(WindowsTrayService &tray) : _tray(tray) {}

bool WindowsNotificationService::toastServiceAvailable(QString *reason)
{
    // The activation factory of the toast manager is the first thing any
    // toast needs; a session without it has no toasts at all.
    static const wchar_t className[] = L"Windows.UI.Notifications.ToastNotificationManager";
    HRESULT result = RoInitialize(RO_INIT_SINGLETHREADED);
    const bool initialised = SUCCEEDED(result);
    if (!initialised && result != RPC_E_CHANGED_MODE) {
        *reason = QStringLiteral("RoInitialize: ") + win32ErrorText(DWORD(result));
        return false;
    }
    HSTRING name = nullptr;
    result = WindowsCreateString(className, UINT32(std::size(className) - 1), &name);
    IInspectable *factory = nullptr;
    if (SUCCEEDED(result)) {
        // IID_IActivationFactory: the factory in its plainest form.
        static const IID activationFactory = {
            0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
        result = RoGetActivationFactory(name, activationFactory, reinterpret_cast<void **>(&factory));
        WindowsDeleteString(name);
    }
    if (factory)
        factory->Release();
    if (initialised)
        RoUninitialize();
    if (FAILED(result)) {
        *reason = win32ErrorText(DWORD(result));
        return false;
    }
    return true;
}

QCoro::Task<bool> WindowsNotificationService::initialise(const QString &, ResponseHandler onResponse)
{
    _onResponse = std::move(onResponse);
    if (!_initialised) {
        QString reason;
        if (toastServiceAvailable(&reason))
            qCInfo(desktopLog).noquote() << "Windows notifications: tray balloons (toasts are available, this build "
                                            "shows balloons)";
        else
            qCInfo(desktopLog).noquote() << "Windows notifications: tray balloons (no toast service:" << reason << ")";
        _initialised = true;
    }
    co_return true;
}

QCoro::Task<void> WindowsNotificationService::show(NotificationRequest request)
{
    if (!_initialised)
        throw PlatformError(QStringLiteral("notifications"),
                            QStringLiteral("the notification service is not initialised"));
    WindowsTrayIcon *icon = _tray.currentIcon();
    if (!icon)
        throw PlatformError(QStringLiteral("notifications"), QStringLiteral("there is no tray icon to show a balloon"));
    _balloonId = request.id;
    icon->showBalloon(request.title, request.body, [this, payload = request.payload] {
        _balloonId.reset();
        if (_onResponse)
            _onResponse({std::nullopt, payload});
    });
    co_return;
}

QCoro::Task<void> WindowsNotificationService::cancel(qint64 id)
{
    if (_balloonId == id) {
        _balloonId.reset();
        if (WindowsTrayIcon *icon = _tray.currentIcon())
            icon->hideBalloon();
    }
    co_return;
}

} // namespace korvanta
