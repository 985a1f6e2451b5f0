#pragma once

#include "desktop/tray_service.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>

#include <QDBusConnection>

#include <xcb/xcb.h>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace korvanta {

/// Watches for something that can show a tray icon: a StatusNotifierItem
/// host (KDE Plasma, GNOME with AppIndicator, most panels today) on the
/// session bus, or an XEmbed tray on the X display. Panels often start after
/// the programs of a session, and restart; both are reported.
///
/// Neither is polled: the bus reports the watcher's name and its host's
/// registration, and the X server reports a new owner of the tray's
/// selection (XFixes selection notify), so a program waiting in the tray
/// sleeps until something changes.
class TrayHostWatcher final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit TrayHostWatcher(QObject *parent = nullptr);
    ~TrayHostWatcher() override;

    /// A StatusNotifierItem host has registered with the watcher.
    bool hasStatusNotifierHost() const { return _statusNotifierHost; }
    /// Starts watching; the first answers come as signals.
    void start();
    /// Ends the watch for an XEmbed tray: once a tray icon exists Qt keeps
    /// its protocol for the life of the process, so a new XEmbed tray
    /// changes nothing. The bus is still watched (a panel that restarts is
    /// told about the icon again).
    void stopWatchingXEmbed();
    /// The X server tells this watcher when the XEmbed tray's selection
    /// gets an owner.
    bool isWatchingXEmbed() const { return _xembed.connection != nullptr; }
    /// An XEmbed tray manager owns its selection on the X display.
    static bool hasXEmbedTray();

Q_SIGNALS:
    /// A StatusNotifierItem host registered, or a watcher (re)appeared and
    /// has one.
    void statusNotifierHostAppeared();
    /// A StatusNotifierWatcher took its name on the bus: a panel started or
    /// restarted, and may not be ready to answer yet.
    void statusNotifierWatcherAppeared();
    /// An XEmbed tray appeared where there was none.
    void xembedTrayAppeared();
    /// The session bus was asked and has no StatusNotifierItem host (or
    /// there is no session bus).
    void statusNotifierHostAbsent();

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private Q_SLOTS:
    void readHostRegistered();

private:
    /// The tray's selection on the X display, as watched.
    struct XEmbedSelection
    {
        xcb_connection_t *connection = nullptr;
        xcb_window_t root = 0;
        xcb_atom_t atom = 0;
        /// XFixes' first event code on this connection.
        uint8_t firstEvent = 0;
    };

    void watchXEmbed();
    void reportXEmbedTray();

    QDBusServiceWatcher *_busWatcher = nullptr;
    XEmbedSelection _xembed;
    bool _started = false;
    bool _statusNotifierHost = false;
    bool _xembedReportQueued = false;
};

/// The notification-area icon as a QSystemTrayIcon with one QMenu for its
/// whole life, updated in place.
///
/// Qt chooses between a StatusNotifierItem and an XEmbed icon once, when
/// the first QSystemTrayIcon is made, and never again in the process; so
/// the native icon is made only once a tray host is there, and until then
/// the icon waits for one. With a StatusNotifierItem host, whenever a panel
/// starts or restarts the icon checks, for some seconds, that the panel's
/// watcher lists it and registers it again when not: the registration Qt
/// sends the moment the watcher's name appears can reach a panel that is
/// not ready for it, and is then lost.
class QtTrayIcon final : public QObject, public TrayIcon
{
    Q_OBJECT

public:
    /// When the registration is checked after a panel appears.
    static constexpr std::array<std::chrono::milliseconds, 5> registrationChecks{
        std::chrono::milliseconds(300), std::chrono::milliseconds(1000), std::chrono::milliseconds(2500),
        std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};

    QtTrayIcon();
    ~QtTrayIcon() override;

    void setImage(const QString &path) override;
    void setToolTip(const QString &text) override;
    void setMenu(const QList<TrayMenuEntry> &entries) override;
    void setVisible(bool visible) override;
    void setOnClick(std::function<void()> onClick) override;

    /// The native icon; null while no tray host has been seen.
    QSystemTrayIcon *nativeIcon() const;
    /// The one context menu, made with the icon and kept until it goes.
    QMenu *contextMenu() const;
    /// The X server is to tell this icon when an XEmbed tray starts: only
    /// while the icon is shown and no native icon exists yet.
    bool isWatchingForXEmbedTray() const { return _hosts.isWatchingXEmbed(); }

    /// The text to give QMenu so that `label` shows as written: an ampersand
    /// stays an ampersand instead of marking a shortcut, and a tab does not
    /// jump into the shortcut column. A menu a panel reads over D-Bus takes
    /// an underscore as a shortcut mark, so there underscores are doubled.
    static QString menuText(const QString &label, bool readOverDbus = false);

private:
    void makeNativeIconWhenHosted();
    void makeNativeIcon();
    void checkRegistrationSoon();
    void checkRegistration();
    void registerWithWatcher();
    static QDBusConnection itemConnection();

    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
    TrayHostWatcher _hosts;
    QTimer _registrationCheck;
    std::size_t _registrationChecksDone = 0;
    QString _imagePath;
    QString _toolTip;
    bool _visible = false;
    std::function<void()> _onClick;
    /// The panel reads the menu over D-Bus (a StatusNotifierItem icon).
    bool _readOverDbus = false;
    QHash<QString, QPointer<QAction>> _actions;
    QHash<QString, QString> _labels;
    QHash<QString, std::function<void()>> _clicks;
    QHash<QString, qint64> _iconKeys;
};

/// Tray icons over Qt Widgets; needs a QApplication.
class SystemTrayService final : public TrayService
{
public:
    /// Null when there is no QApplication.
    std::unique_ptr<TrayIcon> createIcon() override;
};

} // namespace korvanta
