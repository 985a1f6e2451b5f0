#pragma once

#include "desktop/color_scheme.h"
#include "desktop/notification_service.h"
#include "desktop/tray_service.h"
#include "desktop/window_service.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

/// One reminder line of the tray menu, as the controller words it.
struct DesktopMenuBarItem
{
    qint64 id = 0;
    QString title;
    /// When it is due, shown in brackets ("today at 09:00").
    QString detail;
    bool isOverdue = false;
    /// One occurrence of a series: the line carries the repeat glyph.
    bool isRecurring = false;

    bool operator==(const DesktopMenuBarItem &) const = default;
};

/// A reminder title as one tray menu line can show it: no line breaks, tabs,
/// control or direction-override characters (which would reorder the
/// program's own text after it), and at most `trayTitleLength` characters,
/// the last of them "…" when shortened.
inline constexpr int trayTitleLength = 48;
QString trayMenuTitle(const QString &title);

/// The glyphs of the tray menu, as code points of the Material Icons font.
namespace TrayGlyph {
inline constexpr char32_t bellOutline = 0xe7f5;       // notifications_none
inline constexpr char32_t plusInCircle = 0xe148;      // add_circle_outline
inline constexpr char32_t exclamationCircle = 0xe001; // error_outline
inline constexpr char32_t threeDots = 0xe5d3;         // more_horiz
inline constexpr char32_t gear = 0xe8b8;              // settings
inline constexpr char32_t arrowDownCircle = 0xf181;   // arrow_circle_down
inline constexpr char32_t power = 0xe8ac;             // power_settings_new
inline constexpr char32_t repeat = 0xe040;            // repeat
} // namespace TrayGlyph

/// What belongs to the desktop itself and is shared by every DesktopBridge of
/// the process: the services, the one tray icon, the main-window reference
/// and the rendered menu glyphs. The module entry makes one and hands it to
/// each bridge; tests make their own.
class DesktopShell
{
public:
    struct Services
    {
        std::shared_ptr<TrayService> tray;
        std::shared_ptr<NotificationService> notifications;
        std::shared_ptr<WindowService> windows;
        std::shared_ptr<ColorSchemeSource> colorScheme;
        /// The application logo for the tray icon; empty for none.
        QString logoPath;
        /// The icon font the menu glyphs are drawn with (already loaded).
        QString glyphFontFamily = QStringLiteral("Material Icons");
        /// Ends the process with the given status; the default quits the
        /// event loop, so the host's main returns it.
        std::function<void(int)> exitProcess;
    };

    explicit DesktopShell(Services services);
    ~DesktopShell();
    DesktopShell(const DesktopShell &) = delete;
    DesktopShell &operator=(const DesktopShell &) = delete;

    const Services &services() const { return _services; }

    /// Remembers the window start-up configured, for showing it later.
    void setMainWindow(std::shared_ptr<AppWindow> window) { _mainWindow = std::move(window); }
    std::shared_ptr<AppWindow> mainWindow() const { return _mainWindow; }
    /// The tray icon, or null before set-up or on a desktop without a tray.
    TrayIcon *trayIcon() const { return _trayIcon.get(); }

    /// Keeps the first bridge from setting the tray icon up: a start that
    /// shows its window puts the icon and its menu up once the window's first
    /// frame is drawn (`releaseTray`), since both are drawn on the thread
    /// that builds that frame. Until then menu updates change nothing.
    void holdTray() { _trayHeld = true; }
    /// Sets the held tray icon up now and says so; false, doing nothing, when
    /// it was not held (or released before). The menu is the next
    /// `DesktopBridge::updateMenuBar`'s.
    bool releaseTray();

private:
    friend class DesktopBridge;

    void _setUpTray();

    Services _services;
    std::unique_ptr<TrayIcon> _trayIcon;
    std::shared_ptr<AppWindow> _mainWindow;
    bool _setUpStarted = false;
    bool _trayHeld = false;
    /// Rendered glyphs by "<code point>:<l|d>"; only grows.
    QHash<QString, QImage> _trayGlyphs;
    /// Tells the one bridge that initialised the notification service that
    /// the user answered a notification.
    std::function<void(const NotificationResponse &)> _responseRoute;
    /// The last logged failure of each kind, so an absent service is logged
    /// once rather than on every reminder.
    QString _lastInitError;
    QString _lastShowError;
    /// The reminders whose notification is on screen without its buttons,
    /// which the tray menu then carries (NotificationService::buttonsInTrayMenu).
    QSet<qint64> _buttonsInTray;
};

