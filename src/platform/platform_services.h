#pragma once

#include "desktop/color_scheme.h"
#include "desktop/login_start.h"
#include "desktop/notification_service.h"
#include "desktop/sound_player.h"
#include "desktop/tray_service.h"
#include "desktop/window_service.h"
#include "store/credential_store.h"

#include <QString>

#include <functional>
#include <memory>

class QColor;
class QWindow;

namespace korvanta {

/// The services of the platform this build runs on, for the programs to hand
/// to the core where they are put together. Each backend folder defines them
/// once (linux/linux_platform_services.cpp, windows/windows_platform_services.cpp),
/// as it defines platformFileSystem(), so a program names no backend.

/// The desktop's services for the interface.
struct PlatformDesktopServices
{
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<TrayService> tray;
    std::unique_ptr<WindowService> windows;
    std::unique_ptr<SoundPlayer> sounds;
    std::unique_ptr<ColorSchemeSource> colorScheme;
};

/// The default backends. Call it on the UI thread once the QApplication
/// exists. `logoPath` is the icon shown beside notifications (may be empty);
/// `notificationStatePath` is where the notifications on screen are
/// remembered for the next run, where the platform can find them again
/// (empty for nowhere).
PlatformDesktopServices makePlatformDesktopServices(const QString &logoPath, const QString &notificationStatePath);

/// The user's credential store (the Secret Service, the Windows Credential
/// Manager). `ownStore` is the program's own store, which takes over the
/// secrets an earlier release kept under their names alone; a missing
/// service is logged when `logMissingService`.
std::shared_ptr<CredentialStore> makePlatformCredentialStore(const QString &ownStore = {},
                                                             bool logMissingService = true);

/// The start at login of the running program.
std::shared_ptr<LoginStart> makePlatformLoginStart();

/// The program's main window, made by `make` when it is first shown: the
/// Qt Quick window itself, or where the host puts it inside a top-level
/// window of its own (Windows), the two together.
std::shared_ptr<AppWindow> makePlatformMainWindow(std::function<QWindow *()> make);

/// Gives `window`'s native window `colour` as the background shown between
/// its mapping and its first frame; nothing where the platform shows none.
void setNativeBackground(QWindow *window, const QColor &colour);

/// Hands back the memory of the code only a shown window runs, once no
/// window shows; nothing where the system cannot.
void releaseWindowCodePages();

} // namespace korvanta
