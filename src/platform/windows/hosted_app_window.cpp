#include "platform/windows/hosted_app_window.h"

#include <QWindow>

#include <windows.h>

namespace korvanta {

HostedAppWindow::HostedAppWindow(std::function<QWindow *()> make) : _view(std::move(make)) {}

void *HostedAppWindow::_frame() const
{
    const QWindow *view = _view.window();
    if (!view || !view->handle())
        return nullptr;
    return GetAncestor(reinterpret_cast<HWND>(view->winId()), GA_ROOT);
}

bool HostedAppWindow::isMinimized() const
{
    HWND frame = static_cast<HWND>(_frame());
    return frame && IsIconic(frame);
}

void HostedAppWindow::restore()
{
    _view.show();
    if (HWND frame = static_cast<HWND>(_frame()); frame && IsIconic(frame))
        ShowWindow(frame, SW_RESTORE);
}

void HostedAppWindow::show()
{
    _view.show();
}

void HostedAppWindow::hide()
{
    _view.hide();
}

void HostedAppWindow::focus()
{
    _view.focus();
    // A child window cannot take the foreground itself; its window can.
    if (HWND frame = static_cast<HWND>(_frame()); frame && IsWindowVisible(frame))
        SetForegroundWindow(frame);
}

} // namespace korvanta
