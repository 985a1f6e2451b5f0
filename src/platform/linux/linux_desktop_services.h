#pragma once

#include "desktop/color_scheme.h"
#include "desktop/notification_service.h"
#include "desktop/sound_player.h"
#include "desktop/tray_service.h"
#include "desktop/window_service.h"

#include <memory>

namespace korvanta {

/// The desktop services of a Linux session.
struct LinuxDesktopServices
{
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<TrayService> tray;
    std::unique_ptr<WindowService> windows;
    std::unique_ptr<SoundPlayer> sounds;
    std::unique_ptr<ColorSchemeSource> colorScheme;
};

/// The default backends, on the session bus. Call it on the UI thread once
/// the QApplication exists. `logoPath` is the icon shown beside notifications
/// (may be empty); `desktopEntry` is the application's desktop file id;
/// `notificationStatePath` is where the notifications on screen are
/// remembered for the next run (empty for nowhere).
LinuxDesktopServices makeLinuxDesktopServices(const QString &logoPath,
                                              const QString &desktopEntry = QStringLiteral("korvanta"),
                                              const QString &notificationStatePath = {});

} // namespace korvanta
