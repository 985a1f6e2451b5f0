#pragma once

#include <windows.h>

namespace korvanta {

/// The window attributes the desktop window manager keeps for the
/// program's window (the dark title bar, the cloak it wears until its first
/// frame), written through one place so that a test can record them where
/// the system keeps none to read back.
class DwmAttribute
{
public:
    /// Named so in the Windows 11 SDK, which Debian's headers may predate.
    static constexpr DWORD immersiveDarkMode = 20;
    /// DWMWA_CLOAK: a cloaked window is painted and composed but not shown.
    static constexpr DWORD cloak = 13;

    /// Sets the boolean attribute `attribute` of `window`.
    static HRESULT set(HWND window, DWORD attribute, bool value);

    using Writer = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
    /// Where the attributes go: DwmSetWindowAttribute unless a test says
    /// otherwise (null restores it).
    static void setWriter(Writer writer);
};

} // namespace korvanta
