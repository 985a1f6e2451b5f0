/*
 * Hands out AppWindow handles that do not own the QWindow behind them. QtWindowService filters
 * Qt's windows by type, follows focus changes to remember the last focused one, and makes new
 * handles on request. A handle built from a function creates its window on the first restore, show
 * or focus; hide and isMinimized act only on a window that already exists.
 */
#include "platform/linux/qt_window_service.h"

#include <QGuiApplication>

#include <utility>

namespace korvanta {

namespace {

bool isApplicationWindow(const QWindow *window)
{
    const Qt::WindowType type = window->type();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

QtAppWindow::QtAppWindow(QWindow *window) : _window(window) {}

QtAppWindow::QtAppWindow(std::function<QWindow *()> make) : _make(std::move(make)) {}

QWindow *QtAppWindow::_made()
{
    // The function is emptied out of _make before it runs, so it is called at most once: no second
    // window is made if it returned null or its window was later destroyed.
    if (!_window && _make)
        _window = std::exchange(_make, nullptr)();
    return _window;
}

bool QtAppWindow::isMinimized() const
{
    return _window && _window->windowStates().testFlag(Qt::WindowMinimized);
}

void QtAppWindow::restore()
{
    if (!_made())
        return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
    _window->show();
}

void QtAppWindow::show()
{
    if (_made())
        _window->show();
}

void QtAppWindow::hide()
{
    if (_window)
        _window->hide();
}

void QtAppWindow::focus()
{
    if (!_made())
        return;
    _window->raise();
    _window->requestActivate();
}

QWindow *QtAppWindow::window() const
{
    return _window.data();
}

QtWindowService::QtWindowService()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // A window may already have the focus, and focusWindowChanged reports only later changes.
        if (QWindow *focused = QGuiApplication::focusWindow(); focused && isApplicationWindow(focused))
            _lastFocused = focused;
        // Focus moving to a popup or to no window leaves the remembered one in place.
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            if (window && isApplicationWindow(window))
                _lastFocused = window;
        });
    }
}

std::shared_ptr<AppWindow> QtWindowService::currentWindow()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    QWindow *focused = QGuiApplication::focusWindow();
    if (focused && isApplicationWindow(focused))
        return std::make_shared<QtAppWindow>(focused);
    if (_lastFocused)
        return std::make_shared<QtAppWindow>(_lastFocused.data());
    return nullptr;
}

QList<std::shared_ptr<AppWindow>> QtWindowService::windows()
{
    QList<std::shared_ptr<AppWindow>> found;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return found;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (isApplicationWindow(window))
            found.append(std::make_shared<QtAppWindow>(window));
    }
    return found;
}

} // namespace korvanta
