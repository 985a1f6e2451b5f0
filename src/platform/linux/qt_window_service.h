#pragma once

#include "desktop/window_service.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace korvanta {

/// A top-level QWindow. Once the window is destroyed every operation does
/// nothing and it reads as not minimised.
class QtAppWindow final : public AppWindow
{
public:
    explicit QtAppWindow(QWindow *window);
    /// A window made by `make` only when it is first shown, restored or
    /// focused; until then it reads as hidden and not minimised.
    explicit QtAppWindow(std::function<QWindow *()> make);

    bool isMinimized() const override;
    /// Clears the minimised state and shows the window.
    void restore() override;
    void show() override;
    void hide() override;
    void focus() override;

    QWindow *window() const;

private:
    QWindow *_made();

    QPointer<QWindow> _window;
    std::function<QWindow *()> _make;
};

/// The windows of this process from QGuiApplication. Menus, tool tips and
/// other transient windows are not counted as windows of the application.
class QtWindowService final : public QObject, public WindowService
{
    Q_OBJECT

public:
    QtWindowService();

    /// The window with the keyboard focus; when none has it, the window that
    /// had it last and still exists.
    std::shared_ptr<AppWindow> currentWindow() override;
    QList<std::shared_ptr<AppWindow>> windows() override;

private:
    QPointer<QWindow> _lastFocused;
};

} // namespace korvanta
