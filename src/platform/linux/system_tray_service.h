#pragma once

#include "desktop/tray_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace korvanta {

/// Watches for something that can show a tray icon: a StatusNotifierItem
/// host (KDE Plasma, GNOME with AppIndicator, most panels today) on the
/// session bus, or an XEmbed tray on the X display. Panels often start after
/// the programs of a session, and restart; both are reported.
class TrayHostWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit TrayHostWatcher(QObject *parent = nullptr);

    /// A StatusNotifierItem host has registered with the watcher.
    bool hasStatusNotifierHost() const { return _statusNotifierHost; }
    /// Starts watching; the first answers come as signals.
    void start();
    /// An XEmbed tray manager owns its selection on the X display.
    static bool hasXEmbedTray();

Q_SIGNALS:
    /// A StatusNotifierItem host registered, or a watcher (re)appeared and
    /// has one.
    void statusNotifierHostAppeared();
    /// An XEmbed tray appeared where there was none.
    void xembedTrayAppeared();
    /// The session bus was asked and has no StatusNotifierItem host (or
    /// there is no session bus).
    void statusNotifierHostAbsent();

private Q_SLOTS:
    void readHostRegistered();

private:
    void pollXEmbed();

    QDBusServiceWatcher *_busWatcher = nullptr;
    QTimer _xembedPoll;
    bool _started = false;
    bool _statusNotifierHost = false;
    bool _xembedTray = false;
};

/// The notification-area icon as a QSystemTrayIcon with one QMenu for its
/// whole life, updated in place.
///
/// Qt chooses between a StatusNotifierItem and an XEmbed icon once, when
/// the first QSystemTrayIcon is made, and never again in the process; so
/// the native icon is made only once a tray host is there, and until then
/// the icon waits for one. With a StatusNotifierItem host, a panel that
/// restarts is told about the icon again.
class QtTrayIcon final : public QObject, public TrayIcon
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds reRegisterDelay{1500};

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

    /// The text to give QMenu so that `label` shows as written: an ampersand
    /// stays an ampersand instead of marking a shortcut, and a tab does not
    /// jump into the shortcut column. A menu a panel reads over D-Bus takes
    /// an underscore as a shortcut mark, so there underscores are doubled.
    static QString menuText(const QString &label, bool readOverDbus = false);

private:
    void makeNativeIconWhenHosted();
    void makeNativeIcon();
    void registerAgainWithWatcher();

    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
    TrayHostWatcher _hosts;
    QTimer _reRegister;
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