/// The application's link to the desktop: the tray icon and its menu, the
/// main window, desktop notifications and the end of the process. Every
/// failure of a desktop service is caught here and logged with a fixed
/// prefix; nothing reaches the caller.
class DesktopBridge
{
public:
    struct Callbacks
    {
        /// A notification button was pressed (reminder id, action id).
        std::function<void(qint64, const QString &)> onReminderAction;
        /// Show one reminder in the main window.
        std::function<void(qint64)> onOpenReminder;
        std::function<void()> onFocusComposer;
        std::function<void()> onOpenSettings;
        /// Without it the menu has no "Check for updates" line.
        std::function<void()> onCheckForUpdates;
    };

    /// Sets the tray icon up the first time any bridge of the shell is made.
    explicit DesktopBridge(DesktopShell &shell, Callbacks callbacks = {});
    ~DesktopBridge();

    /// The per-user support directory (created when missing).
    QCoro::Task<QString> getSupportDirectory() const;

    /// Brings the tray menu up to date, in place: a line that stays keeps its
    /// identity, so panels that exported the menu follow the change and an
    /// open menu stays open. `count` is shown beside the title; `labels`
    /// carries the texts by key (appTitle, overdue, quickAdd, more, settings,
    /// checkUpdates, quitApp), with fallbacks for missing keys. Reminder
    /// titles are cleaned of control and direction characters and shortened.
    void updateMenuBar(int count, const QList<DesktopMenuBarItem> &items, const QMap<QString, QString> &labels);
    /// Restores, shows and focuses the main window; then asks for the
    /// composer's focus when `focusComposer` (even when no window was found).
    void showMainWindow(bool focusComposer = false);
    /// Hides the window and the tray icon and ends the process with status 0.
    void quitApp();

    /// Prepares the notification service once; true when it can show.
    QCoro::Task<bool> requestNotificationPermission();
    /// Raises (or replaces) the notification of reminder `id` with the three
    /// buttons; the subtitle, when not empty, stands on its own line above
    /// the body. True when the desktop took it; failures are logged, never
    /// thrown.
    QCoro::Task<bool> showNotification(qint64 id, QString title, QString body, std::optional<QString> subtitle,
                                       bool playSound);
    /// Once notifications are ready: removes the notifications an earlier
    /// run left on screen for reminders `stillWanted` declines and returns
    /// the reminders of the others, whose next show replaces them. Failures
    /// are ignored.
    QCoro::Task<QList<qint64>> settleLeftoverNotifications(std::function<bool(qint64)> stillWanted);
    /// Removes reminder `id`'s notification; failures are ignored.
    QCoro::Task<void> dismissNotification(qint64 id);
    /// The button labels of notifications shown from now on; `open` names a
    /// click on the notification itself where the desktop lists it.
    void updateActionLabels(const QString &done, const QString &snooze10m, const QString &snooze1h,
                            const QString &open = QStringLiteral("Open"));

    bool notificationsReady() const { return _notificationsReady; }
    QString doneLabel() const { return _doneLabel; }
    QString snooze10mLabel() const { return _snooze10mLabel; }
    QString snooze1hLabel() const { return _snooze1hLabel; }

    /// Routes the user's answer to a notification: a button to
    /// onReminderAction, a click on the body to the window and onOpenReminder.
    void _handleNotificationResponse(const NotificationResponse &response);
    /// One menu glyph drawn 32 × 32 in the colour of the desktop's current
    /// light or dark mode, cached per mode; null when it cannot be drawn.
    QImage _trayGlyph(char32_t glyph);

private:
    struct MenuState
    {
        int count = 0;
        QList<DesktopMenuBarItem> items;
        QMap<QString, QString> labels;
    };

    void _initWindows();
    QImage _trayGlyphOrNone(char32_t glyph);
    /// Marks whether reminder `id`'s buttons are in the tray menu and brings
    /// the menu up to date when that changes.
    void _setButtonsInTray(qint64 id, bool inTray);

    /// What the menu was last brought to, for the changes of the buttons in it.
    std::optional<MenuState> _lastMenu;

    DesktopShell &_shell;
    Callbacks _callbacks;
    bool _notificationsReady = false;
    QString _doneLabel = QStringLiteral("Done");
    QString _snooze10mLabel = QStringLiteral("+10 min");
    QString _snooze1hLabel = QStringLiteral("+1 h");
    QString _openLabel = QStringLiteral("Open");
    /// Cleared when the bridge goes, so a late response or task finds it gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace korvanta
