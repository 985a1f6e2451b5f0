#include "windows/title_bar_theme.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <windows.h>

#include <dwmapi.h>

namespace korvanta {

namespace {

// Named so in the Windows 11 SDK; Debian's headers may predate it.
constexpr DWORD immersiveDarkModeAttribute = 20;

QPointer<QWindow> followed;

} // namespace

bool TitleBarTheme::apply(void *hwnd)
{
    DWORD light = 1;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size)
        != ERROR_SUCCESS)
        return false;
    const BOOL dark = light == 0;
    DwmSetWindowAttribute(static_cast<HWND>(hwnd), immersiveDarkModeAttribute, &dark, sizeof dark);
    return true;
}

void TitleBarTheme::follow(QWindow *window)
{
    static TitleBarTheme filter;
    static const bool installed = [] {
        QCoreApplication::instance()->installNativeEventFilter(&filter);
        return true;
    }();
    Q_UNUSED(installed);
    followed = window;
    apply(reinterpret_cast<void *>(window->winId()));
}

bool TitleBarTheme::nativeEventFilter(const QByteArray &, void *message, qintptr *)
{
    const MSG *msg = static_cast<const MSG *>(message);
    const bool coloursChanged =
        msg->message == WM_DWMCOLORIZATIONCOLORCHANGED
        || (msg->message == WM_SETTINGCHANGE && msg->lParam
            && std::wstring_view(reinterpret_cast<const wchar_t *>(msg->lParam)) == L"ImmersiveColorSet");
    if (coloursChanged && followed && msg->hwnd == reinterpret_cast<HWND>(followed->winId()))
        apply(msg->hwnd);
    return false;
}

} // namespace korvanta
