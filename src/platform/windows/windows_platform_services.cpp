#include "platform/platform_services.h"

#include "platform/linux/qt_window_service.h"
#include "platform/windows/hosted_app_window.h"
#include "platform/windows/play_sound_player.h"
#include "platform/windows/registry_color_scheme.h"
#include "platform/windows/run_key_login_start.h"
#include "platform/windows/windows_credential_store.h"
#include "platform/windows/windows_notification_service.h"
#include "platform/windows/windows_tray.h"

namespace korvanta {

namespace {

/// The tray service that also lends its icon to the balloons.
class BalloonTrayService final : public TrayService
{
public:
    explicit BalloonTrayService(std::shared_ptr<WindowsTrayService> tray) : _tray(std::move(tray)) {}
    std::unique_ptr<TrayIcon> createIcon() override { return _tray->createIcon(); }

private:
    std::shared_ptr<WindowsTrayService> _tray;
};

/// The notifications, holding on to the tray whose icon shows their balloons.
class TrayBoundNotifications final : public NotificationService
{
public:
    explicit TrayBoundNotifications(std::shared_ptr<WindowsTrayService> tray) : _tray(std::move(tray)), _service(*_tray)
    {}
    QCoro::Task<bool> initialise(const QString &name, ResponseHandler onResponse) override
    {
        return _service.initialise(name, std::move(onResponse));
    }
    QCoro::Task<void> show(NotificationRequest request) override { return _service.show(std::move(request)); }
    QCoro::Task<void> cancel(qint64 id) override { return _service.cancel(id); }
    bool buttonsInTrayMenu() const override { return _service.buttonsInTrayMenu(); }

private:
    std::shared_ptr<WindowsTrayService> _tray;
    WindowsNotificationService _service;
};

} // namespace

PlatformDesktopServices makePlatformDesktopServices(const QString &, const QString &)
{
    auto tray = std::make_shared<WindowsTrayService>();
    return {
        .notifications = std::make_unique<TrayBoundNotifications>(tray),
        .tray = std::make_unique<BalloonTrayService>(tray),
        .windows = std::make_unique<QtWindowService>(),
        .sounds = std::make_unique<PlaySoundPlayer>(),
        .colorScheme = std::make_unique<RegistryColorScheme>(),
    };
}

std::shared_ptr<AppWindow> makePlatformMainWindow(std::function<QWindow *()> make)
{
    return std::make_shared<HostedAppWindow>(std::move(make));
}

// No earlier Windows release kept secrets under their names alone, and the
// Credential Manager is always there.
std::shared_ptr<CredentialStore> makePlatformCredentialStore(const QString &, bool)
{
    return std::make_shared<WindowsCredentialStore>();
}

std::shared_ptr<LoginStart> makePlatformLoginStart()
{
    return std::make_shared<RunKeyLoginStart>(RunKeyLoginStart::forRunningProgram());
}

// Windows paints a new window with its class's brush before the first
// frame, and Qt's windows are drawn at once: there is no gap to cover.
void setNativeBackground(QWindow *, const QColor &) {}

// Windows offers no way to hand back the pages of mapped code alone.
void releaseWindowCodePages() {}

} // namespace korvanta
