#pragma once

#include "desktop/tray_service.h"

#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace korvanta {

/// A context menu as a QMenu. Until it is attached to an icon it owns the
/// QMenu; attaching hands the QMenu over to the icon.
class QtTrayMenu final : public TrayMenu
{
public:
    QtTrayMenu();
    ~QtTrayMenu() override;

    int addItem(const QString &label, std::function<void()> onClick) override;
    void addSeparator() override;
    void setItemIcon(int item, const QImage &image) override;

    /// The menu being built; null once it has been handed over.
    QMenu *menu() const;
    /// Gives up the QMenu to the caller, who deletes it.
    QMenu *release();

private:
    QPointer<QMenu> _menu;
    std::vector<QPointer<QAction>> _items;
};

/// The notification-area icon as a QSystemTrayIcon. It owns the menu
/// attached last; a replaced menu is deleted once control returns to the
/// event loop, since the click that caused the replacement may still be
/// running from one of its items.
class QtTrayIcon final : public TrayIcon
{
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    void setImage(const QString &path) override;
    void setToolTip(const QString &text) override;
    /// Takes a menu made by SystemTrayService; a null menu detaches the
    /// current one. Throws PlatformError for a menu of another kind.
    void setContextMenu(std::unique_ptr<TrayMenu> menu) override;
    void setVisible(bool visible) override;
    void setOnClick(std::function<void()> onClick) override;

    QSystemTrayIcon *nativeIcon() const;
    QMenu *contextMenu() const;

private:
    std::unique_ptr<QSystemTrayIcon> _icon;
    QPointer<QMenu> _menu;
    std::function<void()> _onClick;
};

/// Tray icons and menus over Qt Widgets; needs a QApplication.
class SystemTrayService final : public TrayService
{
public:
    /// Null when there is no QApplication or the desktop offers no tray.
    std::unique_ptr<TrayIcon> createIcon() override;
    /// Null when there is no QApplication.
    std::unique_ptr<TrayMenu> createMenu() override;
};

} // namespace korvanta
