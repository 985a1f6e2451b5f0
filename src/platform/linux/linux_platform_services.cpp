#include "platform/platform_services.h"

#include "platform/linux/linux_desktop_services.h"
#include "platform/linux/qt_window_service.h"
#include "platform/linux/secret_service_credential_store.h"
#include "platform/linux/xdg_autostart.h"

namespace korvanta {

PlatformDesktopServices makePlatformDesktopServices(const QString &logoPath, const QString &notificationStatePath)
{
    return makeLinuxDesktopServices(logoPath, QStringLiteral("korvanta"), notificationStatePath);
}

std::shared_ptr<CredentialStore> makePlatformCredentialStore(const QString &ownStore, bool logMissingService)
{
    return std::make_shared<SecretServiceCredentialStore>(ownStore, logMissingService);
}

std::shared_ptr<LoginStart> makePlatformLoginStart()
{
    return std::make_shared<XdgAutostart>(XdgAutostart::forRunningProgram());
}

std::shared_ptr<AppWindow> makePlatformMainWindow(std::function<QWindow *()> make)
{
    return std::make_shared<QtAppWindow>(std::move(make));
}

} // namespace korvanta
