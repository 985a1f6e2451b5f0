#pragma once

#include <windows.h>

#include <string>

namespace korvanta {

/// The program's top-level window as Windows sees it: one window class for
/// the whole process ("KorvantaWindow": redrawn on horizontal and vertical
/// resizing, the arrow cursor, the program's icon resource 101), registered
/// with the first window and unregistered when the last window object goes.
/// Origin and size are logical pixels, scaled by the DPI of the monitor
/// nearest the origin. A subclass puts its content in the window through the
/// creation hook and its own message handling.
class Win32Window
{
public:
    static constexpr const wchar_t *className = L"KorvantaWindow";
    static constexpr int iconResource = 101;

    struct Point
    {
        int x = 0;
        int y = 0;
    };
    struct Size
    {
        int width = 0;
        int height = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    /// Makes the window, not yet visible, and runs the creation hook; false
    /// when Windows gives no window or the hook fails. A window this object
    /// made before is destroyed first.
    bool create(const std::wstring &title, Point origin, Size size);
    /// Destroys the window (the destruction hook runs); nothing without one.
    void destroy();

    HWND windowHandle() const { return _window; }
    /// The window inside that fills the client area and takes the focus.
    void setChildContent(HWND content);
    HWND childContent() const { return _childContent; }
    /// Whether destroying the window ends the message loop.
    void setQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }
    RECT clientArea() const;

    /// The DPI of the monitor `point` (physical pixels) is on, or nearest.
    static UINT dpiAt(POINT point);

protected:
    /// Every message of the window once it is this object's; the base
    /// handles destruction, DPI changes, sizing, activation and the title
    /// bar's theme, and leaves the rest to Windows.
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    /// Runs once the window exists; false fails the creation.
    virtual bool onCreate();
    /// Runs while the window is being destroyed, its children still there.
    virtual void onDestroy();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static void registerClass();
    static void unregisterClass();

    HWND _window = nullptr;
    HWND _childContent = nullptr;
    bool _quitOnClose = false;

    static inline int _liveObjects = 0;
    static inline bool _classRegistered = false;
};

} // namespace korvanta
