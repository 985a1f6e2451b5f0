#pragma once

#include "desktop/notification_service.h"
#include "desktop/tray_service.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace korvanta {

/// The notification-area icon on Windows: one QSystemTrayIcon (Shell_NotifyIconW)
/// with one QMenu for its whole life, updated in place. It also shows
/// balloons, the notifications of a Windows without toasts.
class WindowsTrayIcon final : public QObject, public TrayIcon
{
    Q_OBJECT

public:
    WindowsTrayIcon();
    ~WindowsTrayIcon() override;

    void setImage(const QString &path) override;
    void setToolTip(const QString &text) override;
    void setMenu(const QList<TrayMenuEntry> &entries) override;
    void setVisible(bool visible) override;
    void setOnClick(std::function<void()> onClick) override;

    /// Shows a balloon from the icon; `onClicked` runs when the user clicks
    /// it (a later balloon replaces the earlier one and its click).
    void showBalloon(const QString &title, const QString &body, std::function<void()> onClicked);
    /// Takes the balloon down.
    void hideBalloon();

    /// The menu as it stands, for tests: one action per line, in order.
    QMenu *menu() const { return _menu.get(); }

private:
    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
    QHash<QString, QPointer<QAction>> _actions;
    QHash<QString, std::function<void()>> _clicks;
    std::function<void()> _onClick;
    std::function<void()> _onBalloonClicked;
};

/// Makes WindowsTrayIcon; the last icon made is the one balloons come from.
class WindowsTrayService final : public TrayService
{
public:
    std::unique_ptr<TrayIcon> createIcon() override;
    /// The icon balloons come from, or null while there is none.
    WindowsTrayIcon *currentIcon() const { return _current.data(); }

private:
    QPointer<WindowsTrayIcon> _current;
};

} // namespace korvanta
