#include "windows/engine_window.h"

#include "windows/dwm_attribute.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace korvanta {

namespace {

HWND nativeHandle(const QWindow *window)
{
    return window && window->handle() ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

} // namespace

EngineWindow::EngineWindow() = default;

EngineWindow::~EngineWindow()
{
    // The hook of a window destroyed from the base's destructor would no
    // longer be this class's.
    destroy();
    _context.reset();
    _view.reset();
    _frame.reset();
    _engine.reset();
}

bool EngineWindow::onCreate()
{
    _frame.reset(QWindow::fromWinId(reinterpret_cast<WId>(windowHandle())));
    if (!_frame)
        return false;
    _engine = std::make_unique<QQmlEngine>();
    _view = std::make_unique<QQuickWindow>();
    _context = std::make_unique<QObject>();
    _view->setParent(_frame.get());
    _view->create();
    HWND content = nativeHandle(_view.get());
    if (!content)
        return false;
    setChildContent(content);

    QObject *context = _context.get();
    QQuickWindow *view = _view.get();
    QObject::connect(view, &QWindow::visibleChanged, context, [this](bool visible) { followViewVisibility(visible); });
    // Drawn on the render thread where Qt draws on one: the frame is shown
    // from the window's own thread.
    QObject::connect(
        view, &QQuickWindow::frameSwapped, context, [this] { onFrameDrawn(); }, Qt::QueuedConnection);
    QObject::connect(view, &QWindow::windowTitleChanged, context, [this](const QString &title) {
        SetWindowTextW(windowHandle(), reinterpret_cast<const wchar_t *>(title.utf16()));
    });
    return true;
}

void EngineWindow::onDestroy()
{
    // The child window dies with this one; the Qt Quick window lets go of it
    // first and stays, without a native window, for whoever holds it.
    if (_view)
        _view->destroy();
}

LRESULT EngineWindow::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_CLOSE:
        if (_view) {
            QCloseEvent close;
            QCoreApplication::sendEvent(_view.get(), &close);
            if (!close.isAccepted())
                return 0;
        }
        break;
    case WM_GETMINMAXINFO: limitTrackingSize(reinterpret_cast<MINMAXINFO *>(lparam)); return 0;
    case WM_FONTCHANGE:
        // Qt reloads the system's fonts when one of its windows hears of a
        // change; the broadcast reaches top-level windows only.
        if (HWND content = childContent())
            SendMessageW(content, WM_FONTCHANGE, wparam, lparam);
        break;
    default: break;
    }
    return Win32Window::messageHandler(window, message, wparam, lparam);
}

void EngineWindow::followViewVisibility(bool visible)
{
    HWND frame = windowHandle();
    if (!frame)
        return;
    if (!visible) {
        ShowWindow(frame, SW_HIDE);
        return;
    }
    if (_firstFrameDrawn) {
        showFrame();
        return;
    }
    // The first show is where the window settles: centred on its monitor,
    // the view fitted to it whatever was asked of it meanwhile.
    centreOnWorkArea();
    const RECT client = clientArea();
    MoveWindow(childContent(), 0, 0, client.right, client.bottom, TRUE);
    // Qt draws only into a window Windows paints, and Windows paints no
    // child of a hidden window: the window is shown cloaked, painted and
    // composed but not on the screen, until its first frame is there.
    DwmAttribute::set(frame, DwmAttribute::cloak, true);
    ShowWindow(frame, SW_SHOWNOACTIVATE);
}

void EngineWindow::onFrameDrawn()
{
    if (std::exchange(_firstFrameDrawn, true))
        return;
    HWND frame = windowHandle();
    if (!frame)
        return;
    DwmAttribute::set(frame, DwmAttribute::cloak, false);
    if (_view && _view->isVisible())
        showFrame();
}

void EngineWindow::showFrame()
{
    HWND frame = windowHandle();
    if (!frame)
        return;
    ShowWindow(frame, IsIconic(frame) ? SW_RESTORE : SW_SHOWNORMAL);
    SetForegroundWindow(frame);
}

void EngineWindow::centreOnWorkArea()
{
    HWND frame = windowHandle();
    MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
    RECT frameRect{};
    if (!GetMonitorInfoW(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor)
        || !GetWindowRect(frame, &frameRect))
        return;
    const RECT &work = monitor.rcWork;
    const LONG width = frameRect.right - frameRect.left;
    const LONG height = frameRect.bottom - frameRect.top;
    const LONG x = work.left + std::max<LONG>(0, (work.right - work.left - width) / 2);
    const LONG y = work.top + std::max<LONG>(0, (work.bottom - work.top - height) / 2);
    SetWindowPos(frame, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void EngineWindow::limitTrackingSize(MINMAXINFO *limits) const
{
    if (!_view || !windowHandle())
        return;
    const QSize minimum = _view->minimumSize();
    if (minimum.isEmpty())
        return;
    const qreal ratio = _view->devicePixelRatio();
    const SIZE extent = nonClientExtent();
    limits->ptMinTrackSize.x = qCeil(minimum.width() * ratio) + extent.cx;
    limits->ptMinTrackSize.y = qCeil(minimum.height() * ratio) + extent.cy;
}

SIZE EngineWindow::nonClientExtent() const
{
    RECT frameRect{};
    GetWindowRect(windowHandle(), &frameRect);
    const RECT client = clientArea();
    return SIZE{(frameRect.right - frameRect.left) - client.right, (frameRect.bottom - frameRect.top) - client.bottom};
}

} // namespace korvanta
