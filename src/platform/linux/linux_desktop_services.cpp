/*
 * Builds the Linux backends and hands them to the caller, who owns them through the interface
 * pointers.
 */
#include "platform/linux/linux_desktop_services.h"

#include "platform/linux/dbus_notification_service.h"
#include "platform/linux/portal_color_scheme.h"
#include "platform/linux/qt_sound_player.h"
#include "platform/linux/qt_window_service.h"
#include "platform/linux/system_tray_service.h"

namespace korvanta {

LinuxDesktopServices makeLinuxDesktopServices(const QString &logoPath, const QString &desktopEntry,
                                              const QString &notificationStatePath)
{
    LinuxDesktopServices services;
    // The state path has to be set before initialise, which reads the file.
    auto notifications = std::make_unique<DbusNotificationService>(logoPath, desktopEntry);
    notifications->setStateFile(notificationStatePath);
    services.notifications = std::move(notifications);
    services.tray = std::make_unique<SystemTrayService>();
    services.windows = std::make_unique<QtWindowService>();
    services.sounds = std::make_unique<QtSoundPlayer>();
    // Subscribes and sends its first read while being constructed, unlike the notification
    // service, which waits for initialise.
    services.colorScheme = std::make_unique<PortalColorScheme>();
    return services;
}

} // namespace korvanta
