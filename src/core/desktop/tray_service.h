#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace korvanta {

/// One line of the tray menu as the bridge wants it to read now.
struct TrayMenuEntry
{
    /// Who the line is across updates ("title", "reminder:42", "separator:1"):
    /// a line keeps its native item, and so the id a panel knows it by, for
    /// as long as its key stays in the menu.
    QString key;
    /// Empty for a separator.
    QString label;
    bool separator = false;
    /// Null for none.
    QImage icon;
    /// Runs on the UI thread when the line is chosen.
    std::function<void()> onClick;
};

/// The notification-area icon and its one context menu, which opens on a
/// right click. The menu object lives as long as the icon: it is updated in
/// place, so a desktop panel that exported it keeps following it and a menu
/// the user holds open stays open.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;

    /// Loads the image at `path`; throws when it cannot be read.
    virtual void setImage(const QString &path) = 0;
    virtual void setToolTip(const QString &text) = 0;
    /// Brings the menu to `entries`, in this order: lines whose key was
    /// already there are relabelled, re-iconed and moved; others are added;
    /// lines whose key is gone are removed.
    virtual void setMenu(const QList<TrayMenuEntry> &entries) = 0;
    virtual void setVisible(bool visible) = 0;
    /// Called on a primary-button click; other clicks are not reported.
    virtual void setOnClick(std::function<void()> onClick) = 0;
};

/// Makes the tray icon.
class TrayService
{
public:
    virtual ~TrayService() = default;

    /// A new, hidden tray icon, or null when this process can never show
    /// one (no graphical session). A desktop whose panel has not started yet
    /// still gets an icon: it appears when a panel does.
    virtual std::unique_ptr<TrayIcon> createIcon() = 0;
};

} // namespace korvanta
