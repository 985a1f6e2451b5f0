#include "platform/platform_services.h"

#include "platform/linux/linux_desktop_services.h"
#include "platform/linux/secret_service_credential_store.h"
#include "platform/linux/xdg_autostart.h"

namespace korvanta {

PlatformDesktopServices makePlatformDesktopServices(const QString &logoPath, const QString &notificationStatePath)
{
    LinuxDesktopServices services =
        makeLinuxDesktopServices(logoPath, QStringLiteral("korvanta"), notificationStatePath);
    return {
        .notifications = std::move(services.notifications),
        .tray = std::move(services.tray),
        .windows = std::move(services.windows),
        .sounds = std::move(services.sounds),
        .colorScheme = std::move(services.colorScheme),
    };
}

std::shared_ptr<CredentialStore> makePlatformCredentialStore(const QString &ownStore, bool logMissingService)
{
    return std::make_shared<SecretServiceCredentialStore>(ownStore, logMissingService);
}

std::shared_ptr<LoginStart> makePlatformLoginStart()
{
    return std::make_shared<XdgAutostart>(XdgAutostart::forRunningProgram());
}

} // namespace korvanta
