#pragma once

#include "platform/platform_services.h"

#include <memory>

namespace korvanta {

/// The desktop services of a Linux session.
using LinuxDesktopServices = PlatformDesktopServices;

/// The default backends, on the session bus. Call it on the UI thread once
/// the QApplication exists. `logoPath` is the icon shown beside notifications
/// (may be empty); `desktopEntry` is the application's desktop file id;
/// `notificationStatePath` is where the notifications on screen are
/// remembered for the next run (empty for nowhere).
LinuxDesktopServices makeLinuxDesktopServices(const QString &logoPath,
                                              const QString &desktopEntry = QStringLiteral("korvanta"),
                                              const QString &notificationStatePath = {});

} // namespace korvanta
