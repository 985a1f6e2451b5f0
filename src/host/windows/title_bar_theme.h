#pragma once

#include <windows.h>

namespace korvanta {

/// The title bar of the program's window follows the Windows app mode: dark
/// (the immersive dark-mode attribute of the desktop window manager) exactly
/// when the DWORD "AppsUseLightTheme" of the current user's key
/// Software\Microsoft\Windows\CurrentVersion\Themes\Personalize is 0,
/// light when it is anything else, and left as it is when the value cannot
/// be read. The window applies it when it is made and again when the
/// system's colours change.
class TitleBarTheme
{
public:
    /// Applies the theme to `window`; false when the value cannot be read
    /// and nothing was changed.
    static bool apply(HWND window);
};

} // namespace korvanta
