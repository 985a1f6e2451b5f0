#include "windows/win32_window.h"

#include "windows/title_bar_theme.h"

#include <shellscalingapi.h>

#include <string_view>
#include <utility>

namespace korvanta {

namespace {

constexpr double logicalDpi = 96.0;

/// Older Windows 10 releases scale the title bar and borders of a window
/// only when it asks from its first non-client message; later ones do it
/// for every per-monitor aware window and may lack the call.
void enableNonClientDpiScaling(HWND window)
{
    using Enable = BOOL(WINAPI *)(HWND);
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    if (auto enable =
            reinterpret_cast<Enable>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

int scaled(int logical, double scale)
{
    return static_cast<int>(logical * scale);
}

} // namespace

Win32Window::Win32Window()
{
    ++_liveObjects;
}

Win32Window::~Win32Window()
{
    destroy();
    if (--_liveObjects == 0)
        unregisterClass();
}

UINT Win32Window::dpiAt(POINT point)
{
    UINT dpiX = USER_DEFAULT_SCREEN_DPI;
    UINT dpiY = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(GetDpiForMonitor(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return USER_DEFAULT_SCREEN_DPI;
    return dpiX;
}

bool Win32Window::create(const std::wstring &title, Point origin, Size size)
{
    destroy();
    registerClass();
    const double scale = dpiAt(POINT{origin.x, origin.y}) / logicalDpi;
    // The window is shown by its owner once it has something to show.
    HWND made = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                scaled(origin.x, scale), scaled(origin.y, scale), scaled(size.width, scale),
                                scaled(size.height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!made)
        return false;
    TitleBarTheme::apply(made);
    return onCreate();
}

void Win32Window::destroy()
{
    if (_window)
        DestroyWindow(_window);
}

void Win32Window::setChildContent(HWND content)
{
    _childContent = content;
    SetParent(content, _window);
    const RECT client = clientArea();
    MoveWindow(content, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    // Focusing a child activates its window: a window not yet active gets
    // the focus into its content when it is activated.
    if (GetActiveWindow() == _window)
        SetFocus(content);
}

RECT Win32Window::clientArea() const
{
    RECT client{};
    if (_window)
        GetClientRect(_window, &client);
    return client;
}

bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy() {}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<Win32Window *>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->_window = window;
    } else if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->messageHandler(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        onDestroy();
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        _window = nullptr;
        _childContent = nullptr;
        if (_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // A minimised window reports an empty client area; the content keeps
        // its size for the restore.
        if (_childContent && wparam != SIZE_MINIMIZED)
            MoveWindow(_childContent, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        return 0;
    case WM_ACTIVATE:
        // As Windows itself does, a minimised window keeps the focus where it is.
        if (_childContent && LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam))
            SetFocus(_childContent);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED: TitleBarTheme::apply(window); return 0;
    case WM_SETTINGCHANGE:
        // Where the app mode is switched in the settings, Windows says so
        // with this one alone.
        if (lparam && std::wstring_view(reinterpret_cast<const wchar_t *>(lparam)) == L"ImmersiveColorSet")
            TitleBarTheme::apply(window);
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::registerClass()
{
    if (_classRegistered)
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(iconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    _classRegistered = RegisterClassExW(&windowClass) != 0;
}

void Win32Window::unregisterClass()
{
    if (!std::exchange(_classRegistered, false))
        return;
    UnregisterClassW(className, GetModuleHandleW(nullptr));
}

} // namespace korvanta
