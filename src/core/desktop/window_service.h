#pragma once

#include <QList>

#include <memory>

namespace korvanta {

/// One top-level window of this process.
class AppWindow
{
public:
    virtual ~AppWindow() = default;

    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    /// Raises the window and asks the window manager for the keyboard focus.
    virtual void focus() = 0;
};

/// Finds the windows of this process.
class WindowService
{
public:
    virtual ~WindowService() = default;

    /// The window that has (or last had) the focus, or null.
    virtual std::shared_ptr<AppWindow> currentWindow() = 0;
    /// Every top-level window, in creation order.
    virtual QList<std::shared_ptr<AppWindow>> windows() = 0;
};

} // namespace korvanta
