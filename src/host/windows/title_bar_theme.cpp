#include "windows/title_bar_theme.h"

#include "windows/dwm_attribute.h"

namespace korvanta {

bool TitleBarTheme::apply(HWND window)
{
    DWORD light = 1;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size)
        != ERROR_SUCCESS)
        return false;
    DwmAttribute::set(window, DwmAttribute::immersiveDarkMode, light == 0);
    return true;
}

} // namespace korvanta
