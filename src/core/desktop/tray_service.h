#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace korvanta {

/// A context menu under construction. Built from scratch on every rebuild
/// and handed to the tray icon whole; never edited once attached.
class TrayMenu
{
public:
    virtual ~TrayMenu() = default;

    /// Appends an item; `onClick` runs on the UI thread when it is chosen.
    /// Returns the item's index for `setItemIcon`, or -1 when no item could
    /// be made.
    virtual int addItem(const QString &label, std::function<void()> onClick) = 0;
    virtual void addSeparator() = 0;
    /// Gives an item a glyph image; an unknown index is ignored.
    virtual void setItemIcon(int item, const QImage &image) = 0;
};

/// The notification-area icon. Its context menu opens on a right click.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;

    /// Loads the image at `path`; throws when it cannot be read.
    virtual void setImage(const QString &path) = 0;
    virtual void setToolTip(const QString &text) = 0;
    /// Replaces the attached menu.
    virtual void setContextMenu(std::unique_ptr<TrayMenu> menu) = 0;
    virtual void setVisible(bool visible) = 0;
    /// Called on a primary-button click; other clicks are not reported.
    virtual void setOnClick(std::function<void()> onClick) = 0;
};

/// Makes tray icons and menus.
class TrayService
{
public:
    virtual ~TrayService() = default;

    /// A new, hidden tray icon, or null when the desktop has no tray.
    virtual std::unique_ptr<TrayIcon> createIcon() = 0;
    /// A new empty menu, or null when none can be made.
    virtual std::unique_ptr<TrayMenu> createMenu() = 0;
};

} // namespace korvanta
